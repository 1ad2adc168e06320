#include "platform/ut/HUTSignals.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// A table entry goes FREE -> PENDING (its owner fills it, with the end signals held off
// on its thread) -> LIVE -> FREE again. The handler takes a LIVE entry by turning it
// CLAIMED, which its owner then never touches: the handler never reads an entry that
// is being changed, and the owner never reuses one the handler still works on.
enum SlotState : int { kFree = 0, kPending = 1, kLive = 2, kClaimed = 3 };

struct TemporarySlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};  // absolute, so that a change of the working folder does not matter
};

struct ChildSlot {
  std::atomic<int> state{kFree};
  pid_t pid = 0;
  bool group = false;
  long graceMs = 0;
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "the handler needs lock-free atomics");

// A program has a few files open for writing and a child or two at a time.
TemporarySlot s_temporaries[256];
ChildSlot s_children[64];
// Set by the first end signal; from then on nothing new is listed.
std::atomic<int> s_ending{0};

std::atomic<unsigned> s_stopRequests{0};
std::atomic<int> s_stopScopes{0};

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t endSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndSignals) sigaddset(&set, s);
  return set;
}

class HoldEndSignals {
public:
  HoldEndSignals() {
    const sigset_t ends = endSignals();
    ::pthread_sigmask(SIG_BLOCK, &ends, &old_);
  }
  ~HoldEndSignals() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  HoldEndSignals(const HoldEndSignals&) = delete;
  HoldEndSignals& operator=(const HoldEndSignals&) = delete;

private:
  sigset_t old_;
};

void nap() {
  struct timespec ts {0, 10 * 1000 * 1000};
  ::nanosleep(&ts, nullptr);
}

long nowMs() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The process is ending on another thread, which has the end signals and will not let
// this one go on: it waits for the end without touching anything the handler works on.
[[noreturn]] void waitForTheEnd() {
  for (;;) ::pause();
}

template <typename Slot, std::size_t N>
int takeFreeSlot(Slot (&slots)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kPending)) {
      if (s_ending.load() == 0) return static_cast<int>(i);
      // The handler may have looked at this entry already: a file or child made now
      // would be missed. This thread holds the end signals off and stays here.
      slots[i].state.store(kFree);
      waitForTheEnd();
    }
  }
  return -1;
}

// An entry's owner is on another thread for as long as it is PENDING (the owner's own
// thread cannot run the handler then); it is waited for, within a bound.
template <typename Slot>
bool claim(Slot& slot) {
  for (int i = 0; i < 200 && slot.state.load() == kPending; ++i) nap();
  int expected = kLive;
  return slot.state.compare_exchange_strong(expected, kClaimed);
}

bool absolutePath(const std::string& path, char (&out)[PATH_MAX]) {
  std::size_t at = 0;
  if (path.empty() || path[0] != '/') {
    if (!::getcwd(out, sizeof out)) return false;
    at = std::strlen(out);
    if (at + 1 >= sizeof out) return false;
    if (out[at - 1] != '/') out[at++] = '/';
  }
  if (at + path.size() + 1 > sizeof out || path.find('\0') != std::string::npos) return false;
  std::memcpy(out + at, path.data(), path.size());
  out[at + path.size()] = '\0';
  return true;
}

bool hasEnded(pid_t pid) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  // Failing means it is no child of ours any more: gone as far as this process can tell.
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

pid_t targetOf(const ChildSlot& c) { return c.group ? -c.pid : c.pid; }

// SIGTERM to every listed child, the longest of their grace periods for them to end,
// then SIGKILL for whatever is left of their groups. The children are not reaped, so
// that their pids (and group ids) stay theirs until the process has ended.
void stopChildren() {
  bool claimed[sizeof s_children / sizeof s_children[0]] = {};
  long grace = 0;
  for (std::size_t i = 0; i < sizeof s_children / sizeof s_children[0]; ++i) {
    if (!claim(s_children[i])) continue;
    claimed[i] = true;
    ::kill(targetOf(s_children[i]), SIGTERM);
    if (s_children[i].graceMs > grace) grace = s_children[i].graceMs;
  }
  const long deadline = nowMs() + grace;
  for (std::size_t i = 0; i < sizeof s_children / sizeof s_children[0]; ++i) {
    while (claimed[i] && !hasEnded(s_children[i].pid) && nowMs() < deadline) nap();
  }
  for (std::size_t i = 0; i < sizeof s_children / sizeof s_children[0]; ++i) {
    if (claimed[i]) ::kill(targetOf(s_children[i]), SIGKILL);
  }
}

void removeTemporaries() {
  for (TemporarySlot& t : s_temporaries) {
    if (claim(t)) ::unlink(t.path);
  }
}

void onEndSignal(int signal) { HUTSignals::endProcess(signal); }

void installHandlers(bool onlyWhereDefault) {
  const sigset_t ends = endSignals();
  for (int s : kEndSignals) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    const bool hostHandler = (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL;
    if (onlyWhereDefault && hostHandler) continue;
    struct sigaction act {};
    act.sa_handler = onEndSignal;
    act.sa_mask = ends;
    act.sa_flags = 0;
    ::sigaction(s, &act, nullptr);
  }
}

}  // namespace

void HUTSignals::install() { installHandlers(false); }

void HUTSignals::installWhereDefault() { installHandlers(true); }

void HUTSignals::endProcess(int signal) noexcept {
  const int savedErrno = errno;
  const sigset_t ends = endSignals();
  ::pthread_sigmask(SIG_BLOCK, &ends, nullptr);
  if (s_ending.exchange(1) != 0) waitForTheEnd();
  stopChildren();
  removeTemporaries();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(signal, &dfl, nullptr);
  // Raised while held off, then let through: the default action ends the process here.
  ::raise(signal);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  errno = savedErrno;
  ::_exit(128 + signal);
}

int HUTSignals::TemporaryFile::create(const std::string& path, const std::function<int()>& create) {
  forget();
  int fd = -1;
  int err = 0;
  {
    HoldEndSignals hold;
    slot_ = takeFreeSlot(s_temporaries);
    if (slot_ >= 0 && !absolutePath(path, s_temporaries[slot_].path)) {
      s_temporaries[slot_].state.store(kFree);
      slot_ = -1;
    }
    try {
      fd = create();
      err = errno;
    } catch (...) {
      if (slot_ >= 0) s_temporaries[slot_].state.store(kFree);
      slot_ = -1;
      throw;
    }
    if (slot_ >= 0) {
      s_temporaries[slot_].state.store(fd >= 0 ? kLive : kFree);
      if (fd < 0) slot_ = -1;
    }
  }
  errno = err;
  return fd;
}

void HUTSignals::TemporaryFile::forget() {
  if (slot_ < 0) return;
  // A CLAIMED entry is the handler's now; it is left to it.
  int expected = kLive;
  s_temporaries[slot_].state.compare_exchange_strong(expected, kFree);
  slot_ = -1;
}

pid_t HUTSignals::Child::start(bool group, std::chrono::milliseconds grace, const std::function<pid_t()>& start) {
  forget();
  HoldEndSignals hold;
  slot_ = takeFreeSlot(s_children);
  pid_t pid = -1;
  try {
    pid = start();
  } catch (...) {
    if (slot_ >= 0) s_children[slot_].state.store(kFree);
    slot_ = -1;
    throw;
  }
  if (slot_ >= 0) {
    ChildSlot& c = s_children[slot_];
    c.pid = pid;
    c.group = group;
    c.graceMs = static_cast<long>(grace.count());
    c.state.store(kLive);
  }
  return pid;
}

bool HUTSignals::Child::forget() {
  if (slot_ < 0) return true;
  int expected = kLive;
  const bool released = s_children[slot_].state.compare_exchange_strong(expected, kFree);
  slot_ = -1;
  return released;
}

bool HUTSignals::requestStop() noexcept {
  if (s_stopScopes.load() <= 0) return false;
  s_stopRequests.fetch_add(1);
  return true;
}

// The count of requests is read after the scope is counted, so that a request made
// from then on is seen, and one made before is not.
HUTSignals::StopScope::StopScope() : seen_((++s_stopScopes, s_stopRequests.load())) {}

HUTSignals::StopScope::~StopScope() { --s_stopScopes; }

bool HUTSignals::StopScope::requested() const { return s_stopRequests.load() != seen_; }
