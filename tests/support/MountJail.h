// Runs a check in a child process with a private mount namespace of its own, so
// that a test may mount things (a bind mount) without touching the machine, and
// so that a destructive call aimed at a folder outside the test's sandbox can do
// no harm: in the jail every mount but the sandbox is read-only. Needs the right
// to make a mount namespace (root); a test skips when the child reports that it
// could not be made.
#pragma once

#include <functional>
#include <string>

struct MountJailOutcome {
  bool ran = false;       // false: the namespace or the jail could not be made (`detail` says why)
  std::string detail;     // when ran: empty for a passed check, otherwise what failed
};

// `check` returns an empty string when all is well, else a description of what
// went wrong. With `readOnlyOutside`, every mount but `sandbox` is remounted
// read-only first, and the check runs only when "/" and $HOME then refuse a write.
MountJailOutcome runInMountNamespace(const std::string& sandbox, bool readOnlyOutside,
                                     const std::function<std::string()>& check);
