// A regular file mapped read-only into memory, for a reader that walks a large input
// in several places at once without copying it. Only the size the file had when it
// was opened is mapped. A file that another program shortens while it is mapped would
// make every read past its new end kill the process (SIGBUS); here those pages read
// as zero bytes instead, and wasCut() tells the reader that what it read is not the
// file, so that it refuses the input rather than trusting it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class HUTMappedFile {
public:
  explicit HUTMappedFile(std::string path);
  ~HUTMappedFile();
  HUTMappedFile(const HUTMappedFile&) = delete;
  HUTMappedFile& operator=(const HUTMappedFile&) = delete;

  // Opens and maps the file. False, with error() saying why, when it is not a regular
  // file, cannot be opened or cannot be mapped. An empty file opens with no bytes.
  bool open();
  bool isOpen() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

  const char* data() const { return data_; }
  std::uint64_t size() const { return size_; }

  // Whether a read fell past the end of the file since it was opened: it was
  // shortened, and bytes from there on read as zero.
  bool wasCut() const;
  // Whether the file is no longer what was mapped: cut, or its size or modification
  // time differ from those it had when it was opened.
  bool hasChanged() const;

  // Tells the system how the bytes will be read next: in order, or in several places.
  void adviseSequential() const;
  void adviseScattered() const;
  // Gives back the memory that the whole pages among bytes [from, to) take: a reader
  // that has gone past them keeps the memory it uses small. Read again, they come back
  // from the file.
  void release(std::uint64_t from, std::uint64_t to) const;

private:
  std::string path_;
  std::string error_;
  int fd_ = -1;
  const char* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::size_t mapped_ = 0;
  int slot_ = -1;
  std::int64_t mtimeNs_ = 0;
};
