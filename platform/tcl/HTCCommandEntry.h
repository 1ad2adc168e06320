// The one C entry point through which every command written in C++ reaches the
// suite's Tcl interpreter: it reads the options the same way for every command,
// answers "-help", and turns any exception into a Tcl error carrying the
// exception's text, so that no exception ever crosses into Tcl.
#pragma once

#include <functional>

#include "platform/tcl/HTCCall.h"
#include "platform/tcl/HTCCommandDef.h"

struct Tcl_Interp;
struct Tcl_Obj;

using HTCHandler = std::function<void(HTCCall&)>;
// Run after every command, whether it succeeded or failed.
using HTCAfterCommand = std::function<void(const HTCCall&)>;

class HTCCommandEntry {
public:
  // Creates (or replaces) the command `def.name` in `interp`.
  static void create(Tcl_Interp* interp, const HTCCommandDef& def, HTCHandler handler);
  // Sets what runs after every command (none unless set): how a shell keeps the
  // project file current. When it throws, a command that succeeded fails with
  // its text; a command that failed keeps its own error, with that text added.
  static void setAfterCommand(HTCAfterCommand after);

private:
  static int invoke_(void* clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
  static void release_(void* clientData);
};
