#include "platform/ut/HUTFork.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/da/HDGUIStatus.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTSignals.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

// The launcher's tests start this very program as the child. When the variable
// below is set, the program plays the child's part before any test runs:
//   exit:N          exits with N
//   signal:N        ends itself with signal N
//   pwd:FILE        writes its working folder to FILE
//   fds:FILE        writes one line "fd target" per open descriptor to FILE
//   sleep:FILE      writes its pid to FILE, then sleeps
//   ignoreterm:FILE the same, ignoring SIGTERM
//   grandchild:FILE starts "ignoreterm:FILE.g" as its own child (same process
//                   group), waits for it, writes its pid to FILE, then sleeps
const char* const kChildVar = "DSPPLUGIN_FORK_CHILD";

std::string selfExe() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Appears complete or not at all, so a reader polling for it never sees half.
void publish(const std::string& file, const std::string& text) {
  const std::string tmp = file + ".part";
  std::ofstream(tmp) << text;
  ::rename(tmp.c_str(), file.c_str());
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void sleepLong() {
  for (int i = 0; i < 600; ++i) ::usleep(100000);
}

void spawnSelf(const std::string& mode) {
  const std::string assignment = std::string(kChildVar) + "=" + mode;
  std::vector<char*> env;
  const std::string own = std::string(kChildVar) + "=";
  for (char** e = environ; *e; ++e)
    if (std::string(*e).compare(0, own.size(), own) != 0) env.push_back(*e);
  env.push_back(const_cast<char*>(assignment.c_str()));
  env.push_back(nullptr);
  std::string exe = selfExe();
  char* argv[] = {exe.data(), nullptr};
  pid_t pid;
  ::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, env.data());
}

[[noreturn]] void playChild(const std::string& role) {
  const std::size_t colon = role.find(':');
  const std::string mode = role.substr(0, colon);
  const std::string arg = colon == std::string::npos ? std::string() : role.substr(colon + 1);
  if (mode == "exit") ::_exit(std::stoi(arg));
  if (mode == "signal") {
    ::signal(std::stoi(arg), SIG_DFL);
    ::raise(std::stoi(arg));
  }
  if (mode == "pwd") {
    char buf[4096];
    publish(arg, ::getcwd(buf, sizeof buf) ? buf : "");
    ::_exit(0);
  }
  if (mode == "fds") {
    std::string out;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dirent* e = dir ? ::readdir(dir) : nullptr) {
      if (e->d_name[0] == '.' || std::atoi(e->d_name) == ::dirfd(dir)) continue;
      char target[4096] = {};
      ::readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target - 1);
      out += std::string(e->d_name) + " " + target + "\n";
    }
    if (dir) ::closedir(dir);
    publish(arg, out);
    ::_exit(0);
  }
  if (mode == "ignoreterm") ::signal(SIGTERM, SIG_IGN);
  if (mode == "grandchild") {
    spawnSelf("ignoreterm:" + arg + ".g");
    while (!exists(arg + ".g")) ::usleep(10000);
  }
  publish(arg, std::to_string(::getpid()));
  sleepLong();
  ::_exit(0);
}

const bool kPlaysChild = [] {
  if (const char* role = ::getenv(kChildVar)) playChild(role);
  return false;
}();

std::string shQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A command line that starts this program as the child in the given mode.
std::string childCmd(const std::string& mode) {
  return std::string(kChildVar) + "=" + shQuote(mode) + " exec " + shQuote(selfExe());
}

int launchChild(const std::string& mode, HDGUIStatus& status, const std::string& dir = "") {
  HUTFork fork;
  fork.setLaunchDir(dir);
  fork.setCmdLine(childCmd(mode), true);
  fork.setStopGracePeriod(std::chrono::milliseconds(300));
  return fork.launch(true, status, true, true, true);
}

// The pid the child published, once it has.
pid_t waitForPid(const std::string& file) {
  for (int i = 0; i < 3000 && !exists(file); ++i) ::usleep(10000);
  return static_cast<pid_t>(std::atol(readFileText(file).c_str()));
}

// Gone, or a zombie waiting for whoever adopted it: either way it runs no more.
bool hasEnded(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    const std::string stat = readFileText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    if (stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0)) return true;
    ::usleep(10000);
  }
  return false;
}

// Runs `mode`, asks for a stop from another thread once the child is up, and
// returns the child's pid after checking that the stop was reported.
pid_t stopWhileRunning(const std::string& mode, const std::string& pidFile, bool viaSignalHook = false) {
  HDGUIStatus status;
  pid_t pid = 0;
  std::thread stopper([&] {
    pid = waitForPid(pidFile);
    if (viaSignalHook) {
      ::kill(::getpid(), SIGUSR1);
    } else {
      status.requestStop();
    }
  });
  EXPECT_THROW(launchChild(mode + ":" + pidFile, status), HEXUserInterrupt);
  stopper.join();
  EXPECT_EQ(status.getState(), HDGUIStatus::STATE_USER_INTERRUPTED);
  EXPECT_FALSE(status.isStopRequested());
  EXPECT_GT(pid, 0);
  // Reaped by the launcher: no zombie of ours is left.
  int ws;
  EXPECT_EQ(::waitpid(pid, &ws, WNOHANG), -1);
  EXPECT_EQ(::kill(pid, 0), -1);
  return pid;
}

class ScopedPath {
public:
  explicit ScopedPath(const char* value) {
    if (const char* old = ::getenv("PATH")) old_ = old;
    if (value) {
      ::setenv("PATH", value, 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  ~ScopedPath() {
    if (old_) {
      ::setenv("PATH", old_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

private:
  std::optional<std::string> old_;
};

std::string writeFile(const TempDir& dir, const std::string& name, mode_t mode) {
  const std::string path = dir.write(name, "#!/bin/sh\n");
  ::chmod(path.c_str(), mode);
  return path;
}

TEST(HUTFork, FindsOnlyExecutableRegularFilesOnThePath) {
  TempDir first;
  TempDir second;
  writeFile(first, "plain", 0644);
  writeFile(second, "plain", 0755);  // a later folder still counts
  writeFile(first, "tool", 0755);
  writeFile(first, "sub/inner", 0755);
  ScopedPath path((first.path() + "::" + second.path()).c_str());

  EXPECT_TRUE(HUTFork::isInPath("tool"));
  EXPECT_TRUE(HUTFork::isInPath("plain"));
  EXPECT_FALSE(HUTFork::isInPath("sub"));  // a folder is not a program
  EXPECT_FALSE(HUTFork::isInPath("missing"));
  EXPECT_FALSE(HUTFork::isInPath(""));
}

TEST(HUTFork, ANameWithASlashIsCheckedAsAPath) {
  TempDir dir;
  const std::string exe = writeFile(dir, "tool", 0755);
  const std::string notExe = writeFile(dir, "data", 0644);
  ScopedPath path(dir.path().c_str());

  EXPECT_TRUE(HUTFork::isInPath(exe));
  EXPECT_FALSE(HUTFork::isInPath(notExe));
  EXPECT_FALSE(HUTFork::isInPath(dir.path()));
  // Not searched on the PATH, even though "tool" is there.
  EXPECT_FALSE(HUTFork::isInPath("nowhere/tool"));
}

TEST(HUTFork, UnsetPathFallsBackToTheSystemDefault) {
  ScopedPath path(nullptr);
  EXPECT_TRUE(HUTFork::isInPath("sh"));
  EXPECT_FALSE(HUTFork::isInPath("dspplugin-no-such-program"));
}

TEST(HUTForkLaunch, ReportsHowTheChildEnded) {
  const struct {
    std::string mode;
    int expected;
  } cases[] = {
      {"exit:0", 0}, {"exit:3", 3}, {"exit:255", 255}, {"signal:9", 128 + 9}, {"signal:15", 128 + 15},
  };
  for (const auto& c : cases) {
    HDGUIStatus status;
    EXPECT_EQ(launchChild(c.mode, status), c.expected) << c.mode;
    EXPECT_EQ(status.getState(), 0) << c.mode;
  }
  HDGUIStatus status;
  HUTFork fork;
  fork.setCmdLine("/nonexistent/dspplugin-program", true);
  EXPECT_EQ(fork.launch(true, status, true, true, true), 127);
  // Without the shell the line is one program path, never split: this names no program.
  fork.setCmdLine(selfExe() + " --gtest_list_tests", false);
  EXPECT_THROW(fork.launch(true, status, true, true, true), HEXDataException);
}

TEST(HUTForkLaunch, RunsInTheLaunchFolderWhateverItsName) {
  TempDir dir;
  for (const char* name : {"plain", "with blank", "q'uo\"te$(x)`y`", "-dash", "new\nline"}) {
    const std::string folder = dir.file(name);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string out = dir.file("cwd");
    HDGUIStatus status;
    EXPECT_EQ(launchChild("pwd:" + out, status, folder), 0) << name;
    EXPECT_EQ(readFileText(out), folder) << name;
    ::unlink(out.c_str());
  }
}

TEST(HUTForkLaunch, AFolderThatDoesNotExistIsAFailureNotARunElsewhere) {
  TempDir dir;
  const std::string marker = dir.file("ran");
  dir.write("file", "");
  for (const std::string& folder : {dir.file("missing"), dir.file("file")}) {
    HDGUIStatus status;
    try {
      launchChild("pwd:" + marker, status, folder);
      ADD_FAILURE() << "launched in " << folder;
    } catch (const HEXUserInterrupt&) {
      ADD_FAILURE() << "reported as an interrupt";
    } catch (const HEXDataException& e) {
      EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
    }
    EXPECT_FALSE(exists(marker));
  }
  HUTFork fork;
  HDGUIStatus status;
  fork.setCmdLine(std::string("true\0; touch ", 14) + marker, true);
  EXPECT_THROW(fork.launch(true, status, true, true, true), HEXDataException);
  EXPECT_FALSE(exists(marker));
}

TEST(HUTForkLaunch, ChildGetsNoDescriptorButTheStandardOnes) {
  TempDir dir;
  const std::string leaked = dir.write("leaked", "x");
  const int fd = ::open(leaked.c_str(), O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 3);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  struct stat pipeStat {};
  ASSERT_EQ(::fstat(pipeFds[0], &pipeStat), 0);
  const std::string pipeName = "pipe:[" + std::to_string(pipeStat.st_ino) + "]";
  for (const bool inherit : {true, false}) {
    const std::string out = dir.file(inherit ? "fds1" : "fds0");
    HDGUIStatus status;
    HUTFork fork;
    fork.setCmdLine(childCmd("fds:" + out), true);
    ASSERT_EQ(fork.launch(true, status, true, true, inherit), 0);
    const std::string fds = readFileText(out);
    EXPECT_NE(fds.find("0 /dev/null\n"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("1 /dev/null\n") != std::string::npos, !inherit) << fds;
    EXPECT_EQ(fds.find("2 /dev/null\n") != std::string::npos, !inherit) << fds;
    EXPECT_EQ(fds.find(leaked), std::string::npos) << fds;
    EXPECT_EQ(fds.find(pipeName), std::string::npos) << fds;
  }
  ::close(fd);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(HUTForkLaunch, AStopFromAnotherThreadEndsTheChild) {
  TempDir dir;
  stopWhileRunning("sleep", dir.file("pid"));
  // A child that ignores SIGTERM is killed once the grace period is over.
  stopWhileRunning("ignoreterm", dir.file("pid2"));
}

TEST(HUTForkLaunch, AStopEndsWhatTheChildStartedInItsGroup) {
  TempDir dir;
  const std::string pidFile = dir.file("pid");
  stopWhileRunning("grandchild", pidFile);
  // The grandchild ignores SIGTERM and outlives its parent's end by the
  // terminating signal; the group's SIGKILL still reaches it.
  const pid_t grandchild = waitForPid(pidFile + ".g");
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(hasEnded(grandchild));
}

TEST(HUTForkLaunch, AStopAskedForBeforeTheLaunchStartsNothing) {
  TempDir dir;
  HDGUIStatus status;
  status.requestStop();
  EXPECT_THROW(launchChild("pwd:" + dir.file("ran"), status), HEXUserInterrupt);
  EXPECT_FALSE(exists(dir.file("ran")));
  EXPECT_EQ(status.getState(), HDGUIStatus::STATE_USER_INTERRUPTED);
  EXPECT_FALSE(status.isStopRequested());
  // Without stopOnRequest a pending request is left alone and the child runs.
  status.requestStop();
  HUTFork fork;
  fork.setCmdLine(childCmd("exit:0"), true);
  EXPECT_EQ(fork.launch(true, status, true, false, true), 0);
  EXPECT_TRUE(status.isStopRequested());
}

void onSigusr1(int) { HUTSignals::requestStop(); }

TEST(HUTForkLaunch, TheSignalHookStopsOnlyARunningLaunch) {
  // No launch is waiting: the request is dropped and does not touch the next one.
  EXPECT_FALSE(HUTSignals::requestStop());
  HDGUIStatus status;
  EXPECT_EQ(launchChild("exit:0", status), 0);

  struct sigaction act {};
  struct sigaction old {};
  act.sa_handler = onSigusr1;
  sigemptyset(&act.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &act, &old), 0);
  TempDir dir;
  stopWhileRunning("sleep", dir.file("pid"), true);
  ::sigaction(SIGUSR1, &old, nullptr);
}

TEST(HUTForkLaunch, ADetachedLaunchLeavesNoChildOfOurs) {
  TempDir dir;
  const std::string pidFile = dir.file("pid");
  HUTFork fork;
  fork.setCmdLine(childCmd("sleep:" + pidFile), true);
  HDGUIStatus status;
  EXPECT_EQ(fork.launch(false, status, true, true, true), 0);
  const pid_t pid = waitForPid(pidFile);
  ASSERT_GT(pid, 0);
  int ws;
  EXPECT_EQ(::waitpid(pid, &ws, WNOHANG), -1);
  ::kill(pid, SIGKILL);
  EXPECT_TRUE(hasEnded(pid));
}

}  // namespace
