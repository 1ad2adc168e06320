/*
 * Evaluates scripts through task_manager::eval_in_tcl_throw. tclEval returns the result it fills
 * in, and tclError catches only HEXAll and returns its text, so any other exception still
 * propagates.
 */
#include "tests/support/TclScripts.h"

#include "platform/msg/HEX.h"
#include "platform/tcl/task_manager.h"

std::string tclEval(const std::string& script) {
  std::string result;
  hdi::tcltasks::task_manager::eval_in_tcl_throw(script, &result, false);
  return result;
}

std::string tclError(const std::string& script) {
  try {
    hdi::tcltasks::task_manager::eval_in_tcl_throw(script, nullptr, false);
  } catch (const HEXAll& e) {
    return e.getText();
  }
  return "(no error)";
}
