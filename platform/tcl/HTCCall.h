// One call of a command of the suite's Tcl interpreter, as its handler sees it:
// the options and arguments read by the command's definition, and the result
// the command gives back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/tcl/HTCCommandDef.h"

struct Tcl_Interp;
struct Tcl_Obj;

class HTCCall {
public:
  HTCCall(Tcl_Interp* interp, const HTCCommandDef& def);

  Tcl_Interp* interp() const { return interp_; }
  const HTCCommandDef& def() const { return def_; }

  // Whether the flag or option was given.
  bool has(const std::string& option) const { return options_.count(option) != 0; }
  // The value given to an option; empty when it was not given.
  std::string value(const std::string& option) const;
  // The arguments after the options, as given.
  const std::vector<Tcl_Obj*>& argObjs() const { return args_; }
  std::vector<std::string> args() const;
  // Every argument read as a Tcl list, the elements of all of them in order (so
  // "f1 f2", "{f1 f2}" and "[list f1 f2]" all give f1 and f2). Throws
  // HEXUserException when an argument is not a well-formed list.
  std::vector<std::string> listArgs() const;

  void setResult(const std::string& text);
  // The result as a proper Tcl list: any element (blanks, braces, "$", ...)
  // comes back unchanged from lindex or foreach.
  void setResultList(const std::vector<std::string>& items);
  // For a command that passes on the code of a script it evaluated (TCL_OK,
  // TCL_ERROR, ...), leaving the interpreter's result as that script left it.
  void passOn(int code);

private:
  friend class HTCCommandEntry;
  // Reads objv[1..]; throws HEXUserException for an unknown option, a missing
  // value or a wrong number of arguments. False when "-help" was asked for.
  bool parse_(int objc, Tcl_Obj* const objv[]);

  Tcl_Interp* interp_;
  const HTCCommandDef& def_;
  std::map<std::string, std::string> options_;
  std::vector<Tcl_Obj*> args_;
  int code_ = 0;
  bool passOn_ = false;
};
