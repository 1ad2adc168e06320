# Reads the DSP tool stand-in's Tcl output back the way the design suite does,
# for the self-test:
#   tclsh readback.tcl ips FILE        the IP cores of an IP script, one per line
#   tclsh readback.tcl callback FILE   the callback's puts and error texts; also
#                                      evaluates it and says whether Tcl agrees
#   tclsh readback.tcl var FILE NAME   sources a project script, prints a variable

proc lines_of {path} {
  set f [open $path rb]
  set text [read $f]
  close $f
  set lines [split $text \n]
  if {[lindex $lines end] eq ""} {
    set lines [lrange $lines 0 end-1]
  }
  return $lines
}

# The suite's whole-line patterns; groups are greedy, as there.
proc ips {path} {
  set start {^\s*create_ip\s+-name\s+(.+)\s+-version\s+(.+)\s+-vendor\s+(.+)\s+-library\s+(.+)\s+-module_name\s+(.+)\s*$}
  set setProperty {^\s*set_property\s+-name\s+CONFIG\.(.+)\s+-value\s+\{(.+)\}\s+-objects \$ip_obj\s*$}
  set lappendProperty {^\s*lappend\s+.+\s+CONFIG\.(.+)\s+\{(.+)\}\s*$}
  set end {^\s*\}\s*$}
  set lines [lines_of $path]
  set count [llength $lines]
  set cursor 0
  while {1} {
    set next -1
    for {set i $cursor} {$i < $count} {incr i} {
      if {[regexp $start [lindex $lines $i] -> name version vendor library module]} {
        set next [expr {$i + 1}]
        break
      }
    }
    if {$next < 0 || $next >= $count} {
      break
    }
    set properties {}
    set r $next
    while {$r < $count} {
      set line [lindex $lines $r]
      incr r
      if {[regexp $end $line]} {
        break
      }
      if {[regexp $lappendProperty $line -> key value] || [regexp $setProperty $line -> key value]} {
        lappend properties $key=$value
      }
    }
    puts "$vendor:$library:$name:$version $module [join $properties { }]"
    set cursor $r
  }
}

proc collect {text args} {
  if {[llength $args] > 0} {
    set text [lindex $args end]
  }
  append ::collected $text\n
}

proc callback {path} {
  set info ""
  set error ""
  set inError 0
  foreach line [lines_of $path] {
    if {$inError} {
      append error $line\n
    }
    if {[string first "puts \{" $line] == 0} {
      set rest [string range $line 6 end]
      if {$rest ne "" && [string first "\}" $rest] == [string length $rest] - 1} {
        set rest [string range $rest 0 end-1]
      }
      append info $rest\n
    } elseif {[string first "error \{" $line] == 0} {
      append error [string range $line 7 end]\n
      set inError 1
    }
  }
  if {[string length $error] > 1 && [string first "\}" $error] == [string length $error] - 2} {
    set error [string range $error 0 end-2]
  }
  foreach line [split [string trimright $info \n] \n] {
    puts "puts: $line"
  }
  if {$error ne ""} {
    puts "error: $error"
  }
  set ::collected ""
  set child [interp create -safe]
  interp alias $child puts {} collect
  set f [open $path rb]
  set script [read $f]
  close $f
  set failed [catch {$child eval $script} message]
  if {$failed ? $message eq $error : ($error eq "" && $::collected eq $info)} {
    puts "tcl: agrees"
  } else {
    puts "tcl: differs ([expr {$failed ? $message : $::collected}])"
  }
}

proc var {path name} {
  source $path
  puts [set ::tarvon::dsp::brindle::$name]
}

lassign $argv mode path name
switch -- $mode {
  ips { ips $path }
  callback { callback $path }
  var { var $path $name }
  default { puts stderr "usage: tclsh readback.tcl ips|callback|var FILE ?NAME?"; exit 2 }
}
