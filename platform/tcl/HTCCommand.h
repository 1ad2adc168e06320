// A command of the suite's Tcl interpreter written in C++. Every command is
// described by a definition (options, arguments, help) and reaches the
// interpreter through one C entry point, which reads the options the same way
// for every command, answers "-help", and turns any exception into a Tcl error
// carrying the exception's text: no exception ever crosses into Tcl.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct Tcl_Interp;
struct Tcl_Obj;

struct HTCOption {
  std::string name;       // "-fileset"
  std::string valueName;  // what the option takes ("name"); empty for a flag
  std::string help;
};

struct HTCCommandDef {
  std::string name;
  std::string summary;  // one line: what the command does
  std::vector<HTCOption> options;
  std::string argsSynopsis;  // the arguments after the options: "[patterns...]"
  std::size_t minArgs = 0;
  std::size_t maxArgs = std::numeric_limits<std::size_t>::max();
  std::string details;  // what it returns, when it fails

  // A definition with every field given; the second form takes exactly `args` arguments.
  static HTCCommandDef make(std::string name, std::string summary, std::vector<HTCOption> options,
                            std::string argsSynopsis, std::size_t minArgs, std::size_t maxArgs, std::string details);
  static HTCCommandDef make(std::string name, std::string summary, std::vector<HTCOption> options,
                            std::string argsSynopsis, std::size_t args, std::string details) {
    return make(std::move(name), std::move(summary), std::move(options), std::move(argsSynopsis), args, args,
                std::move(details));
  }

  // "add_files [-fileset name] [-norecurse] files"
  std::string usage() const;
  // What "-help" answers: usage, summary, options and details.
  std::string helpText() const;
};

// One call of a command: the options and arguments read by its definition,
// and the result the command gives back.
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

using HTCHandler = std::function<void(HTCCall&)>;

class HTCCommandEntry {
public:
  // Creates (or replaces) the command `def.name` in `interp`.
  static void create(Tcl_Interp* interp, const HTCCommandDef& def, HTCHandler handler);

private:
  static int invoke_(void* clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
  static void release_(void* clientData);
};
