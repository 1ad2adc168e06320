/*
 * Disk scratch space used in a fixed order: create() opens an unnamed file in a folder (or a named
 * one that is unlinked at once), append() gathers bytes in a buffer of about a megabyte and writes
 * them out whenever it fills, and map() writes what is left, frees the buffer and maps the whole
 * file read-only. The reader then takes data() and calls release() on ranges it has passed. Any
 * failure closes the descriptor, so every later call fails at its descriptor check.
 */
#include "platform/ut/HUTScratchFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {
// Once the buffer holds this many bytes, append() writes it out.
constexpr std::size_t kBuffer = std::size_t(1) << 20;
}  // namespace

HUTScratchFile::~HUTScratchFile() {
  if (mapped_ > 0) ::munmap(const_cast<char*>(data_), mapped_);
  if (fd_ >= 0) ::close(fd_);
}

// An err of zero adds no system message to the error text.
bool HUTScratchFile::fail_(const std::string& what, int err) {
  error_ = what + (err ? std::string(": ") + std::strerror(err) : std::string());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return false;
}

bool HUTScratchFile::create(const std::string& folder) {
  folder_ = folder.empty() ? "." : folder;
  // Unnamed from the start where the file system allows it; else named, and the name
  // removed at once.
  fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // mkostemp replaces the trailing XXXXXX in place, so it needs a writable copy that ends in a
    // terminator.
    std::string name = folder_ + "/.scratch-XXXXXX";
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    fd_ = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd_ < 0) return fail_("cannot make a scratch file in '" + folder_ + "'", errno);
    ::unlink(path.data());
  }
  buffer_.reserve(kBuffer);
  return true;
}

bool HUTScratchFile::append(const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  buffer_.append(static_cast<const char*>(data), size);
  size_ += size;
  // A single append larger than kBuffer is first buffered whole and then written by one flush.
  return buffer_.size() < kBuffer || flush_();
}

bool HUTScratchFile::flush_() {
  const char* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns zero bytes is reported as ENOSPC so that the loop cannot spin.
    if (n <= 0) return fail_("cannot write a scratch file in '" + folder_ + "'", n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool HUTScratchFile::map() {
  if (fd_ < 0 || !flush_()) return false;
  // Swapping with an empty string gives back the buffer's memory, which clear() alone would keep.
  std::string().swap(buffer_);
  // For an empty file, mapped_ stays zero, so the destructor unmaps nothing and release() does
  // nothing.
  if (size_ == 0) {
    data_ = "";
    return true;
  }
  void* p = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (p == MAP_FAILED) return fail_("cannot map a scratch file in '" + folder_ + "'", errno);
  data_ = static_cast<const char*>(p);
  mapped_ = static_cast<std::size_t>(size_);
  return true;
}

void HUTScratchFile::release(std::uint64_t from, std::uint64_t to) const {
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, from 100 and to 10000 give first 4096 and last 8192, so only the page
  // [4096, 8192) is given back. Partly covered pages at either end are kept, and `to` is clamped
  // to the mapped length.
  const std::uint64_t first = (from + page - 1) / page * page;
  const std::uint64_t last = std::min<std::uint64_t>(to, mapped_) / page * page;
  if (first >= last) return;
  ::madvise(const_cast<char*>(data_) + first, static_cast<std::size_t>(last - first), MADV_DONTNEED);
}
