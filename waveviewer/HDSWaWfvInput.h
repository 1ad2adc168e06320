// Buffered input over one .wfv file: whole lines for the text variant, fixed-size
// little-endian fields for the binary one. Reads in large chunks so that the file
// is never held whole in memory, and knows how many bytes are left, so that a size
// the file claims can be checked before anything is allocated for it. It reads the
// bytes the file had when it was opened, as a map of it would. The same
// input also runs over bytes already in memory (a mapped file), where the lines and
// fields it returns stay valid as long as those bytes do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <memory>

class HDSWaWfvInput {
public:
  // Opens `path` for binary reading; isOpen() tells whether that worked.
  explicit HDSWaWfvInput(const std::string& path);
  // Over the `size` bytes at `data`.
  HDSWaWfvInput(const char* data, std::uint64_t size);
  ~HDSWaWfvInput();
  HDSWaWfvInput(const HDSWaWfvInput&) = delete;
  HDSWaWfvInput& operator=(const HDSWaWfvInput&) = delete;

  bool isOpen() const { return data_ != nullptr; }
  // Whether the file is no longer what was opened: its size or modification time
  // differ (`shorter` tells whether it lost bytes). Always false over memory.
  bool hasChanged(bool& shorter) const;
  // Bytes not consumed yet.
  std::uint64_t remaining() const { return fileSize_ - consumed_; }
  std::uint64_t fileSize() const { return fileSize_; }
  // Byte offset of the next byte to be read.
  std::uint64_t offset() const { return consumed_; }
  // The 1-based number of the line readLine returned last (0 before the first).
  std::uint64_t lineNumber() const { return lines_; }
  bool atEnd() { return avail_() == 0 && !fill_(1); }
  // Over memory only: goes on at byte `offset`, as if `line` lines had been read
  // before it, and ends at byte `end`, as if the file ended there.
  void moveTo(std::uint64_t offset, std::uint64_t line, std::uint64_t end) {
    fileSize_ = end;
    consumed_ = offset;
    lines_ = line;
    pos_ = static_cast<std::size_t>(offset);
    end_ = static_cast<std::size_t>(end);
  }

  // The next line without its line feed; false at the end of the file. The view
  // stays valid until the next call.
  bool readLine(std::string_view& line);
  // The bytes to be read next that are at hand without reading more (over memory: all
  // of them), valid until the next call; a line found among them is taken with takeLine.
  std::string_view ahead() const { return std::string_view(data_ + pos_, avail_()); }
  // Takes the first `n` bytes at hand, as readBytes would.
  void take(std::size_t n) {
    pos_ += n;
    consumed_ += n;
  }
  // Takes the first `length` bytes at hand and the line feed after them, as readLine
  // would take that line.
  void takeLine(std::size_t length) {
    pos_ += length + 1;
    consumed_ += length + 1;
    ++lines_;
  }

  // Up to `max` bytes from byte `offset` on, without moving where reading goes on: a
  // look ahead. Empty at the end of the file. Valid until the next call of any kind.
  std::string_view peekAt(std::uint64_t offset, std::size_t max);

  // The next `n` bytes; null when the file ends first (the bytes are then consumed).
  const char* readBytes(std::size_t n) {
    if (avail_() < n && !fill_(n)) return dropRest_();
    const char* p = data_ + pos_;
    pos_ += n;
    consumed_ += n;
    return p;
  }

  // Fixed-size fields; the file is little-endian, as is every machine the suite runs on.
  template <typename T>
  bool read(T& v) {
    const char* p = readBytes(sizeof(T));
    if (p) std::memcpy(&v, p, sizeof(T));
    return p != nullptr;
  }
  bool readU8(std::uint8_t& v) { return read(v); }
  bool readI32(std::int32_t& v) { return read(v); }
  bool readU16(std::uint16_t& v) { return read(v); }
  bool readF64(double& v) { return read(v); }

private:
  std::size_t avail_() const { return end_ - pos_; }
  // Makes at least `n` bytes available from pos_ if the file has them.
  bool fill_(std::size_t n);
  void readWhole_();
  const char* dropRest_();

  std::FILE* file_ = nullptr;
  // The bytes from pos_ to end_ are data_[pos_] to data_[end_ - 1]: the buffer's, or the memory's.
  const char* data_ = nullptr;
  std::uint64_t fileSize_ = 0;  // of a file: its size when it was opened, and all that is read of it
  std::uint64_t fromFile_ = 0;  // bytes read from the file so far
  std::int64_t openedSize_ = 0;
  std::int64_t openedMtimeNs_ = 0;
  std::uint64_t consumed_ = 0;
  std::uint64_t lines_ = 0;
  std::unique_ptr<char[]> buffer_;  // left uninitialised: every byte is read into before use
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::unique_ptr<char[]> peek_;  // a look ahead in a file, read apart from the buffer
  std::size_t peekSize_ = 0;
};
