// The suite's child-process launcher: runs one command line in a given folder,
// blocks until it has ended and reports how it ended, and ends it (with every
// process it started) when the user stops the task. It also answers whether a
// program can be started by name, the way a shell would find it on the PATH.
//
// Typical use:
//   HUTFork fork;
//   fork.setLaunchDir(dir);
//   fork.setCmdLine(cmdLine, true);
//   int rc = fork.launch(true, status, true, true, true);  // may throw HEXUserInterrupt
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/ut/HUTSignals.h"

class HDGUIStatus;

class HUTFork {
public:
  HUTFork();

  // The folder the child starts in; empty (the default) is the caller's current
  // folder. A folder that does not exist makes launch() fail; it never runs the
  // command elsewhere.
  void setLaunchDir(const std::string& dir) { launchDir_ = dir; }
  const std::string& getLaunchDir() const { return launchDir_; }

  // With `viaShell` the line is run by "/bin/sh -c", so it may hold arguments,
  // quotes and redirections. Without, the line is the path of one program that
  // is started with no arguments and is never split or interpreted.
  void setCmdLine(const std::string& cmdLine, bool viaShell);
  const std::string& getCmdLine() const { return cmdLine_; }

  // How long a child that was asked to stop (SIGTERM) gets before it and its
  // process group are killed (SIGKILL), also when a signal ends the program. Five
  // seconds unless set.
  void setStopGracePeriod(std::chrono::milliseconds grace) { grace_ = grace; }

  // Starts the command line.
  //
  // `wait`: true blocks until the child has ended and returns 0 when it exited
  //   with status 0, its exit status otherwise, or 128 + the signal number when a
  //   signal ended it. False starts the command detached (it is not the caller's
  //   child afterwards, so it leaves no zombie) and returns 0 once it has started;
  //   `status`, `ownProcessGroup` and `stopOnRequest` then do not apply.
  // `status`: the task's status object. A stop asked for through it (or through
  //   HUTSignals::requestStop) while the child runs ends the child, sets the state
  //   to HDGUIStatus::STATE_USER_INTERRUPTED, clears the request and throws
  //   HEXUserInterrupt. A request already pending when launch() is called stops
  //   the task before anything is started.
  // `ownProcessGroup`: the child leads a process group of its own, so that a stop
  //   ends everything it started (SIGTERM to the group, SIGKILL to the group after
  //   the grace period or as soon as the child has gone) and a terminal's Ctrl-C
  //   reaches only the caller. Without it only the child itself is signalled.
  // `stopOnRequest`: whether stop requests are honoured; false waits regardless.
  // `inheritOutput`: the child writes to the caller's standard output and error;
  //   false sends both to /dev/null.
  //
  // The child always reads standard input from /dev/null (a child in a background
  // process group that read the terminal would be stopped by it), starts with the
  // default signal dispositions and an empty signal mask, and inherits no file
  // descriptor but 0, 1 and 2. Throws HEXDataException when the launch folder does
  // not exist or the child cannot be started.
  //
  // While it waits, the child is listed with HUTSignals: a program that installed
  // its handler and is ended by INT, TERM, HUP or QUIT stops the child (its group,
  // with the grace period below) before it ends.
  int launch(bool wait, HDGUIStatus& status, bool ownProcessGroup, bool stopOnRequest, bool inheritOutput);

  // True when `name` names an executable regular file: a name holding "/" is
  // taken as a path, any other name is looked up in each PATH folder in order
  // (an empty PATH entry is the current folder; an unset PATH means the
  // system's default search path).
  static bool isInPath(const std::string& name);

  // A child that runs inside this process: it gets the launch folder and the
  // command line and returns the exit status, or throws HEXUserInterrupt as a
  // child the user stopped (launch() then sets the status as for a stop).
  using InProcessChild = std::function<int(const std::string& dir, const std::string& cmdLine)>;
  // From then on every waited launch runs `child` in place of a process (an empty
  // function starts real processes again): for a program that drives the library
  // with a tool of its own in the same process, such as a fuzz target or a
  // benchmark that must not pay for a process per step. Not for the product.
  static void setInProcessChild(InProcessChild child);

private:
  pid_t spawn_(bool wait, bool ownProcessGroup, bool inheritOutput) const;
  int waitFor_(pid_t pid, HUTSignals::Child& child, HDGUIStatus& status, bool ownProcessGroup, bool stopOnRequest,
               const HUTSignals::StopScope& stoppable);
  void stop_(pid_t pid, HUTSignals::Child& child, bool ownProcessGroup) const;
  static int reap_(pid_t pid, HUTSignals::Child& child);

  static bool isExecutableFile_(const std::string& path);
  static std::string searchPath_();

  std::string launchDir_;
  std::string cmdLine_;
  bool viaShell_ = true;
  std::chrono::milliseconds grace_;
};
