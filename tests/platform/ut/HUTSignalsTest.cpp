#include "platform/ut/HUTSignals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/da/HDGUIStatus.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFork.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The tests start this very program as the child. When the variable below is set, the
// program plays the child's part before any test runs, after HUTSignals::install():
//   files:DIR          three files half written (DIR/kept replaced, DIR/sub/new made, one
//                      whose name is as long as the file system allows), one written
//                      whole (DIR/done), and 1,500 held whole in DIR/held by a hold that
//                      syncs them together; then DIR/ready, and it sleeps
//   writers:DIR        three threads writing, replacing and dropping files in DIR without
//                      a pause; DIR/ready once each has done so a while
//   launch:MODE:DIR    DIR/kept half written, and a launch (grace 300 ms, own group) of
//                      this program in HUTFork's child mode MODE with DIR/pid as its file
const char* const kRoleVar = "DSPPLUGIN_SIGNALS_CHILD";
const char* const kForkChildVar = "DSPPLUGIN_FORK_CHILD";  // the launcher test's child modes

std::string selfExe() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

[[noreturn]] void sleepForever() {
  for (;;) ::pause();
}

void ready(const std::string& dir) {
  std::string error;
  HUTAtomicFile::writeFile(dir + "/ready", "1", error);
}

// Opened and written, never committed: a live temporary beside `path`.
HUTAtomicFile* halfWritten(const std::string& path, HUTAtomicFile::Mode mode = HUTAtomicFile::Mode::Replace) {
  auto* file = new HUTAtomicFile(path, mode);
  if (!file->open() || !file->write(std::string(100000, 'n'))) ::_exit(90);
  return file;
}

std::atomic<unsigned> s_rounds[3];

[[noreturn]] void playChild(const std::string& role) {
  const std::size_t colon = role.find(':');
  const std::string mode = role.substr(0, colon);
  const std::string arg = role.substr(colon + 1);
  HUTSignals::install();
  if (mode == "files") {
    halfWritten(arg + "/kept");
    halfWritten(arg + "/sub/new", HUTAtomicFile::Mode::CreateOnly);
    halfWritten(arg + "/" + std::string(static_cast<std::size_t>(::pathconf(arg.c_str(), _PC_NAME_MAX)), 'l'));
    std::string error;
    if (!HUTAtomicFile::writeFile(arg + "/done", "whole", error)) ::_exit(91);
    if (::mkdir((arg + "/held").c_str(), 0700) != 0) ::_exit(94);
    auto* held = new HUTAtomicFile::Hold({}, HUTAtomicFile::Hold::Sync::Together);
    held->holdBelow(arg + "/held");
    for (int i = 0; i < 1500; ++i) {
      if (!HUTAtomicFile::writeFile(arg + "/held/f" + std::to_string(i), "held", error)) ::_exit(95);
    }
    ready(arg);
    sleepForever();
  }
  if (mode == "writers") {
    for (unsigned t = 0; t < 3; ++t) {
      std::thread([arg, t] {
        for (unsigned i = 0;; ++i) {
          HUTAtomicFile f(arg + "/w" + std::to_string(t));
          if (f.open() && f.write(std::string(4096, 'w')) && i % 2 == 0) f.commit();
          ++s_rounds[t];
        }
      }).detach();
    }
    while (std::any_of(std::begin(s_rounds), std::end(s_rounds), [](const auto& r) { return r.load() < 20; }))
      ::usleep(1000);
    ready(arg);
    sleepForever();
  }
  if (mode == "launch") {
    const std::size_t second = arg.find(':');
    const std::string dir = arg.substr(second + 1);
    halfWritten(dir + "/kept");
    HUTFork fork;
    fork.setStopGracePeriod(std::chrono::milliseconds(300));
    fork.setCmdLine(std::string(kForkChildVar) + "='" + arg.substr(0, second) + ":" + dir + "/pid' exec '" +
                        selfExe() + "'",
                    true);
    HDGUIStatus status;
    fork.launch(true, status, true, true, true);
    ::_exit(92);  // the launch never ends on its own
  }
  ::_exit(93);
}

const bool kPlaysChild = [] {
  if (const char* role = ::getenv(kRoleVar)) playChild(role);
  return false;
}();

// Starts this program in `role`, without core dumps, with `ignored` ignored as a
// program started by nohup would find it.
pid_t startChild(const std::string& role, int ignored = 0) {
  const std::string var = std::string(kRoleVar) + "=" + role;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(var.c_str()));
  env.push_back(nullptr);
  std::string exe = selfExe();
  char* argv[] = {exe.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (ignored) ::signal(ignored, SIG_IGN);
    ::execve(argv[0], argv, env.data());
    ::_exit(127);
  }
  return pid;
}

int waitForEnd(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Every name below `dir` that a writer left as a temporary.
std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) out.push_back(e.path().string());
  }
  return out;
}

const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

TEST(HUTSignals, AnEndSignalRemovesTheLiveTemporariesAndEndsTheProcessByIt) {
  for (const int sig : kEndSignals) {
    SCOPED_TRACE(::strsignal(sig));
    TempDir dir;
    dir.write("kept", "earlier");
    ::mkdir(dir.file("sub").c_str(), 0700);
    const pid_t child = startChild("files:" + dir.path());
    ASSERT_TRUE(waitUntil([&] { return exists(dir.file("ready")); }));
    ASSERT_EQ(temporaries(dir.path()).size(), 1503u) << "the temporaries the child holds";
    ::kill(child, sig);
    const int status = waitForEnd(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << describeWaitStatus(status);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(readFileText(dir.file("kept")), "earlier");
    EXPECT_EQ(readFileText(dir.file("done")), "whole");
    EXPECT_FALSE(exists(dir.file("sub/new")));
    EXPECT_FALSE(exists(dir.file("held/f0")));
  }
}

// The handler runs on whichever thread the signal reaches, while other threads create,
// replace and drop temporaries as fast as they can: none may stay behind.
TEST(HUTSignals, WritersOnOtherThreadsLeaveNoTemporary) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::string(::strsignal(sig)) + ", round " + std::to_string(round));
      TempDir dir;
      const pid_t child = startChild("writers:" + dir.path());
      ASSERT_TRUE(waitUntil([&] { return exists(dir.file("ready")); }));
      ::usleep(static_cast<useconds_t>(round) * 3000);
      ::kill(child, sig);
      const int status = waitForEnd(child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << describeWaitStatus(status);
      EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    }
  }
}

// The launched child leads its own group, in which a grandchild ignores SIGTERM; with
// "ignoreterm" the child ignores it itself, so that only the SIGKILL after the grace
// period ends it. Either way nothing of the group outlives the program.
TEST(HUTSignals, AnEndSignalStopsTheLaunchedProcessGroupFirst) {
  const struct {
    int sig;
    const char* mode;
  } cases[] = {{SIGINT, "grandchild"}, {SIGTERM, "ignoreterm"}, {SIGHUP, "grandchild"}, {SIGQUIT, "ignoreterm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(::strsignal(c.sig)) + ", " + c.mode);
    TempDir dir;
    const pid_t child = startChild(std::string("launch:") + c.mode + ":" + dir.path());
    ASSERT_TRUE(waitUntil([&] { return exists(dir.file("pid")); }));
    const pid_t group = std::atoi(readFileText(dir.file("pid")).c_str());
    ASSERT_GT(group, 0);
    ASSERT_FALSE(runningProcessesOfGroup(group).empty());
    ::kill(child, c.sig);
    const int status = waitForEnd(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << describeWaitStatus(status);
    // The SIGKILL was sent before the program ended; it takes effect at once.
    EXPECT_TRUE(waitUntil([&] { return runningProcessesOfGroup(group).empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
  }
}

// As under nohup: a hang-up the program was started to ignore does not end it. The
// hang-up comes first, so a handler would have ended the program by it.
TEST(HUTSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  TempDir dir;
  ::mkdir(dir.file("sub").c_str(), 0700);
  const pid_t child = startChild("files:" + dir.path(), SIGHUP);
  ASSERT_TRUE(waitUntil([&] { return exists(dir.file("ready")); }));
  ::kill(child, SIGHUP);
  ::kill(child, SIGTERM);
  const int status = waitForEnd(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describeWaitStatus(status);
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

TEST(HUTSignals, AStopRequestReachesOnlyTheTasksRunningAtThatMoment) {
  EXPECT_FALSE(HUTSignals::requestStop());
  HUTSignals::StopScope first;
  EXPECT_FALSE(first.requested());
  EXPECT_TRUE(HUTSignals::requestStop());
  EXPECT_TRUE(first.requested());
  HUTSignals::StopScope later;
  EXPECT_FALSE(later.requested());
}

}  // namespace
