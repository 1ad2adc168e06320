// Walks the source files of a composite file that a filter selects. The caller
// owns the iterator and deletes it; typical use:
//   for (HDDASrcFileIter* it = c.createSrcFileIter(nullptr, false); ...)
//   while (it->isValid()) { HDDASrcFile* f = it->next(); ... }
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

class HDDASrcFile;

class HDDASrcFileIter {
public:
  explicit HDDASrcFileIter(std::vector<HDDASrcFile*> files) : files_(std::move(files)) {}
  virtual ~HDDASrcFileIter() = default;

  // Whether next() has a file to give.
  bool isValid() const { return pos_ < files_.size(); }
  // The current file, then moves on; null when the walk has ended.
  HDDASrcFile* next() { return isValid() ? files_[pos_++] : nullptr; }

private:
  std::vector<HDDASrcFile*> files_;
  std::size_t pos_ = 0;
};
