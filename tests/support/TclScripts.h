// Running a script in the suite's Tcl interpreter from a test: its result, or
// the text of the error it raises.
#pragma once

#include <string>

// The script's result; a Tcl error is thrown as the HEXAll the interpreter gives.
std::string tclEval(const std::string& script);
// The text of the HEXAll the script throws; "(no error)" when it throws nothing.
std::string tclError(const std::string& script);
