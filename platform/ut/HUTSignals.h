// How one of our programs ends when it is told to (INT, TERM, HUP, QUIT): every child
// process a launch is waiting for is stopped with its process group (SIGTERM, then
// SIGKILL after the launch's grace period), every temporary file the atomic writer has
// open is removed, and the process ends by that same signal, so that its parent sees
// how it ended. The atomic writer and the launcher keep two tables current as they go
// (the temporaries, which grow with the files held at once; the children); the handler
// only reads them, unlinks and kills. A library user that never calls install() keeps its own signal handling; the
// tables then cost a few atomic operations per file and per launch.
//
// It is also where an interactive program's Ctrl-C handler asks the task running at
// that moment (a launch waiting for its child, a conversion) to stop: requestStop().
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

class HUTSignals {
public:
  // Installs the handler for INT, TERM, HUP and QUIT. Called once, at the start of a
  // program's main, before it starts a thread. A signal that is ignored when the
  // program starts (nohup, a background job of a script) stays ignored.
  static void install();
  // The same for a library loaded into a host program (a Tcl package in a tclsh):
  // only the signals the host left to their default action, which ends the process
  // anyway, are taken; a host's own handler and an ignored signal stay as they are.
  static void installWhereDefault();

  // What the handler does, also for a program's own handler of one of those signals:
  // stops the listed children, removes the listed temporaries, then ends the process
  // by `signal` with its default action. Makes only async-signal-safe calls. A second
  // caller, on another thread, waits for the first to end the process.
  [[noreturn]] static void endProcess(int signal) noexcept;

  // One temporary file, listed for the handler from just before it is created until it
  // has been renamed into place or removed.
  class TemporaryFile {
  public:
    TemporaryFile() = default;
    ~TemporaryFile() { forget(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // The listing goes with the file, to whoever renames or removes it in the end.
    TemporaryFile(TemporaryFile&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    TemporaryFile& operator=(TemporaryFile&& other) noexcept {
      if (this != &other) {
        forget();
        slot_ = other.slot_;
        other.slot_ = -1;
      }
      return *this;
    }

    // Lists `path` and runs `create`, which creates the file and returns its descriptor
    // (or -1, with errno set, when it did not). This thread holds the end signals off
    // meanwhile, so that none falls between creating the file and listing it. The file
    // is created unlisted only when the table cannot grow (a million files at once, or
    // no memory).
    int create(const std::string& path, const std::function<int()>& create);
    // The file is gone: renamed into place, or removed.
    void forget();

  private:
    int slot_ = -1;
  };

  // One child process a launch waits for, listed from just before it starts until it
  // has ended and is about to be reaped.
  class Child {
  public:
    Child() = default;
    ~Child() { forget(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Runs `start`, which starts the child and returns its pid (or throws), and lists it:
    // with `group`, the child leads a process group of its own and the whole group is
    // signalled. `grace` is how long it has between SIGTERM and SIGKILL.
    pid_t start(bool group, std::chrono::milliseconds grace, const std::function<pid_t()>& start);
    // The child has ended and is about to be reaped. False when the process is ending
    // and its handler stops the child: it must then not be reaped, since its pid could
    // be taken by another process while the handler still signals it.
    bool forget();

  private:
    int slot_ = -1;
  };

  // For an interactive program's SIGINT handler: asks every task that is running right
  // now (each holds a StopScope) to stop. Safe in a signal handler: lock-free atomics
  // only. Returns whether a task was running, so that the handler knows whether the key
  // press was meant for it (otherwise the request is dropped; no later task sees it).
  static bool requestStop() noexcept;

  // A task that requestStop() may stop while the scope lives: a launch waiting for its
  // child, a conversion.
  class StopScope {
  public:
    StopScope();
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;
    // True once requestStop() was called while this scope lived.
    bool requested() const;

  private:
    unsigned seen_;
  };
};
