#include "platform/ut/HUTMappedFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// The maps open at one time, as the bus-error handler finds them: lock-free, because
// the handler may run at any moment on any thread.
constexpr int kSlots = 64;
std::atomic<std::uintptr_t> gBegin[kSlots];
std::atomic<std::size_t> gLength[kSlots];
std::atomic<bool> gCut[kSlots];
std::atomic<bool> gUsed[kSlots];

struct sigaction gPrevious;
std::uintptr_t gPageSize = 4096;

// A read past the end of a shortened file: the rest of that map becomes zero pages of
// our own, so the read that faulted and every later one see zeros, and the map is
// marked cut. A fault anywhere else goes on as it would have without us.
void onBusError(int sig, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (int i = 0; i < kSlots; ++i) {
    const std::uintptr_t begin = gBegin[i].load(std::memory_order_acquire);
    const std::size_t length = gLength[i].load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address - begin >= length) continue;
    const std::uintptr_t page = address & ~(gPageSize - 1);
    // mmap is a plain system call here; nothing in it takes a lock a faulting thread could hold.
    void* zeros = ::mmap(reinterpret_cast<void*>(page), begin + length - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      gCut[i].store(true, std::memory_order_release);
      return;
    }
    break;
  }
  if ((gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_sigaction) {
    gPrevious.sa_sigaction(sig, info, context);
  } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(sig);
  } else {
    // Delivered again once this handler returns, it ends the process as it would have.
    ::signal(SIGBUS, SIG_DFL);
    ::raise(sig);
  }
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) gPageSize = static_cast<std::uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &gPrevious);
  });
}

int takeSlot() {
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (gUsed[i].compare_exchange_strong(expected, true)) return i;
  }
  return -1;
}

std::int64_t mtimeOf(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

HUTMappedFile::HUTMappedFile(std::string path) : path_(std::move(path)) {}

HUTMappedFile::~HUTMappedFile() {
  if (slot_ >= 0) {
    gBegin[slot_].store(0, std::memory_order_release);
    gLength[slot_].store(0, std::memory_order_release);
    gCut[slot_].store(false);
    gUsed[slot_].store(false);
  }
  if (mapped_ > 0) ::munmap(const_cast<char*>(data_), mapped_);
  if (fd_ >= 0) ::close(fd_);
}

bool HUTMappedFile::open() {
  auto fail = [this](const std::string& why) {
    error_ = "cannot map '" + path_ + "': " + why;
    return false;
  };
  // Without blocking: a name that turned into a pipe since it was checked must not hang the reader.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  mtimeNs_ = mtimeOf(st);
  size_ = static_cast<std::uint64_t>(st.st_size);
  if (size_ == 0) {
    data_ = "";
    return true;
  }
  if (size_ > SIZE_MAX) return fail("too large to map");
  installHandler();
  slot_ = takeSlot();
  if (slot_ < 0) return fail("too many files are mapped at once");
  void* p = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (p == MAP_FAILED) return fail(std::strerror(errno));
  data_ = static_cast<const char*>(p);
  mapped_ = static_cast<std::size_t>(size_);
  gCut[slot_].store(false);
  gLength[slot_].store(mapped_, std::memory_order_release);
  gBegin[slot_].store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_release);
  return true;
}

bool HUTMappedFile::wasCut() const { return slot_ >= 0 && gCut[slot_].load(std::memory_order_acquire); }

bool HUTMappedFile::hasChanged() const {
  if (wasCut()) return true;
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return true;
  return static_cast<std::uint64_t>(st.st_size) != size_ || mtimeOf(st) != mtimeNs_;
}

void HUTMappedFile::adviseSequential() const {
  if (mapped_ > 0) ::madvise(const_cast<char*>(data_), mapped_, MADV_SEQUENTIAL);
}

void HUTMappedFile::adviseScattered() const {
  if (mapped_ > 0) ::madvise(const_cast<char*>(data_), mapped_, MADV_NORMAL);
}

void HUTMappedFile::release(std::uint64_t from, std::uint64_t to) const {
  const std::uint64_t page = gPageSize;
  const std::uint64_t first = (from + page - 1) / page * page;
  const std::uint64_t last = std::min<std::uint64_t>(to, mapped_) / page * page;
  if (first >= last) return;
  ::madvise(const_cast<char*>(data_) + first, static_cast<std::size_t>(last - first), MADV_DONTNEED);
}
