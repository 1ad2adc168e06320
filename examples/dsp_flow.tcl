# The DSP source flow on the example model, as scripts/demo runs it:
#
#   dspsh -mode batch -source examples/dsp_flow.tcl -tclargs OUT_FOLDER MODEL.mdl
#
# It makes a project in OUT_FOLDER/proj, imports the model as the DSP source
# "filt", generates it with a test bench, shows the report and the simulation
# files, simulates them with GHDL in the order of the simulation project file
# (dumping the test bench's signals into a VCD file), converts the model's own
# simulation (the .wfv the DSP tool wrote) and compares it with the HDL's, cycle
# by cycle; it writes a GTKWave save file that shows the model's input and output
# above the HDL's output, then resets the source. The DSP tool stand-in
# (tests/tool) runs in place of the DSP tool and MATLAB: KVB_BINROOT names its
# folder and its "matlab" is on the PATH.
#
# What the script shows goes to file descriptor 3 when the caller opened one
# (scripts/demo does, and keeps everything else the shell prints in a log);
# otherwise to standard output. The script opens the descriptor anew, with a
# write position of its own: a caller that goes on writing into the same file
# gives it a pipe, as scripts/demo does, or opens the file for appending.

lassign $argv out model
if {$argc != 2} {
  error "usage: dspsh -mode batch -source dsp_flow.tcl -tclargs OUT_FOLDER MODEL.mdl"
}
# Appended to when it is a file; a pipe or a terminal cannot seek, and needs no appending.
if {[catch {open /dev/fd/3 {WRONLY APPEND}} show] && [catch {open /dev/fd/3 WRONLY} show]} {
  set show stdout
}
set here "[pwd]/"

# A line for the reader, with paths below the current folder shown relative to it
# (except in a table, whose columns would no longer line up).
proc show {{text ""} {shorten 1}} {
  if {$shorten} {
    set text [string map [list $::here ""] $text]
  }
  puts $::show $text
  flush $::show
}

# Runs a command as it would be typed at the prompt, shows it, its time and its result.
proc step {command {shorten 1}} {
  show "dspsh% $command"
  set start [clock milliseconds]
  set result [uplevel #0 $command]
  set seconds [format %.2f [expr {([clock milliseconds] - $start) / 1000.0}]]
  if {$result ne ""} {
    foreach line [split [string trimright $result \n] \n] {
      show "    $line" $shorten
    }
  }
  show "    ($seconds s)"
  return $result
}

# GHDL on the files of the simulation project file, in its order, every signal dumped
# into the VCD file `vcd`; the test bench's verdict.
proc simulate {prj top work vcd} {
  file mkdir $work
  set f [open $prj]
  set lines [split [string trimright [read $f] \n] \n]
  close $f
  foreach line $lines {
    # vhdl LIBRARY "PATH"
    regexp {^vhdl (\S+) "(.*)"$} $line -> library path
    exec ghdl -a --std=08 --workdir=$work --work=$library $path
  }
  exec ghdl -e --std=08 --workdir=$work $top
  set output [exec ghdl -r --std=08 --workdir=$work $top --vcd=$vcd 2>@1]
  return [lsearch -inline -regexp [split $output \n] {PASS|FAIL}]
}

# A GTKWave save file for the VCD file `vcd` of both simulations, as compare_waves
# -vcd writes it: the model's input and output above the HDL's output, each an analog
# trace in signed decimal, the whole time range in view.
proc writeSaveFile {path vcd} {
  set f [open $vcd]
  set last 0
  while {[gets $f line] >= 0} {
    if {[regexp {^#(\d+)$} $line -> t]} {set last $t}
  }
  close $f
  # At zoom z GTKWave shows 2^-z / 200 picoseconds per pixel; the waves have about 750 pixels.
  set zoom [expr {-log(200.0 * max($last, 1) / 750.0) / log(2)}]
  set traces {
    "-the model's simulation (brindle/filt.wfv)" {}
    {input (din)} ref.filt.din\[15:0\]
    {output (dout)} ref.filt.dout\[17:0\]
    "-the HDL as GHDL simulates it (filt_tb.vcd)" {}
    {output (dout)} other.filt_tb.dout\[17:0\]
  }
  set text "\[dumpfile\] \"$vcd\"\n\[timestart\] 0\n\[size\] 1200 700\n\[signals_width\] 230\n"
  append text "\[sst_expanded\] 0\n*[format %f $zoom] -1[string repeat { -1} 26]\n"
  foreach {label name} $traces {
    if {$name eq ""} {
      # A comment line: TR_BLANK.
      append text "@200\n$label\n"
      continue
    }
    # An analog step trace in signed decimal (TR_ANALOG_STEP | TR_SIGNED | TR_RJUSTIFY | TR_DEC),
    # given five more rows of height (TR_ANALOG_BLANK_STRETCH).
    append text "@8424\n\[color\] [expr {[string match ref.* $name] ? 4 : 3}]\n$name\n"
    append text "@20000\n[string repeat "-\n" 5]"
  }
  set f [open $path w]
  puts -nonewline $f $text
  close $f
}

show "The DSP source flow in dspsh (examples/dsp_flow.tcl); the DSP tool stand-in runs in place"
show "of the DSP tool and MATLAB."
show
set round [clock milliseconds]
step [list create_project demo $out/proj -part qd7l585tbga1157-3]
set source [step [list create_dsp_source filt -import $model]]
step {generate_dsp_source filt -testbench}
step {report_dsp_sources -return_string} 0
step {join [get_files -fileset sim_1] \n}
step [list write_sim_project $out/behav.prj]
show "GHDL: analyse the files of behav.prj in order, elaborate and run filt_tb, dumping its signals"
show "into filt_tb.vcd"
set start [clock milliseconds]
set verdict [simulate $out/behav.prj filt_tb $out/ghdl $out/filt_tb.vcd]
show "    [string range $verdict [string first PASS $verdict] end]"
set now [clock milliseconds]
show "    ([format %.2f [expr {($now - $start) / 1000.0}]] s)"
show "One create + generate + simulate round took [format %.1f [expr {($now - $round) / 1000.0}]] s."
show
show "The model's own simulation (the DSP tool's .wfv) against the HDL's, cycle by cycle:"
set wfv [file join [file dirname $source] brindle filt.wfv]
step [list convert_wave_data $wfv $out/filt.wdb]
step [list compare_waves -clock clk -vcd $out/model_vs_hdl.vcd $wfv $out/filt_tb.vcd]
writeSaveFile $out/model_vs_hdl.gtkw $out/model_vs_hdl.vcd
show "Both in one view (model_vs_hdl.vcd, written by -vcd): gtkwave $out/model_vs_hdl.gtkw"
show
step {reset_dsp_source filt}
step {llength [get_files -quiet -fileset sim_1]}
step {report_dsp_sources -return_string} 0
step {close_project}
