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
#include <mutex>
#include <new>

namespace {

// A table entry goes FREE -> PENDING (its owner fills it, with the end signals held off
// on its thread) -> LIVE -> FREE again. The handler takes a LIVE entry by turning it
// CLAIMED, which its owner then never touches: the handler never reads an entry that
// is being changed, and the owner never reuses one the handler still works on.
enum SlotState : int { kFree = 0, kPending = 1, kLive = 2, kClaimed = 3 };

struct TemporarySlot {
  std::atomic<int> state{kFree};
  // Absolute, so that a change of the working folder does not matter. Its owner sets it
  // while the entry is PENDING and frees it only once it has turned the entry from LIVE to
  // FREE itself: the handler, which reads it only from an entry it claimed, never sees it go.
  char* path = nullptr;
};

struct ChildSlot {
  std::atomic<int> state{kFree};
  pid_t pid = 0;
  bool group = false;
  long graceMs = 0;
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "the handler needs lock-free atomics");

// A program has a child or two at a time.
ChildSlot s_children[64];

// The temporaries: usually a few, but a step that puts its files in place together (a
// thousand scoped IPs) holds every one of them until the end. The table grows by blocks
// that are never freed; the handler walks the blocks published so far.
constexpr std::size_t kBlockSlots = 1024;
constexpr std::size_t kMaxBlocks = 1024;
TemporarySlot s_firstBlock[kBlockSlots];
std::atomic<TemporarySlot*> s_blocks[kMaxBlocks];
std::atomic<std::size_t> s_blockCount{1};
std::atomic<std::size_t> s_nextTemporary{0};
std::mutex s_growing;

TemporarySlot* block(std::size_t i) { return i == 0 ? s_firstBlock : s_blocks[i].load(); }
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

// `path` made absolute, on the heap for a table entry; null when it cannot be.
char* absoluteCopy(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  std::string full = path;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return nullptr;
    full = std::string(cwd) + (cwd[std::strlen(cwd) - 1] == '/' ? "" : "/") + path;
  }
  char* out = new (std::nothrow) char[full.size() + 1];
  if (out) std::memcpy(out, full.c_str(), full.size() + 1);
  return out;
}

TemporarySlot& temporaryAt(int i) {
  return block(static_cast<std::size_t>(i) / kBlockSlots)[static_cast<std::size_t>(i) % kBlockSlots];
}

// A free entry of the temporaries' table, made PENDING; -1 when none can be had. The
// search starts where the last one ended, so that a step holding thousands of files
// finds one at once; a full table grows by a block.
int takeFreeTemporary() {
  for (;;) {
    const std::size_t blocks = s_blockCount.load();
    const std::size_t total = blocks * kBlockSlots;
    const std::size_t start = s_nextTemporary.load() % total;
    for (std::size_t n = 0; n < total; ++n) {
      const std::size_t i = (start + n) % total;
      TemporarySlot& slot = temporaryAt(static_cast<int>(i));
      int expected = kFree;
      if (!slot.state.compare_exchange_strong(expected, kPending)) continue;
      if (s_ending.load() != 0) {
        // As in takeFreeSlot: the handler may have passed this entry already.
        slot.state.store(kFree);
        waitForTheEnd();
      }
      s_nextTemporary.store(i + 1);
      return static_cast<int>(i);
    }
    const std::lock_guard<std::mutex> lock(s_growing);
    if (s_blockCount.load() != blocks) continue;  // another thread grew it meanwhile
    if (blocks == kMaxBlocks) return -1;
    TemporarySlot* fresh = new (std::nothrow) TemporarySlot[kBlockSlots];
    if (!fresh) return -1;
    s_blocks[blocks].store(fresh);
    s_blockCount.store(blocks + 1);
  }
}

// Gives up an entry this thread holds PENDING.
void releaseTemporary(int i) {
  TemporarySlot& slot = temporaryAt(i);
  delete[] slot.path;
  slot.path = nullptr;
  slot.state.store(kFree);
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
  const std::size_t blocks = s_blockCount.load();
  for (std::size_t b = 0; b < blocks; ++b) {
    TemporarySlot* slots = block(b);
    for (std::size_t i = 0; slots && i < kBlockSlots; ++i) {
      if (claim(slots[i]) && slots[i].path) ::unlink(slots[i].path);
    }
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
  char* absolute = absoluteCopy(path);
  int fd = -1;
  int err = 0;
  {
    HoldEndSignals hold;
    slot_ = absolute ? takeFreeTemporary() : -1;
    if (slot_ >= 0) {
      temporaryAt(slot_).path = absolute;
    } else {
      delete[] absolute;
    }
    try {
      fd = create();
      err = errno;
    } catch (...) {
      if (slot_ >= 0) releaseTemporary(slot_);
      slot_ = -1;
      throw;
    }
    if (slot_ >= 0 && fd >= 0) {
      temporaryAt(slot_).state.store(kLive);
    } else if (slot_ >= 0) {
      releaseTemporary(slot_);
      slot_ = -1;
    }
  }
  errno = err;
  return fd;
}

void HUTSignals::TemporaryFile::forget() {
  if (slot_ < 0) return;
  TemporarySlot& slot = temporaryAt(slot_);
  slot_ = -1;
  // Only this owner turns a LIVE entry FREE, so its path is still the one it gave. A
  // CLAIMED entry is the handler's now; it is left to it, path and all.
  char* path = slot.path;
  int expected = kLive;
  if (slot.state.compare_exchange_strong(expected, kFree)) delete[] path;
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
