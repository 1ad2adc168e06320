// Child processes from a test's side: waiting for a condition within a generous
// bound, the processes of a process group, and a child held at a chosen system call
// (traced) so that it is provably in the middle of its work when it is signalled.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Polls `done` until it holds or `bound` has passed; its last answer.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(30));

// Runs `read` on a thread of its own: whether it returned within `bound`. One that
// blocks on the pipe `fifo` instead (opening it, or reading it) is let go by opening the
// pipe for writing and closing it, so that the test goes on and says what went wrong.
bool returnsWithoutBlocking(const std::string& fifo, const std::function<void()>& read,
                            std::chrono::milliseconds bound = std::chrono::seconds(10));

// The processes of process group `pgid` that still run (a zombie runs no more).
std::vector<pid_t> runningProcessesOfGroup(pid_t pgid);

// The pids of the running children of `parent`.
std::vector<pid_t> childrenOf(pid_t parent);

// The path an open descriptor of `pid` names ("" when it cannot be read).
std::string descriptorPath(pid_t pid, int fd);

// "exited with 1", "killed by signal 15": for a test's failure message.
std::string describeWaitStatus(int status);

// Starts `argv` (argv[0] a path) as a child with standard input from /dev/null, standard
// output and error into `outputFile`, the test's environment with `env` ("NAME=value")
// put in, and no core dumps; its pid.
pid_t startProgram(const std::vector<std::string>& argv, const std::string& outputFile,
                   const std::vector<std::string>& env = {});
// The wait status of a child once it has ended.
int waitForExit(pid_t pid);

// A program started as a traced child. It runs until it is about to make a system call
// that the test is waiting for, and stays there: whatever it did up to that call is
// on disk, and whatever comes after has not happened.
class TracedChild {
public:
  // Starts `argv` as startProgram does.
  explicit TracedChild(const std::vector<std::string>& argv, const std::string& outputFile,
                       const std::vector<std::string>& env = {});
  ~TracedChild();
  TracedChild(const TracedChild&) = delete;
  TracedChild& operator=(const TracedChild&) = delete;

  pid_t pid() const { return pid_; }

  // Lets the child run until one of its threads enters a system call for which `wanted`
  // (the thread, the call's number and its six arguments) is true. False when the child
  // ended first (exitStatus() then holds how).
  bool runUntil(const std::function<bool(pid_t tid, long nr, const std::uint64_t* args)>& wanted);
  // The first write(2) to a file whose path ends with `suffix` and holds `part`.
  bool runUntilWriteTo(const std::string& part, const std::string& suffix);

  // Sends `signal` to the process, lets it go on untraced and waits for its end; the
  // wait status.
  int signalAndWait(int signal);
  int exitStatus() const { return status_; }

private:
  bool newThread_(pid_t tid);
  void detachAll_();

  pid_t pid_ = -1;
  std::vector<pid_t> threads_;
  std::vector<pid_t> seenStopped_;
  pid_t stoppedAt_ = -1;  // the thread held at its call, or at its exec
  int status_ = -1;
  bool ended_ = false;
};
