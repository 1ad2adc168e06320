#include "platform/tcl/HTCTclUtils.h"

#include <tcl.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/msg/HEX.h"
#include "platform/tcl/HTCProjectCommands.h"

namespace {

std::atomic<bool> s_batchMode{false};

// The library's own start-up, needed before any Tcl object is made, with or without
// an interpreter. A host that loaded the library has done it, with its program name.
std::once_flag s_tclStarted;
void initTcl() {
  std::call_once(s_tclStarted, [] { Tcl_FindExecutable(nullptr); });
}

struct Interpreter {
  std::mutex mutex;
  Tcl_Interp* interp = nullptr;
  std::thread::id owner;
  // The host's interpreter the library worked in was deleted; the library has none now.
  bool hostGone = false;
};

Interpreter& interpreter() {
  static Interpreter state;
  return state;
}

void onHostInterpDeleted(ClientData, Tcl_Interp* interp) {
  Interpreter& state = interpreter();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.interp != interp) return;
  state.interp = nullptr;
  state.hostGone = true;
}

Tcl_Obj* obj(const std::string& s) {
  initTcl();
  return Tcl_NewStringObj(s.data(), static_cast<int>(s.size()));
}

std::string listText(Tcl_Obj* list) {
  Tcl_IncrRefCount(list);
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(list, &length);
  std::string out(bytes, static_cast<std::size_t>(length));
  Tcl_DecrRefCount(list);
  return out;
}

}  // namespace

bool HTCTclUtils::isBatchMode() { return s_batchMode; }

void HTCTclUtils::setBatchMode(bool batch) { s_batchMode = batch; }

Tcl_Interp* HTCTclUtils::getInterp() {
  Interpreter& state = interpreter();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.interp) {
    if (state.hostGone) throw HEXAll("The Tcl interpreter the library was loaded into has been deleted.");
    initTcl();
    state.interp = Tcl_CreateInterp();
    state.owner = std::this_thread::get_id();
    // The script library adds what tclsh users expect (auto-loading, clock, ...);
    // without it the built-in commands still work, so a missing library is no failure.
    if (Tcl_Init(state.interp) != TCL_OK) Tcl_ResetResult(state.interp);
    HTCProjectCommands::registerAll(state.interp);
  }
  if (state.owner != std::this_thread::get_id())
    throw HEXAll("The Tcl interpreter can only be used by the thread that created it.");
  return state.interp;
}

void HTCTclUtils::useHostInterp(Tcl_Interp* interp) {
  Interpreter& state = interpreter();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.interp == interp && state.owner == std::this_thread::get_id()) return;
  // The library keeps one interpreter per process: its scripts, the project and the
  // user's commands must all see the same state.
  if (state.interp || state.hostGone)
    throw HEXAll("The library works in another Tcl interpreter of this process; it can be loaded into one only.");
  std::call_once(s_tclStarted, [] {});
  state.interp = interp;
  state.owner = std::this_thread::get_id();
  Tcl_CallWhenDeleted(interp, onHostInterpDeleted, nullptr);
  HTCProjectCommands::registerAll(interp);
}

void HTCTclUtils::registerCommand(const HTCCommandDef& def, HTCHandler handler) {
  HTCCommandEntry::create(getInterp(), def, std::move(handler));
}

std::string HTCTclUtils::toWord(const std::string& text) {
  Tcl_Obj* item = obj(text);
  return listText(Tcl_NewListObj(1, &item));
}

std::string HTCTclUtils::toList(const std::vector<std::string>& items) {
  initTcl();
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const std::string& item : items) Tcl_ListObjAppendElement(nullptr, list, obj(item));
  return listText(list);
}

bool HTCTclUtils::toFileNameText(const std::string& path, std::string& text) {
  initTcl();
  Tcl_DString utf;
  Tcl_DString back;
  Tcl_ExternalToUtfDString(nullptr, path.data(), static_cast<int>(path.size()), &utf);
  text.assign(Tcl_DStringValue(&utf), static_cast<std::size_t>(Tcl_DStringLength(&utf)));
  Tcl_UtfToExternalDString(nullptr, text.data(), static_cast<int>(text.size()), &back);
  const bool same = std::string(Tcl_DStringValue(&back), static_cast<std::size_t>(Tcl_DStringLength(&back))) == path;
  Tcl_DStringFree(&utf);
  Tcl_DStringFree(&back);
  return same && path.find('\0') == std::string::npos;
}
