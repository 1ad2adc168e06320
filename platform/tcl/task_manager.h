// The suite's entry point for evaluating Tcl text in its interpreter (the one
// HTCTclUtils::getInterp gives), as the DSP source code runs its scripts.
#pragma once

#include <string>

namespace hdi {
namespace tcltasks {

class task_manager {
public:
  // Evaluates `script` at the global level. On a Tcl error throws HEXAll whose
  // text is the interpreter's error text. On success `result`, when not null,
  // receives the script's result, and with `echo` a non-empty result is also
  // written to the interpreter's standard output, as an interactive shell shows it.
  static void eval_in_tcl_throw(const std::string& script, std::string* result, bool echo);
};

}  // namespace tcltasks
}  // namespace hdi
