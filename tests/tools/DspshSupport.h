// Running dspsh from the tests as its users run it: a batch script with the
// test's folder as its first argument.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"

namespace dspshtest {

inline const std::string& dspsh() {
  static const std::string path = DSPSH_PATH;
  return path;
}

struct ShellRun {
  int status;
  std::string out;
  std::string err;
};

// Runs `script` in batch mode with the folder as its first argument ($d in the script).
inline ShellRun batch(const TempDir& t, const std::string& script, std::vector<std::string> more = {}) {
  const std::string path = t.write("script.tcl", "set d [lindex $argv 0]\n" + script);
  std::vector<std::string> args = {dspsh(), "-mode", "batch", "-source", path, "-tclargs", t.path()};
  args.insert(args.end(), more.begin(), more.end());
  ShellRun r;
  r.status = runProgram(args, r.out, false, t.file("stderr.txt"));
  r.err = readFileText(t.file("stderr.txt"));
  return r;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A file, written by the script itself so that any name Tcl can hold is possible.
const char* const kTouch = "proc touch {path {text {}}} {set f [open $path w]; puts -nonewline $f $text; close $f}\n";

}  // namespace dspshtest
