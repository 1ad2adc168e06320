// The suite's Tcl interpreter: one per process, used only by the thread that made
// it the library's (a Tcl interpreter is bound to its thread), with the suite's
// project commands registered. It is the interpreter that loaded the library's Tcl
// package when one did (a tclsh, the suite's console, dspsh), otherwise one created
// on first use. A shell built on the library registers its own commands here,
// written the same way as the suite's.
#pragma once

#include <string>
#include <vector>

#include "platform/tcl/HTCCommandEntry.h"

struct Tcl_Interp;

class HTCTclUtils {
public:
  // True when the suite runs without its graphical interface (a script or a
  // shell); false unless set.
  static bool isBatchMode();
  static void setBatchMode(bool batch);

  // The process's interpreter. Throws HEXAll when called from another thread
  // than the one that first used it, or once the host's interpreter (below) has
  // been deleted.
  static Tcl_Interp* getInterp();
  // Makes the host's `interp`, on the calling thread, the library's interpreter
  // (when a Tcl package of the library is loaded into it), and registers the
  // suite's project commands in it. Nothing happens when it is the library's
  // already. Throws HEXAll when the library has another interpreter: one created
  // on first use, one that loaded it before, or one that loaded it and is gone.
  static void useHostInterp(Tcl_Interp* interp);

  // Adds (or replaces) a command in the interpreter; see HTCCommandEntry.h. Example:
  //   const HTCCommandDef def = HTCCommandDef::make("create_project", "Creates a project.",
  //       {{"-force", "", "Replaces an existing project."}}, "name dir", 2, "Returns the project file.");
  //   HTCTclUtils::registerCommand(def, [](HTCCall& call) {
  //     if (call.has("-force")) ...;
  //     call.setResult(call.args()[0]);  // throw HEX... for a Tcl error
  //   });
  static void registerCommand(const HTCCommandDef& def, HTCHandler handler);

  // One Tcl word that reads back as exactly `text` (quoted as a list element
  // is), whatever blanks, braces, "$", "[" or backslashes it holds.
  static std::string toWord(const std::string& text);
  // The items as one proper Tcl list.
  static std::string toList(const std::vector<std::string>& items);
  // The text that Tcl's file commands (source, open, file ...) turn back into
  // the file name `path`, given as the bytes the system uses: Tcl converts file
  // names with the system encoding, so "caf\xC3\xA9" is written differently under
  // a UTF-8 and a Latin-1 locale. False when no text names the file (bytes that
  // are not UTF-8 under a UTF-8 locale): any text would name another file.
  static bool toFileNameText(const std::string& path, std::string& text);
};
