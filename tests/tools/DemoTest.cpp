// scripts/demo on the tools of this build, as a user runs it: its output is whole
// and in order whether it goes to a file or through a pipe, and it ends saying
// where every tool and the DSP project it made are.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = DSPPLUGIN_SOURCE_DIR;

// Runs the demo into `out`, its output sent on as `redirect` says (a shell redirection
// of standard output and error, with OUTPUT standing for `output`); the output's lines,
// with the folder and the times of the run made the same for every run.
std::vector<std::string> runDemo(const std::string& out, const std::string& output, std::string redirect,
                                 int& status) {
  redirect = std::regex_replace(redirect, std::regex("OUTPUT"), "'" + output + "'");
  std::string shown;
  status = runProgram({"/bin/sh", "-c",
                       "'" + kSource + "/scripts/demo' --tools '" + std::string(TOOLS_DIR) + "' --out '" + out + "' " +
                           redirect},
                      shown);
  std::vector<std::string> lines;
  std::istringstream text(readFileText(output));
  const std::regex times("\\([0-9]+\\.[0-9]+ s\\)|took [0-9]+\\.[0-9]+ s");
  for (std::string line; std::getline(text, line);) {
    for (std::size_t at; (at = line.find(out)) != std::string::npos;) line.replace(at, out.size(), "OUT");
    lines.push_back(std::regex_replace(line, times, "TIME"));
  }
  return lines;
}

std::size_t lineAt(const std::vector<std::string>& lines, const std::string& start, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind(start, 0) == 0) return i;
  return std::string::npos;
}

TEST(Demo, OutputIsWholeInAFileAsThroughAPipe) {
  TempDir t;
  int toFile = -1, toPipe = -1;
  const std::vector<std::string> file = runDemo(t.file("a"), t.file("a.txt"), "> OUTPUT 2>&1", toFile);
  const std::vector<std::string> piped = runDemo(t.file("b"), t.file("b.txt"), "2>&1 | cat > OUTPUT", toPipe);
  ASSERT_EQ(toFile, 0) << readFileText(t.file("a.txt"));
  ASSERT_EQ(toPipe, 0) << readFileText(t.file("b.txt"));
  EXPECT_EQ(file, piped);

  // The DSP flow's lines and the demo's own, each once and in order.
  std::size_t at = 0;
  for (const char* line :
       {"Converting into OUT/:", "The DSP source flow in dspsh", "dspsh% create_project demo OUT/dsp/proj",
        "dspsh% compare_waves", "dspsh% close_project", "The shell's full output",
        "The DSP project the flow made is OUT/dsp/proj/demo.dspproj", "The tools are in"}) {
    const std::size_t next = lineAt(file, line, at);
    ASSERT_NE(next, std::string::npos) << "'" << line << "' missing or out of order";
    EXPECT_EQ(lineAt(file, line, next + 1), std::string::npos) << "'" << line << "' twice";
    at = next;
  }
  EXPECT_TRUE(fs::exists(t.file("a/dsp/proj/demo.dspproj")));
  // Every tool, after the line that says where they are.
  for (const fs::directory_entry& e : fs::directory_iterator(kSource + "/tools")) {
    const std::string tool = e.path().filename();
    if (!e.is_directory() || tool == "common") continue;
    const std::string path = "  " + std::string(TOOLS_DIR) + "/" + tool + "/" + tool;
    EXPECT_NE(lineAt(file, path, at), std::string::npos) << tool << " is not named";
  }
}

// A folder of the outputs that holds what no demo made is left as it is.
TEST(Demo, LeavesAFolderItDidNotMake) {
  TempDir t;
  t.write("x/dsp/keep.txt", "mine");
  int status = -1;
  runDemo(t.file("x"), t.file("x.txt"), "> OUTPUT 2>&1", status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(readFileText(t.file("x/dsp/keep.txt")), "mine");
}

}  // namespace
