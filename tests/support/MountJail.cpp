/*
 * Runs a check function in a forked child inside a new mount namespace, optionally with every
 * mount outside a sandbox folder remounted read-only, and hands the child's report back. The child
 * builds the namespace in enter and proves the jail by probing that '/' and HOME refuse a new file
 * while the sandbox accepts one. It then runs the check and reports through a pipe under one
 * leading letter: 'S' when setup failed, 'R' before the check's result. The parent reads to end of
 * file, reaps the child and turns the reply into a MountJailOutcome.
 */
#include "tests/support/MountJail.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Mount points as /proc/self/mounts spells them: blanks and the like as octal escapes.
std::string unescapeMountPath(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A backslash followed by three octal digits, for example "\040", becomes strtol("040", 8) =
    // 32, a blank; anything else is copied as it stands.
    if (raw[i] == '\\' && i + 3 < raw.size()) {
      const std::string oct = raw.substr(i + 1, 3);
      if (oct.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::strtol(oct.c_str(), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += raw[i];
  }
  return out;
}

std::vector<std::string> mountPoints() {
  std::vector<std::string> out;
  std::ifstream in("/proc/self/mounts");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device;
    std::string point;
    // The mount point is the second blank-separated field of each line; lines with fewer fields
    // are skipped.
    if (fields >> device >> point) out.push_back(unescapeMountPath(point));
  }
  return out;
}

bool isAtOrBelow(const std::string& path, const std::string& folder) {
  // The '/' test keeps "/tmp/ab" from counting as below "/tmp/a".
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// True when a file can be created in `folder`; the probe is removed again.
bool writable(const std::string& folder) {
  // The pid in the name keeps parallel processes apart, and O_EXCL makes a leftover probe of the
  // same name count as not writable.
  const std::string probe = folder + (folder == "/" ? "" : "/") + ".mount-jail-probe-" + std::to_string(::getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// In the child: makes the namespace (and the jail); an empty result means it is ready.
std::string enter(const std::string& sandbox, bool readOnlyOutside) {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("cannot make a mount namespace: ") + std::strerror(errno);
  // Private propagation keeps the remounts below from reaching the parent's namespace.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make the mounts private: ") + std::strerror(errno);
  }
  if (!readOnlyOutside) return std::string();
  // Binding the sandbox onto itself makes it its own mount point, which the loop skips, so it
  // stays writable when its parent mount turns read-only.
  if (::mount(sandbox.c_str(), sandbox.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return std::string("cannot bind the sandbox: ") + std::strerror(errno);
  }
  // The result of each remount is not looked at here; the probes that follow decide whether the
  // jail holds.
  for (const std::string& point : mountPoints()) {
    if (isAtOrBelow(point, sandbox)) continue;
    ::mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
  }
  std::vector<std::string> mustRefuse{"/"};
  if (const char* home = std::getenv("HOME")) {
    if (*home && !isAtOrBelow(home, sandbox)) mustRefuse.push_back(home);
  }
  for (const std::string& folder : mustRefuse) {
    if (writable(folder)) return "the jail left '" + folder + "' writable";
  }
  if (!writable(sandbox)) return "the jail left the sandbox read-only";
  return std::string();
}

void writeAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write error or a zero-byte write ends the loop without a report; EINTR is retried.
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

MountJailOutcome runInMountNamespace(const std::string& sandbox, bool readOnlyOutside,
                                     const std::function<std::string()>& check) {
  MountJailOutcome outcome;
  int fds[2];
  if (::pipe(fds) != 0) {
    outcome.detail = "cannot make a pipe";
    return outcome;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    outcome.detail = "cannot fork";
    return outcome;
  }
  // _exit in the child skips exit handlers and stdio flushing it inherited from the parent.
  if (pid == 0) {
    ::close(fds[0]);
    const std::string why = enter(sandbox, readOnlyOutside);
    if (!why.empty()) {
      writeAll(fds[1], "S" + why);
      ::_exit(0);
    }
    std::string result;
    try {
      result = check();
    } catch (const std::exception& e) {
      result = std::string("exception: ") + e.what();
    } catch (...) {
      result = "unknown exception";
    }
    writeAll(fds[1], "R" + result);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string reply;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // EOF comes once the child exits, because the parent has closed its own write end.
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // With no reply at all, ran is set to true and the detail gives the raw wait status.
  if (reply.empty()) {
    outcome.ran = true;
    outcome.detail = "the child ended without a report (status " + std::to_string(status) + ")";
  } else {
    // ran is true only for an 'R' reply, and the detail is the text after the letter.
    outcome.ran = reply[0] == 'R';
    outcome.detail = reply.substr(1);
  }
  return outcome;
}
