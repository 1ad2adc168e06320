#include "waveviewer/HDSWaWfvInput.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kChunk = 1 << 20;
}

HDSWaWfvInput::HDSWaWfvInput(const std::string& path) : buffer_(kChunk) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return;
  struct stat st {};
  if (::fstat(::fileno(file_), &st) == 0 && st.st_size > 0) fileSize_ = static_cast<std::uint64_t>(st.st_size);
}

HDSWaWfvInput::~HDSWaWfvInput() {
  if (file_) std::fclose(file_);
}

bool HDSWaWfvInput::fill_(std::size_t n) {
  if (avail_() >= n) return true;
  if (!file_) return false;
  // Move what is left to the front, grow when one item is larger than the buffer, and top up.
  std::memmove(buffer_.data(), buffer_.data() + pos_, avail_());
  end_ -= pos_;
  pos_ = 0;
  if (buffer_.size() < n) buffer_.resize(std::max(n, 2 * buffer_.size()));
  while (end_ < n) {
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (got == 0) break;
    end_ += got;
  }
  return end_ >= n;
}

bool HDSWaWfvInput::readLine(std::string_view& line) {
  std::size_t scanned = 0;
  for (;;) {
    const char* start = buffer_.data() + pos_;
    if (const void* nl = std::memchr(start + scanned, '\n', avail_() - scanned)) {
      const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
      line = std::string_view(start, len);
      pos_ += len + 1;
      consumed_ += len + 1;
      return true;
    }
    scanned = avail_();
    if (!fill_(scanned + 1)) {
      if (avail_() == 0) return false;
      line = std::string_view(buffer_.data() + pos_, avail_());  // the last line has no line end
      consumed_ += avail_();
      pos_ = end_;
      return true;
    }
  }
}

const char* HDSWaWfvInput::dropRest_() {
  consumed_ += avail_();
  pos_ = end_;
  return nullptr;
}
