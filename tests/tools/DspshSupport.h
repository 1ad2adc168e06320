// Running dspsh from the tests as its users run it: a batch script with the
// test's folder as its first argument.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"

namespace dspshtest {

inline const std::string& dspsh() {
  static const std::string path = DSPSH_PATH;
  return path;
}

struct ShellRun {
  int status;
  std::string out;
  std::string err;
};

// Runs `script` in batch mode with the folder as its first argument ($d in the script).
inline ShellRun batch(const TempDir& t, const std::string& script, std::vector<std::string> more = {}) {
  const std::string path = t.write("script.tcl", "set d [lindex $argv 0]\n" + script);
  std::vector<std::string> args = {dspsh(), "-mode", "batch", "-source", path, "-tclargs", t.path()};
  args.insert(args.end(), more.begin(), more.end());
  ShellRun r;
  r.status = runProgram(args, r.out, false, t.file("stderr.txt"));
  r.err = readFileText(t.file("stderr.txt"));
  return r;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A file, written by the script itself so that any name Tcl can hold is possible.
const char* const kTouch = "proc touch {path {text {}}} {set f [open $path w]; puts -nonewline $f $text; close $f}\n";

// Runs `script` as batch() does, and presses Ctrl-C (SIGINT to dspsh) once as soon
// as its standard error shows `when` (a status text, say): a stop in the middle of
// a command, as a user makes it. The script goes on after the command it stopped.
inline ShellRun batchInterrupted(const TempDir& t, const std::string& script, const std::string& when) {
  const std::string path = t.write("script.tcl", "set d [lindex $argv 0]\n" + script);
  const std::string outFile = t.file("stdout.txt");
  const std::string errFile = t.file("stderr.txt");
  std::vector<std::string> args = {dspsh(), "-mode", "batch", "-source", path, "-tclargs", t.path()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ShellRun r{-1, "", ""};
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool pressed = false;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (!pressed && readFileText(errFile).find(when) != std::string::npos) {
      // The tool is started right after its status text is shown; give it a moment to be running.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ::kill(pid, SIGINT);
      pressed = true;
    }
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFileText(outFile);
  r.err = readFileText(errFile);
  if (!pressed) r.err += "\n(batchInterrupted: '" + when + "' never appeared)";
  return r;
}

// One row of a table of working sessions: batch scripts run one after the other
// in the same folder (each a dspsh of its own, as a user runs one script after
// another), then what must hold on disk, in the project file and in the output.
// A row's scripts print what the test looks at with `show` (the files of sim_1,
// one "SIM: ..." line, and the report); the checks read the last `show`.
struct SessionRow {
  std::string what;
  std::vector<std::string> scripts;
  int status = 0;                           // of the last script
  std::vector<std::string> sim;             // sim_1 at the last show, paths relative to $d, in order
  std::vector<std::string> report;          // parts the last report shows
  std::vector<std::string> reportLacks;     // parts it does not show
  std::vector<std::string> onDisk;          // relative to $d
  std::vector<std::string> notOnDisk;
  std::vector<std::string> projectHas;      // parts of proj/p.dspproj on disk at the end
  std::vector<std::string> projectLacks;
  std::vector<std::pair<std::string, std::string>> fileLacks;  // a file relative to $d, and a part it does not hold
  std::vector<std::string> outHas;          // parts of the standard output of the last script
  std::vector<std::string> errHas;          // parts of the standard error of any of the scripts
  std::vector<std::string> errLacks;
  std::string interruptAt;                  // Ctrl-C in the last script when its standard error shows this
};

inline void PrintTo(const SessionRow& row, std::ostream* os) { *os << row.what; }

// Runs the row's scripts in `t` and checks what the row says must hold.
inline void expectSession(const TempDir& t, const SessionRow& row) {
  const std::string show =
      "proc show {} {\n"
      "  set files {}\n"
      "  foreach f [get_files -quiet -fileset sim_1] {lappend files [string range $f [string length $::d/] end]}\n"
      "  puts \"SIM: $files\"\n"
      "  puts [report_dsp_sources -return_string]\n"
      "}\n";
  ShellRun last{-1, "", ""};
  std::string errors;
  for (std::size_t i = 0; i < row.scripts.size(); ++i) {
    const bool stop = i + 1 == row.scripts.size() && !row.interruptAt.empty();
    last = stop ? batchInterrupted(t, show + row.scripts[i], row.interruptAt) : batch(t, show + row.scripts[i]);
    errors += last.err;
  }
  EXPECT_EQ(last.status, row.status) << errors;
  const std::size_t at = last.out.rfind("SIM: ");
  if (!row.sim.empty() || !row.report.empty()) {
    ASSERT_NE(at, std::string::npos) << last.out << errors;
  }
  if (at != std::string::npos) {
    const std::string simLine = last.out.substr(at + 5, last.out.find('\n', at) - at - 5);
    std::string expected;
    for (const std::string& f : row.sim) expected += (expected.empty() ? "" : " ") + f;
    EXPECT_EQ(simLine, expected) << last.out;
    const std::string report = last.out.substr(at);
    for (const std::string& part : row.report) EXPECT_TRUE(has(report, part)) << part << "\n" << report;
    for (const std::string& part : row.reportLacks) EXPECT_FALSE(has(report, part)) << part << "\n" << report;
  }
  for (const std::string& f : row.onDisk) EXPECT_TRUE(std::filesystem::exists(t.file(f))) << f;
  for (const std::string& f : row.notOnDisk) EXPECT_FALSE(std::filesystem::exists(t.file(f))) << f;
  const std::string project = readFileText(t.file("proj/p.dspproj"));
  for (const std::string& part : row.projectHas) EXPECT_TRUE(has(project, part)) << part << "\n" << project;
  for (const std::string& part : row.projectLacks) EXPECT_FALSE(has(project, part)) << part << "\n" << project;
  for (const auto& [file, part] : row.fileLacks) EXPECT_FALSE(has(readFileText(t.file(file)), part)) << file << ": " << part;
  for (const std::string& part : row.outHas) EXPECT_TRUE(has(last.out, part)) << part << "\n" << last.out;
  for (const std::string& part : row.errHas) EXPECT_TRUE(has(errors, part)) << part << "\n" << errors;
  for (const std::string& part : row.errLacks) EXPECT_FALSE(has(errors, part)) << part << "\n" << errors;
}

}  // namespace dspshtest
