#include "platform/ut/HUTFork.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/da/HDGUIStatus.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTEnv.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTSignals.h"

extern char** environ;

namespace {

std::string errnoText(int err) { return std::strerror(err); }

// The result launch() reports for a wait status.
int resultOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 1;
}

pid_t waitRetrying(pid_t pid, int* waitStatus, int options) {
  pid_t r;
  do {
    r = ::waitpid(pid, waitStatus, options);
  } while (r < 0 && errno == EINTR);
  return r;
}

// Whether the child has ended, without reaping it: while it is an unreaped
// zombie its process id (and so its process group id) cannot be reused, so the
// group may still be signalled safely.
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Releases what posix_spawn needs on every exit.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

HUTFork::InProcessChild& inProcessChild() {
  static HUTFork::InProcessChild child;
  return child;
}

}  // namespace

HUTFork::HUTFork() : grace_(std::chrono::seconds(5)) {}

void HUTFork::setCmdLine(const std::string& cmdLine, bool viaShell) {
  cmdLine_ = cmdLine;
  viaShell_ = viaShell;
}

void HUTFork::setInProcessChild(InProcessChild child) { inProcessChild() = std::move(child); }

int HUTFork::launch(bool wait, HDGUIStatus& status, bool ownProcessGroup, bool stopOnRequest, bool inheritOutput) {
  if (wait && stopOnRequest && status.isStopRequested()) {
    status.clearStopRequest();
    status.setState(HDGUIStatus::STATE_USER_INTERRUPTED);
    throw HEXUserInterrupt("The task was stopped at the user's request before '" + cmdLine_ + "' was started.");
  }
  if (wait && inProcessChild()) {
    if (launchDir_.empty() || !HUTFile(launchDir_).isDir())
      throw HEXDataException("Cannot start '" + cmdLine_ + "': the launch folder '" + launchDir_ +
                             "' does not exist or is not a folder.");
    try {
      return inProcessChild()(launchDir_, cmdLine_);
    } catch (const HEXUserInterrupt&) {
      status.clearStopRequest();
      status.setState(HDGUIStatus::STATE_USER_INTERRUPTED);
      throw;
    }
  }
  if (!wait) {
    // Only the short-lived shell that puts the command in the background is waited for.
    const pid_t pid = spawn_(wait, ownProcessGroup, inheritOutput);
    int waitStatus = 0;
    if (waitRetrying(pid, &waitStatus, 0) != pid) return 1;
    return resultOf(waitStatus);
  }
  // Counted before the child starts, so that a Ctrl-C from then on reaches it; listed as
  // it starts, so that a program ended by a signal stops it first.
  HUTSignals::StopScope stoppable;
  HUTSignals::Child child;
  const pid_t pid = child.start(ownProcessGroup, grace_, [&] { return spawn_(wait, ownProcessGroup, inheritOutput); });
  return waitFor_(pid, child, status, ownProcessGroup, stopOnRequest, stoppable);
}

pid_t HUTFork::spawn_(bool wait, bool ownProcessGroup, bool inheritOutput) const {
  if (cmdLine_.empty()) throw HEXDataException("Cannot start a process: no command line was given.");
  // A C string ends at the first NUL, so such a line would run something else than asked.
  if (cmdLine_.find('\0') != std::string::npos || launchDir_.find('\0') != std::string::npos)
    throw HEXDataException("Cannot start '" + cmdLine_ + "': the command line or folder holds a NUL character.");
  if (!launchDir_.empty()) {
    struct stat st {};
    if (::stat(launchDir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw HEXDataException("Cannot start '" + cmdLine_ + "': the launch folder '" + launchDir_ +
                             "' does not exist or is not a folder.");
  }

  std::vector<std::string> args;
  if (wait) {
    args = viaShell_ ? std::vector<std::string>{"/bin/sh", "-c", "--", cmdLine_} : std::vector<std::string>{cmdLine_};
  } else {
    // The command travels as a positional parameter, never as part of the script.
    args = {"/bin/sh", "-c", viaShell_ ? "/bin/sh -c -- \"$1\" &" : "\"$1\" &", "sh", cmdLine_};
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (ownProcessGroup && wait) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&setup.attr, 0);
  }
  posix_spawnattr_setflags(&setup.attr, flags);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  // Ignored signals would stay ignored across exec; the child gets the defaults.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&setup.attr, &all);

  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (!inheritOutput) {
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
  }
  if (!launchDir_.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, launchDir_.c_str());
  // Descriptors that some library opened without close-on-exec stay ours.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  pid_t pid = -1;
  const int err = ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ);
  if (err != 0) {
    throw HEXDataException("Cannot start '" + cmdLine_ + "'" +
                           (launchDir_.empty() ? std::string() : " in '" + launchDir_ + "'") + ": " +
                           errnoText(err) + ".");
  }
  return pid;
}

int HUTFork::waitFor_(pid_t pid, HUTSignals::Child& child, HDGUIStatus& status, bool ownProcessGroup,
                      bool stopOnRequest, const HUTSignals::StopScope& stoppable) {
  // Short children end in a millisecond or two; long ones are polled less often.
  auto pause = std::chrono::milliseconds(1);
  const auto maxPause = std::chrono::milliseconds(50);
  while (true) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR) {
      // Someone else reaped the child (SIGCHLD ignored by the host); its result is lost.
      throw HEXDataException("Lost track of '" + cmdLine_ + "': " + errnoText(errno) + ".");
    }
    if (info.si_pid == pid) return reap_(pid, child);
    if (stopOnRequest && (status.isStopRequested() || stoppable.requested())) {
      stop_(pid, child, ownProcessGroup);
      status.clearStopRequest();
      status.setState(HDGUIStatus::STATE_USER_INTERRUPTED);
      throw HEXUserInterrupt("'" + cmdLine_ + "' was stopped at the user's request.");
    }
    std::this_thread::sleep_for(pause);
    if (pause < maxPause) pause *= 2;
    if (pause > maxPause) pause = maxPause;
  }
}

void HUTFork::stop_(pid_t pid, HUTSignals::Child& child, bool ownProcessGroup) const {
  const pid_t target = ownProcessGroup ? -pid : pid;
  ::kill(target, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace_;
  while (!hasEnded(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The child is not reaped yet, so the group id still names its group: whatever
  // of it is left (the child itself, or what it started) goes now.
  ::kill(target, SIGKILL);
  reap_(pid, child);
}

// The child has ended (it is a zombie now). It is reaped only once it is off the list:
// a program ending by a signal meanwhile still signals its group, and its pid must not
// be another process's by then.
int HUTFork::reap_(pid_t pid, HUTSignals::Child& child) {
  if (!child.forget()) {
    for (;;) ::pause();  // the process is ending on another thread
  }
  int waitStatus = 0;
  if (waitRetrying(pid, &waitStatus, 0) != pid) return 1;
  return resultOf(waitStatus);
}

bool HUTFork::isInPath(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return isExecutableFile_(name);
  const std::string path = searchPath_();
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find(':', start);
    const std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (isExecutableFile_((folder.empty() ? std::string(".") : folder) + "/" + name)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

bool HUTFork::isExecutableFile_(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

std::string HUTFork::searchPath_() {
  if (const char* path = HUTEnv::getEnv("PATH")) return path;
  // The same default the C library's exec functions fall back to.
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::vector<char> buf(size);
  ::confstr(_CS_PATH, buf.data(), size);
  return std::string(buf.data());
}
