/*
 * Runs external tools for tests and captures what they print. runProgram spawns a program found on
 * PATH with its standard output, and optionally its standard error, on a pipe, reads the pipe to
 * end of file and returns the exit code. roundTripThroughFst uses it to turn a VCD file into FST
 * with vcd2fst and back with fst2vcd, reports each failure through gtest and returns the VCD text
 * that fst2vcd printed.
 */
#include "tests/support/VcdTools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

extern char** environ;

int runProgram(const std::vector<std::string>& argv, std::string& output, bool withStderr,
               const std::string& stderrPath) {
  output.clear();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  if (withStderr) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  } else {
    // Without withStderr, standard error goes to stderrPath, truncated, or to /dev/null when no
    // path is given.
    const char* target = stderrPath.empty() ? "/dev/null" : stderrPath.c_str();
    posix_spawn_file_actions_addopen(&actions, 2, target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // The child closes its copy of the read end, so it holds only the write side.
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    return -1;
  }
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) return -1;
  // -1 stands for a failed spawn or wait, and also for a child killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string roundTripThroughFst(const std::string& vcdPath, const std::string& workDir) {
  const std::string fst = workDir + "/roundtrip.fst";
  std::string output;
  const int toFst = runProgram({"vcd2fst", vcdPath, fst}, output);
  if (toFst != 0) {
    ADD_FAILURE() << "vcd2fst refused " << vcdPath << " (status " << toFst << "):\n" << output;
    return {};
  }
  // vcd2fst reports parse trouble on its output but may still exit 0.
  for (const char* bad : {"rror", "arning", "nknown", "nexpected"}) {
    if (output.find(bad) != std::string::npos) ADD_FAILURE() << "vcd2fst complained about " << vcdPath << ":\n" << output;
  }
  std::string vcd;
  // fst2vcd's standard error goes to /dev/null, so vcd holds only the converted VCD.
  const int back = runProgram({"fst2vcd", fst}, vcd, false);
  if (back != 0) {
    ADD_FAILURE() << "fst2vcd failed on " << fst << ":\n" << vcd;
    return {};
  }
  return vcd;
}
