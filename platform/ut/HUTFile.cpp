/*
 * Wraps one path and answers questions about it, or acts on it, through stat and std::filesystem,
 * always with error codes rather than exceptions. The existence and type checks share statOf, so
 * each costs one system call. The name parts are purely lexical. The removing, moving and copying
 * operations judge success by what is on disk afterwards, or by the reported error.
 */
#include "platform/ut/HUTFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ut/HUTFileUtils.h"

namespace fs = std::filesystem;

namespace {
// What the path names, links followed; false when nothing can be reached by it.
// A name holding a NUL byte names nothing (the system would read only its start).
// One system call: a project's hundred thousand files are looked at one by one.
bool statOf(const std::string& path, struct stat& st) {
  return !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0;
}
}  // namespace

bool HUTFile::exists() const {
  struct stat st {};
  return statOf(path_, st);
}

bool HUTFile::isFile() const {
  struct stat st {};
  return statOf(path_, st) && S_ISREG(st.st_mode);
}

bool HUTFile::isDir() const {
  struct stat st {};
  return statOf(path_, st) && S_ISDIR(st.st_mode);
}

// A path ending in '/', such as "/d/", has an empty file name.
void HUTFile::getName(std::string& out) const { out = fs::path(path_).filename().string(); }

void HUTFile::getBaseName(std::string& out) const { out = fs::path(path_).stem().string(); }

void HUTFile::getExt(std::string& out) const {
  const std::string ext = fs::path(path_).extension().string();
  // For "/d/run1.wfv" the extension is ".wfv", which gives "wfv"; a name without a dot stays
  // empty.
  out = ext.empty() ? ext : ext.substr(1);
}

void HUTFile::getParent(std::string& out) const {
  out = fs::path(path_).parent_path().string();
  // "run1.wfv" has no parent part, so it gets "."; only an empty path gives an empty result.
  if (out.empty()) out = path_.empty() ? std::string() : std::string(".");
}

void HUTFile::getFullPath(std::string& out) const {
  // A path that is already normal and absolute is returned as it is, without looking up the
  // working folder.
  if (HUTFileUtils::isNormalAbsolute(path_)) {
    out = path_;
    return;
  }
  std::error_code ec;
  const fs::path full = fs::absolute(fs::path(path_), ec);
  // From the working folder /w, "a/../b" becomes "/w/b"; when the absolute path cannot be made,
  // the path is returned unchanged.
  out = ec ? path_ : full.lexically_normal().string();
}

void HUTFile::getCanonicalName(std::string& out) const {
  std::error_code ec;
  const fs::path canon = fs::weakly_canonical(fs::path(path_), ec);
  if (ec) {
    // The fallback is only lexical, so links in it stay unresolved.
    getFullPath(out);
    return;
  }
  out = canon.string();
  // A trailing separator names the same folder; drop it so that paths compare equal.
  while (out.size() > 1 && out.back() == '/') out.pop_back();
}

bool HUTFile::getLastMod(long& seconds) const {
  struct stat st {};
  if (path_.empty() || ::stat(path_.c_str(), &st) != 0) return false;
  seconds = static_cast<long>(st.st_mtime);
  return true;
}

bool HUTFile::mkDirRecursive() const {
  std::error_code ec;
  // The error is ignored: success means a folder is there afterwards, so an existing folder also
  // counts.
  fs::create_directories(fs::path(path_), ec);
  return isDir();
}

bool HUTFile::rm() const {
  std::error_code ec;
  if (path_.empty()) return false;
  fs::remove(fs::path(path_), ec);
  // symlink_status looks at the entry itself, so a link left behind counts as still there; a path
  // that never existed counts as removed.
  return !ec && !fs::exists(fs::symlink_status(fs::path(path_), ec));
}

bool HUTFile::rmRecursive() const {
  std::error_code ec;
  if (path_.empty()) return false;
  fs::remove_all(fs::path(path_), ec);
  return !ec && !fs::exists(fs::symlink_status(fs::path(path_), ec));
}

bool HUTFile::mv(const std::string& dest) const {
  std::error_code ec;
  if (path_.empty() || dest.empty()) return false;
  fs::rename(fs::path(path_), fs::path(dest), ec);
  if (!ec) return true;
  // Across file systems a rename fails: copy, then remove the original.
  if (!copyToRecursive(dest, COPY_OVERWRITE)) return false;
  return rmRecursive();
}

bool HUTFile::copyTo(const std::string& dest, int mode) const {
  std::error_code ec;
  if (!isFile() || dest.empty()) return false;
  // Only COPY_OVERWRITE replaces; any other value makes copy_file report an error for an existing
  // target, so the result is false.
  const auto opts = mode == COPY_OVERWRITE ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  return fs::copy_file(fs::path(path_), fs::path(dest), opts, ec) && !ec;
}

bool HUTFile::copyToRecursive(const std::string& dest, int mode) const {
  if (isFile()) return copyTo(dest, mode);
  if (!isDir() || dest.empty()) return false;
  std::error_code ec;
  auto opts = fs::copy_options::recursive;
  // For a folder, keeping existing files skips them instead of failing.
  opts |= mode == COPY_OVERWRITE ? fs::copy_options::overwrite_existing : fs::copy_options::skip_existing;
  fs::copy(fs::path(path_), fs::path(dest), opts, ec);
  return !ec;
}

std::unique_ptr<HUTFileIter> HUTFile::createFileIter() const {
  std::error_code ec;
  fs::directory_iterator it(fs::path(path_), ec);
  if (ec) return nullptr;
  std::vector<std::string> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A read error part of the way through ends the listing with the entries gathered so far.
    if (ec) break;
    entries.push_back(it->path().string());
  }
  // The entries are sorted by their full path strings, so the order does not depend on the order
  // the system reads them in.
  std::sort(entries.begin(), entries.end());
  return std::make_unique<HUTFileIter>(std::move(entries));
}

const std::string& HUTFile::getDirSeparator() {
  static const std::string sep = "/";
  return sep;
}
