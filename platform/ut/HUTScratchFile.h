// Scratch space on disk for data too large to keep in memory: a file that no one
// else sees, made without a name in a given folder (so that nothing is left behind
// however the process ends), written once from start to end and then read back
// mapped into memory, its pages given back as the reader moves on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class HUTScratchFile {
public:
  HUTScratchFile() = default;
  ~HUTScratchFile();
  HUTScratchFile(const HUTScratchFile&) = delete;
  HUTScratchFile& operator=(const HUTScratchFile&) = delete;

  // Makes the file in `folder`. False, with error() saying why, when it cannot.
  bool create(const std::string& folder);
  // Appends through a buffer; false (and nothing more is written) after a failure.
  bool append(const void* data, std::size_t size);
  // Where the next byte appended goes.
  std::uint64_t size() const { return size_; }
  // Ends the writing and maps what was written. False with error() on failure.
  bool map();
  const char* data() const { return data_; }
  // Gives back the memory of the whole pages among bytes [from, to) of the map.
  void release(std::uint64_t from, std::uint64_t to) const;
  const std::string& error() const { return error_; }

private:
  bool fail_(const std::string& what, int err);
  bool flush_();

  std::string folder_;
  std::string error_;
  int fd_ = -1;
  std::string buffer_;
  std::uint64_t size_ = 0;
  const char* data_ = nullptr;
  std::size_t mapped_ = 0;
};
