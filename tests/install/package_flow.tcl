# The library's Tcl package in a plain tclsh, as a user of an installation loads it:
#   tclsh package_flow.tcl PREFIX WORK EXAMPLES VERSION
# with the DSP tool stand-in as the DSP tool (KVB_BINROOT and PATH set by the caller).
# Prints "ok: ..." per check; the first failed check ends it with status 1.
lassign $argv prefix work examples version
# A sanitizer build preloads its run-time into tclsh; the DSP tool must not inherit it.
unset -nocomplain env(LD_PRELOAD)

proc check {condition what} {
  if {![uplevel 1 [list expr $condition]]} {
    puts stderr "FAIL: $what"
    exit 1
  }
  puts "ok: $what"
}

lappend auto_path [file join $prefix lib]
check {[package require dspplugin] eq $version} "package require dspplugin gives version $version"
check {[package require dspplugin] eq $version} "a second package require is answered by the loaded package"
check {[string match "*Usage: create_project*" [create_project -help]]} "the commands answer -help"
set failed [catch {create_dsp_source} msg]
check {$failed && [string match {wrong # args*} $msg]} "a wrong call is a Tcl error: $msg"

# The library evaluates its own scripts (the DSP tool's callback, sourced after each
# run) in the interpreter that loaded it: a wrapper put around source here sees them.
set sourced {}
rename source library_source
proc source {args} {
  lappend ::sourced [file tail [lindex $args 0]]
  uplevel 1 [list library_source {*}$args]
}

create_project p [file join $work proj] -part qd7l585tbga1157-3
create_dsp_source filt -import [file join $examples fir_lowpass.mdl]
set simulation [generate_dsp_source filt -testbench]
check {"qspaintcallback.tcl" in $sourced} "the library sourced the tool's callback in this interpreter: $sourced"
check {[llength $simulation] > 0} "generate_dsp_source returns the simulation files: [llength $simulation]"
foreach f $simulation {
  check {[file isfile $f] && $f in [get_files -fileset sim_1]} "[file tail $f] is in sim_1 and on disk"
}
check {[llength [get_ips]] == 2} "the tool's IP cores became scoped IPs through the installed catalogue: [get_ips]"
check {[string match "*filt*generated*" [report_dsp_sources -return_string]]} "report_dsp_sources shows the generated source"

set wfv [file join $work run.wfv]
file copy -force [file join $examples fir_filter.wfv] $wfv
set written [convert_wave_data $wfv]
check {[llength $written] >= 2 && [file isfile [file rootname $wfv].wdb]} "convert_wave_data writes [llength $written] files"

reset_dsp_source filt
check {[llength [get_files -quiet -fileset sim_1]] == 0} "reset_dsp_source takes the files out of sim_1"
close_project

# One interpreter per process: a second one cannot take the library.
interp create second
second eval [list set auto_path $auto_path]
set failed [catch {second eval {package require dspplugin}} msg]
check {$failed && [string match "*one only*" $msg]} "a second interpreter is refused: $msg"
interp delete second
check {[current_project -help] ne ""} "the first interpreter keeps working"
exit 0
