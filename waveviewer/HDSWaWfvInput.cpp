#include "waveviewer/HDSWaWfvInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t kChunk = 1 << 20;

std::int64_t mtimeOf(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
}  // namespace

HDSWaWfvInput::HDSWaWfvInput(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return;
  struct stat st {};
  if (::fstat(::fileno(file_), &st) == 0) {
    openedSize_ = static_cast<std::int64_t>(st.st_size);
    openedMtimeNs_ = mtimeOf(st);
    if (st.st_size > 0) fileSize_ = static_cast<std::uint64_t>(st.st_size);
  }
  // A small file gets a small buffer; a large one is read a chunk at a time.
  capacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, std::max<std::uint64_t>(fileSize_ + 1, 4096)));
  buffer_.reset(new char[capacity_]);
  data_ = buffer_.get();
  if (fileSize_ == 0) readWhole_();
}

// A file that reports no size (made up as it is read, on a special file system) is
// read whole at once: only then is its size known, and with it the bound on every
// size the file claims.
void HDSWaWfvInput::readWhole_() {
  for (;;) {
    if (end_ == capacity_) {
      std::unique_ptr<char[]> bigger(new char[2 * capacity_]);
      std::memcpy(bigger.get(), buffer_.get(), end_);
      buffer_ = std::move(bigger);
      capacity_ *= 2;
    }
    const std::size_t got = std::fread(buffer_.get() + end_, 1, capacity_ - end_, file_);
    if (got == 0) break;
    end_ += got;
  }
  data_ = buffer_.get();
  fileSize_ = end_;
  fromFile_ = end_;
  openedSize_ = -1;  // read at once, and its size and times tell nothing: never seen as changed
}

HDSWaWfvInput::HDSWaWfvInput(const char* data, std::uint64_t size)
    : data_(data), fileSize_(size), end_(static_cast<std::size_t>(size)) {}

bool HDSWaWfvInput::hasChanged(bool& shorter) const {
  shorter = false;
  if (!file_ || openedSize_ < 0) return false;
  struct stat st {};
  if (::fstat(::fileno(file_), &st) != 0) return true;
  shorter = static_cast<std::int64_t>(st.st_size) < openedSize_;
  return static_cast<std::int64_t>(st.st_size) != openedSize_ || mtimeOf(st) != openedMtimeNs_;
}

HDSWaWfvInput::~HDSWaWfvInput() {
  if (file_) std::fclose(file_);
}

bool HDSWaWfvInput::fill_(std::size_t n) {
  if (avail_() >= n) return true;
  if (!file_) return false;
  // Move what is left to the front, grow when one item is larger than the buffer, and top up.
  std::memmove(buffer_.get(), buffer_.get() + pos_, avail_());
  end_ -= pos_;
  pos_ = 0;
  if (capacity_ < n) {
    const std::size_t grown = std::max(n, 2 * capacity_);
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    data_ = buffer_.get();
    capacity_ = grown;
  }
  // Only the bytes the file had when it was opened: a file that grows meanwhile (still
  // being written) would take the reading past fileSize_, and remaining() with it.
  while (end_ < n && fromFile_ < fileSize_) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - end_, fileSize_ - fromFile_));
    const std::size_t got = std::fread(buffer_.get() + end_, 1, want, file_);
    if (got == 0) break;
    end_ += got;
    fromFile_ += got;
  }
  return end_ >= n;
}

bool HDSWaWfvInput::readLine(std::string_view& line) {
  std::size_t scanned = 0;
  for (;;) {
    const char* start = data_ + pos_;
    if (const void* nl = std::memchr(start + scanned, '\n', avail_() - scanned)) {
      const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
      line = std::string_view(start, len);
      pos_ += len + 1;
      consumed_ += len + 1;
      ++lines_;
      return true;
    }
    scanned = avail_();
    if (!fill_(scanned + 1)) {
      if (avail_() == 0) return false;
      line = std::string_view(data_ + pos_, avail_());  // the last line has no line end
      consumed_ += avail_();
      pos_ = end_;
      ++lines_;
      return true;
    }
  }
}

const char* HDSWaWfvInput::dropRest_() {
  consumed_ += avail_();
  pos_ = end_;
  return nullptr;
}

std::string_view HDSWaWfvInput::peekAt(std::uint64_t offset, std::size_t max) {
  if (offset >= fileSize_) return {};
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(max, fileSize_ - offset));
  // Over memory, or a file read whole: the bytes are all there.
  if (!file_ || openedSize_ < 0) return std::string_view(data_ + offset, n);
  if (peekSize_ < n) {
    peek_.reset(new char[n]);
    peekSize_ = n;
  }
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(::fileno(file_), peek_.get() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return std::string_view(peek_.get(), got);
}
