// Running the project's command-line tools from the tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The built tool of that name ("wfv2wdb").
inline std::string toolPath(const std::string& tool) { return std::string(TOOLS_DIR) + "/" + tool + "/" + tool; }

// Runs `tool` with `args`; standard error is kept apart in a file of `dir`.
inline ToolRun runTool(const TempDir& dir, const std::string& tool, std::vector<std::string> args) {
  args.insert(args.begin(), toolPath(tool));
  ToolRun r;
  const std::string errFile = dir.file(".stderr-" + tool);
  r.status = runProgram(args, r.out, false, errFile);
  r.err = readFileText(errFile);
  return r;
}

inline std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

inline int lineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}
