#include "platform/tcl/HTCCommandEntry.h"

#include <tcl.h>

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "platform/msg/HEX.h"

namespace {

struct Registered {
  HTCCommandDef def;
  HTCHandler handler;
};

// Sets the error text; never lets an exception out, even when the text cannot be built.
template <typename Text>
void setError(Tcl_Interp* interp, const Text& text) noexcept {
  // A script the command evaluated may have failed first; the error trace then
  // starts over from this command's own text instead of that script's.
  Tcl_ResetResult(interp);
  try {
    const std::string s = text();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(s.data(), static_cast<int>(s.size())));
  } catch (...) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("out of memory", -1));
  }
}

HTCAfterCommand& afterCommand() {
  static HTCAfterCommand after;
  return after;
}

// Runs the after-command step; its error text, or empty when it ran through.
std::string runAfter(const HTCCall& call) noexcept {
  if (!afterCommand()) return std::string();
  try {
    afterCommand()(call);
    return std::string();
  } catch (const HEXAll& e) {
    return e.getText();
  } catch (const std::exception& e) {
    return call.def().name + ": " + e.what();
  } catch (...) {
    return call.def().name + ": an unexpected error ended the step after the command.";
  }
}

}  // namespace

void HTCCommandEntry::setAfterCommand(HTCAfterCommand after) { afterCommand() = std::move(after); }

void HTCCommandEntry::create(Tcl_Interp* interp, const HTCCommandDef& def, HTCHandler handler) {
  auto entry = std::make_unique<Registered>(Registered{def, std::move(handler)});
  Tcl_CreateObjCommand(interp, def.name.c_str(), invoke_, entry.release(), release_);
}

int HTCCommandEntry::invoke_(void* clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  const Registered& entry = *static_cast<const Registered*>(clientData);
  std::unique_ptr<HTCCall> call;
  int code = TCL_ERROR;
  try {
    Tcl_ResetResult(interp);
    call = std::make_unique<HTCCall>(interp, entry.def);
    if (!call->parse_(objc, objv)) {
      call->setResult(entry.def.helpText());
      return TCL_OK;
    }
    entry.handler(*call);
    code = call->passOn_ ? call->code_ : TCL_OK;
  } catch (const HEXAll& e) {
    setError(interp, [&] { return e.getText(); });
  } catch (const std::bad_alloc&) {
    setError(interp, [&] { return entry.def.name + ": out of memory while running the command."; });
  } catch (const std::exception& e) {
    setError(interp, [&] { return entry.def.name + ": " + e.what(); });
  } catch (...) {
    setError(interp, [&] { return entry.def.name + ": an unexpected error ended the command."; });
  }
  // Also after a failure: what the command changed before it failed is kept as well.
  const std::string after = call ? runAfter(*call) : std::string();
  if (after.empty()) return code;
  if (code == TCL_ERROR) {
    const std::string own = Tcl_GetStringResult(interp);
    setError(interp, [&] { return own + "\n" + after; });
  } else {
    setError(interp, [&] { return after; });
  }
  return TCL_ERROR;
}

void HTCCommandEntry::release_(void* clientData) { delete static_cast<Registered*>(clientData); }
