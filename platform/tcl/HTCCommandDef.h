// What a command of the suite's Tcl interpreter is, apart from what it does:
// its name, options, arguments and help text. The C entry point
// (HTCCommandEntry) reads every call by its definition and answers "-help" from it.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// One option a command takes, as its definition and its help text name it.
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
  // Whether the command may change the open project (its files, file sets or
  // settings); a shell that keeps the project file current saves after it.
  bool changesProject = false;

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
