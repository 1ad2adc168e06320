#include "waveviewer/HDSWaWfvInput.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kChunk = 1 << 20;
}

HDSWaWfvInput::HDSWaWfvInput(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return;
  struct stat st {};
  if (::fstat(::fileno(file_), &st) == 0 && st.st_size > 0) fileSize_ = static_cast<std::uint64_t>(st.st_size);
  // A small file gets a small buffer; a large one is read a chunk at a time.
  capacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, std::max<std::uint64_t>(fileSize_ + 1, 4096)));
  buffer_.reset(new char[capacity_]);
  data_ = buffer_.get();
}

HDSWaWfvInput::HDSWaWfvInput(const char* data, std::uint64_t size)
    : data_(data), fileSize_(size), end_(static_cast<std::size_t>(size)) {}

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
  while (end_ < n) {
    const std::size_t got = std::fread(buffer_.get() + end_, 1, capacity_ - end_, file_);
    if (got == 0) break;
    end_ += got;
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
