// The suite's file utility: one path and the file-system operations on it.
// Every operation reports failure by its result and never throws.
#pragma once

#include <memory>
#include <string>
#include <vector>

// The entries of one directory, as full paths, in name order.
class HUTFileIter {
public:
  explicit HUTFileIter(std::vector<std::string> entries) : entries_(std::move(entries)) {}
  bool isValid() const { return pos_ < entries_.size(); }
  const std::string& getPath() const { return entries_[pos_]; }
  void next() { ++pos_; }

private:
  std::vector<std::string> entries_;
  std::size_t pos_ = 0;
};

class HUTFile {
public:
  // Copy modes: 1 replaces an existing target, 0 leaves it alone and fails.
  enum CopyMode { COPY_KEEP_EXISTING = 0, COPY_OVERWRITE = 1 };

  explicit HUTFile(std::string path) : path_(std::move(path)) {}

  const std::string& getPath() const { return path_; }

  bool exists() const;
  bool isFile() const;
  bool isDir() const;

  // The file name with its extension.
  void getName(std::string& out) const;
  // The file name without directory and extension ("run1" for "/d/run1.wfv").
  void getBaseName(std::string& out) const;
  // The extension without its dot; empty when there is none.
  void getExt(std::string& out) const;
  // The directory part; "." for a bare file name, so that the result always names a folder.
  void getParent(std::string& out) const;
  void getFullPath(std::string& out) const;
  // The canonical path: absolute, links and ".." resolved as far as the path exists.
  void getCanonicalName(std::string& out) const;
  // The modification time in seconds since the epoch.
  bool getLastMod(long& seconds) const;

  bool mkDirRecursive() const;
  // Removes a file (or an empty folder); false when it still exists afterwards.
  bool rm() const;
  bool rmRecursive() const;
  bool mv(const std::string& dest) const;
  bool copyTo(const std::string& dest, int mode) const;
  bool copyToRecursive(const std::string& dest, int mode) const;

  // Null when the path is not a readable directory.
  std::unique_ptr<HUTFileIter> createFileIter() const;

  static const std::string& getDirSeparator();

private:
  std::string path_;
};
