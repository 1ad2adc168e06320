/*
 * Evaluates script text at the global level in the library's interpreter, turns the error, break
 * and continue codes into HEXAll exceptions, and hands back or echoes the result text.
 */
#include "platform/tcl/task_manager.h"

#include <tcl.h>

#include "platform/msg/HEX.h"
#include "platform/tcl/HTCTclUtils.h"

namespace hdi {
namespace tcltasks {

void task_manager::eval_in_tcl_throw(const std::string& script, std::string* result, bool echo) {
  Tcl_Interp* interp = HTCTclUtils::getInterp();
  const int code = Tcl_EvalEx(interp, script.data(), static_cast<int>(script.size()), TCL_EVAL_GLOBAL);
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &length);
  std::string text(bytes, static_cast<std::size_t>(length));
  // "return" at the top of a script ends it normally, as in a sourced file.
  if (code == TCL_ERROR) throw HEXAll(text);
  // A top-level break or continue has no loop to act on, so it is reported as an error in Tcl's
  // own wording rather than passing as success.
  if (code == TCL_BREAK || code == TCL_CONTINUE)
    throw HEXAll(std::string("invoked \"") + (code == TCL_BREAK ? "break" : "continue") + "\" outside of a loop");
  if (echo && !text.empty()) {
    if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) {
      const std::string line = text + "\n";
      Tcl_WriteChars(out, line.data(), static_cast<int>(line.size()));
      Tcl_Flush(out);
    }
  }
  if (result) *result = std::move(text);
}

}  // namespace tcltasks
}  // namespace hdi
