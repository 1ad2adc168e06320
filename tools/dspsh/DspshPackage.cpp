#include "tools/dspsh/DspshPackage.h"

#include <tcl.h>

#include <exception>
#include <string>

#include "platform/msg/HEX.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/ut/HUTSignals.h"
#include "tools/dspsh/DspshCommands.h"

namespace {

int fail(Tcl_Interp* interp, const std::string& text) {
  Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
  return TCL_ERROR;
}

}  // namespace

extern "C" int Dspplugin_Init(Tcl_Interp* interp) {
  if (Tcl_PkgRequire(interp, "Tcl", "8.6", 0) == nullptr) return TCL_ERROR;
  try {
    HTCTclUtils::useHostInterp(interp);
    dspsh::registerAll();
    // An end signal that would end the host anyway first stops a running DSP tool's
    // process group and removes the temporaries of files being written.
    HUTSignals::installWhereDefault();
  } catch (const HEXAll& e) {
    return fail(interp, "dspplugin: " + e.getText());
  } catch (const std::exception& e) {
    return fail(interp, std::string("dspplugin: ") + e.what());
  }
  return Tcl_PkgProvide(interp, "dspplugin", DSPPLUGIN_VERSION);
}
