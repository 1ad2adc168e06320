/*
 * Drives child processes for tests through system calls and /proc. Process lookups scan /proc for
 * numeric entries and read each one's stat line. startProgram and TracedChild share ChildSetup,
 * which builds argv and the environment before fork. The TracedChild constructor stops the child
 * at its exec, runUntil advances it from one held system-call entry to the next, and signalAndWait
 * detaches every thread before waiting. stoppedAt_, threads_, ended_ and status_ carry that state
 * from call to call.
 */
#include "tests/support/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/TempDir.h"

extern char** environ;

// Polls every 5 ms; once the deadline has passed, done is asked once more, so a condition that
// came true during the last sleep still counts.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool returnsWithoutBlocking(const std::string& fifo, const std::function<void()>& read,
                            std::chrono::milliseconds bound) {
  std::atomic<bool> done{false};
  std::thread reader([&] {
    read();
    done = true;
  });
  // The reader thread captures done and read by reference, so it must be joined before returning,
  // even when it overran bound.
  const bool returned = waitUntil([&] { return done.load(); }, bound);
  // After a timely return this loop ends at once; otherwise it keeps poking the pipe every 5 ms
  // until read has returned.
  while (!done) {
    // Fails (ENXIO) until the reader has the pipe open; then its open or read ends.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reader.join();
  return returned;
}

namespace {

// The fields of /proc/PID/stat after the command name: state, ppid, pgrp, ...
std::vector<std::string> statFields(const std::string& pid) {
  const std::string stat = readFileText("/proc/" + pid + "/stat");
  // rfind takes the last ')', so a command name that holds ')' or blanks cannot shift the fields;
  // they start two characters later, after ") ".
  const std::size_t paren = stat.rfind(')');
  std::vector<std::string> fields;
  if (paren == std::string::npos) return fields;
  std::size_t at = paren + 2;
  // Only the first four fields are kept (state, parent pid, process group, session): "123 (sh) S 1
  // 123 123 ..." yields {"S", "1", "123", "123"}.
  while (at < stat.size() && fields.size() < 4) {
    const std::size_t blank = stat.find(' ', at);
    fields.push_back(stat.substr(at, blank - at));
    if (blank == std::string::npos) break;
    at = blank + 1;
  }
  return fields;
}

// Every running process for which `match` holds on its stat fields.
std::vector<pid_t> processesWhere(const std::function<bool(const std::vector<std::string>&)>& match) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  while (dirent* e = proc ? ::readdir(proc) : nullptr) {
    const std::string name = e->d_name;
    // Only all-digit entries of /proc are processes; "self", "sys" and the like are skipped.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<std::string> f = statFields(name);
    // Zombies (Z) and dead processes (X) are left out, and a process that vanished before its stat
    // was read gives no fields and is skipped.
    if (f.size() >= 3 && f[0] != "Z" && f[0] != "X" && match(f)) out.push_back(std::atoi(name.c_str()));
  }
  if (proc) ::closedir(proc);
  return out;
}

}  // namespace

std::vector<pid_t> runningProcessesOfGroup(pid_t pgid) {
  const std::string g = std::to_string(pgid);
  // Field 2 of the stat fields is the process group.
  return processesWhere([&](const std::vector<std::string>& f) { return f[2] == g; });
}

std::vector<pid_t> childrenOf(pid_t parent) {
  const std::string p = std::to_string(parent);
  // Field 1 is the parent pid.
  return processesWhere([&](const std::vector<std::string>& f) { return f[1] == p; });
}

std::string descriptorPath(pid_t pid, int fd) {
  char buf[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  // readlink adds no terminating NUL, so the string is built from the returned length; an error
  // gives "".
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string describeWaitStatus(int status) {
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by signal ") + std::to_string(WTERMSIG(status));
  // A status that is neither an exit nor a signal death, such as a stop, is shown as the raw
  // number.
  return "wait status " + std::to_string(status);
}

namespace {

// Everything a child needs, made before the fork: after it, only system calls.
struct ChildSetup {
  ChildSetup(const std::vector<std::string>& argv, const std::string& outputFile, const std::vector<std::string>& env)
      : args(argv), vars(env), out(outputFile) {
    // argp and envp point into strings that args and vars own, so those vectors must not change
    // size afterwards, or the pointers would no longer be valid.
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& v : vars) envp.push_back(v.data());
    // An inherited variable is kept unless a given entry has the same "NAME=" prefix: env
    // {"LANG=C"} drops the inherited LANG, and the given entries come first in envp.
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const bool replaced = std::any_of(vars.begin(), vars.end(), [&](const std::string& v) {
        return entry.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0;
      });
      if (!replaced) envp.push_back(*e);
    }
    envp.push_back(nullptr);
  }

  [[noreturn]] void exec(bool traced) {
    // A core limit of zero means a child killed by a signal leaves no core file behind.
    const struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Exit 126 means /dev/null or the output file could not be opened, and 127 means execve
    // failed; execve does no PATH search, so argv[0] must be a path.
    if (in < 0 || o < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(o, 2);
    // PTRACE_TRACEME before execve makes the kernel stop the child with SIGTRAP once the exec
    // succeeds, and the TracedChild constructor waits for that stop.
    if (traced) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }

  std::vector<std::string> args;
  std::vector<std::string> vars;
  std::string out;
  std::vector<char*> argp;
  std::vector<char*> envp;
};

}  // namespace

pid_t startProgram(const std::vector<std::string>& argv, const std::string& outputFile,
                   const std::vector<std::string>& env) {
  ChildSetup setup(argv, outputFile, env);
  // A fork failure returns -1 to the caller; the child branch never returns, because exec ends in
  // execve or _exit.
  const pid_t pid = ::fork();
  if (pid == 0) setup.exec(false);
  return pid;
}

int waitForExit(pid_t pid) {
  int status = 0;
  // Retries only on EINTR; any other waitpid error returns -1.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

TracedChild::TracedChild(const std::vector<std::string>& argv, const std::string& outputFile,
                         const std::vector<std::string>& env) {
  ChildSetup setup(argv, outputFile, env);
  pid_ = ::fork();
  if (pid_ == 0) setup.exec(true);
  // A failed fork leaves pid_ at -1 and stoppedAt_ at -1, so runUntil returns false and the
  // destructor does nothing.
  if (pid_ < 0) return;
  int st = 0;
  // The child stops at its exec; from then on every system call of every thread stops it.
  if (::waitpid(pid_, &st, __WALL) != pid_ || !WIFSTOPPED(st)) {
    // The child ended, or waitpid failed, before the exec stop; the status is kept and nothing is
    // traced.
    ended_ = true;
    status_ = st;
    return;
  }
  ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL));
  // TRACESYSGOOD marks syscall stops as SIGTRAP|0x80, TRACECLONE attaches each new thread
  // automatically, and EXITKILL kills the child if the tracer goes away; the main thread is the
  // first known thread and is held at its exec.
  threads_.push_back(pid_);
  stoppedAt_ = pid_;
}

TracedChild::~TracedChild() {
  if (pid_ <= 0 || ended_) return;
  ::kill(pid_, SIGKILL);
  int st = 0;
  // waitpid(-1, __WALL) collects every thread's stops and exits until the main thread's end is
  // seen, so the killed child is reaped before the object is gone.
  for (pid_t tid; (tid = ::waitpid(-1, &st, __WALL)) > 0;) {
    if (tid == pid_ && (WIFEXITED(st) || WIFSIGNALED(st))) break;
  }
}

bool TracedChild::runUntil(const std::function<bool(pid_t, long, const std::uint64_t*)>& wanted) {
  // A held thread is needed: after the child ended, or with no thread held, nothing is resumed.
  if (ended_ || stoppedAt_ < 0) return false;
  ::ptrace(PTRACE_SYSCALL, stoppedAt_, nullptr, nullptr);
  // Only the held thread is resumed here; threads that stopped meanwhile are collected by the
  // waitpid below.
  stoppedAt_ = -1;
  for (;;) {
    int st = 0;
    const pid_t tid = ::waitpid(-1, &st, __WALL);
    if (tid < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (WIFEXITED(st) || WIFSIGNALED(st)) {
      // A thread's exit only drops it from threads_; the loop ends only with the main thread's
      // end.
      threads_.erase(std::remove(threads_.begin(), threads_.end(), tid), threads_.end());
      if (tid == pid_) {
        ended_ = true;
        status_ = st;
        return false;
      }
      continue;
    }
    if (!WIFSTOPPED(st)) continue;
    // Threads attached through TRACECLONE are learned at their first stop seen here.
    if (std::find(threads_.begin(), threads_.end(), tid) == threads_.end()) threads_.push_back(tid);
    const int sig = WSTOPSIG(st);
    if (sig == (SIGTRAP | 0x80)) {
      struct __ptrace_syscall_info info {};
      // PTRACE_GET_SYSCALL_INFO returns the size it filled, so > 0 means the data is valid; only
      // entry stops are offered to wanted, and an exit stop is simply resumed.
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
          info.op == PTRACE_SYSCALL_INFO_ENTRY &&
          wanted(tid, static_cast<long>(info.entry.nr), reinterpret_cast<const std::uint64_t*>(info.entry.args))) {
        // The matching thread stays stopped before its call runs and is the one the next runUntil
        // or detachAll_ resumes.
        stoppedAt_ = tid;
        return true;
      }
      ::ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr);
    } else if (sig == SIGTRAP || (sig == SIGSTOP && (st >> 16) == 0 && newThread_(tid))) {
      // An event stop (a new thread, an exec) or a new thread's first stop: not a signal to pass on.
      ::ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr);
    } else {
      ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(sig)));
    }
  }
}

bool TracedChild::runUntilWriteTo(const std::string& part, const std::string& suffix) {
  return runUntil([&](pid_t tid, long nr, const std::uint64_t* args) {
    if (nr != SYS_write) return false;
    // args[0] is write's descriptor, and its path is read while the thread is held: part "out" and
    // suffix ".vcd" match "/tmp/x/out/a.vcd".
    const std::string path = descriptorPath(tid, static_cast<int>(args[0]));
    return path.find(part) != std::string::npos && path.size() >= suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

bool TracedChild::newThread_(pid_t tid) {
  // A thread's first SIGSTOP is the stop it gets on being attached as a new thread; later ones,
  // and any for the main thread, are real signals to deliver.
  const bool fresh = std::find(seenStopped_.begin(), seenStopped_.end(), tid) == seenStopped_.end();
  if (fresh) seenStopped_.push_back(tid);
  return fresh && tid != pid_;
}

// Every thread is brought to a stop and let go untraced. A thread that is running gets a
// SIGSTOP of its own, which is swallowed at its stop; signals met on the way are passed on.
void TracedChild::detachAll_() {
  std::vector<pid_t> running;
  std::vector<pid_t> detached;
  for (pid_t tid : threads_) {
    if (tid == stoppedAt_) continue;
    // tgkill fails for a thread that has already gone, and such a thread is not waited for.
    if (::syscall(SYS_tgkill, pid_, tid, SIGSTOP) == 0) running.push_back(tid);
  }
  // The held thread is already in a ptrace stop, so it can be detached straight away.
  if (stoppedAt_ >= 0) ::ptrace(PTRACE_DETACH, stoppedAt_, nullptr, nullptr);
  stoppedAt_ = -1;
  while (!running.empty()) {
    int st = 0;
    const pid_t tid = ::waitpid(-1, &st, __WALL);
    if (tid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const auto it = std::find(running.begin(), running.end(), tid);
    if (WIFEXITED(st) || WIFSIGNALED(st)) {
      if (it != running.end()) running.erase(it);
      if (tid == pid_) {
        ended_ = true;
        status_ = st;
        // Once the main thread has ended, there is no other thread left to wait for.
        running.clear();
      }
      continue;
    }
    if (!WIFSTOPPED(st)) continue;
    const int sig = WSTOPSIG(st);
    // A plain SIGSTOP stop (no event bits) is detached with signal 0, which swallows it.
    if (sig == SIGSTOP && (st >> 16) == 0) {
      ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
      detached.push_back(tid);
      if (it != running.end()) running.erase(it);
    } else if (sig == SIGTRAP && (st >> 16) == PTRACE_EVENT_CLONE) {
      // A thread started meanwhile: it stops once on its own, and is let go there.
      unsigned long fresh = 0;
      ::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &fresh);
      const auto t = static_cast<pid_t>(fresh);
      // A new thread's own SIGSTOP may be collected before its parent's clone event, so a thread
      // already detached is not added again.
      if (std::find(detached.begin(), detached.end(), t) == detached.end()) running.push_back(t);
      ::ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr);
    } else if (sig == (SIGTRAP | 0x80) || sig == SIGTRAP) {
      ::ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr);
    } else {
      ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(sig)));
    }
  }
  // Tracing is over for every thread, so the list is emptied.
  threads_.clear();
}

int TracedChild::signalAndWait(int signal) {
  if (ended_) return status_;
  // Sent while the child is held, so that it is pending before the held call goes on.
  ::kill(pid_, signal);
  // Once the threads are detached, the pending signal acts on the untraced process as its
  // disposition says.
  detachAll_();
  if (!ended_) {
    int st = 0;
    // Retries only on EINTR.
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
    status_ = st;
  }
  return status_;
}
