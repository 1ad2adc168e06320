#include "platform/ut/HUTFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string withoutTrailingSeparators(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The folder as the system resolves it; empty when it cannot be, or when it is
// the root folder (which holds everything, so nothing may be removed "inside" it).
std::string resolvedFolder(const std::string& folder) {
  if (folder.empty()) return std::string();
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(folder), ec);
  if (ec) return std::string();
  const fs::path root = fs::weakly_canonical(absolute, ec);
  if (ec) return std::string();
  const std::string text = withoutTrailingSeparators(root.string());
  return text == "/" ? std::string() : text;
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// What decides whether an entry is on the folder's file system: the device and,
// where the kernel tells it, the mount (a bind mount of the same device has a mount of its own).
bool statEntry(int dirFd, const char* name, struct statx& sx) {
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
  return ::statx(dirFd, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) == 0;
}

bool sameFileSystem(const struct statx& a, const struct statx& b) {
  if (a.stx_dev_major != b.stx_dev_major || a.stx_dev_minor != b.stx_dev_minor) return false;
  if ((a.stx_mask & STATX_MNT_ID) && (b.stx_mask & STATX_MNT_ID)) return a.stx_mnt_id == b.stx_mnt_id;
  return true;
}

bool sameEntry(const struct statx& a, const struct statx& b) {
  return a.stx_ino == b.stx_ino && a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor;
}

bool isDir(const struct statx& sx) { return S_ISDIR(sx.stx_mode); }

using Removal = HUTFileUtils::Removal;

Removal failed(Removal r, const std::string& path, int err) {
  r.status = Removal::Failed;
  r.failedPath = path;
  r.error = std::strerror(err);
  return r;
}

// Opens the folder `name` below `parentFd` without following a link, and only
// when it is still the entry that was looked at.
DIR* openFolderAt(int parentFd, const char* name, const struct statx& expected, int& err) {
  Fd fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct statx now {};
  if (fd.fd < 0 || !statEntry(fd.fd, "", now)) {
    err = errno;
    return nullptr;
  }
  if (!sameEntry(now, expected)) {
    err = ESTALE;
    return nullptr;
  }
  DIR* dir = ::fdopendir(fd.fd);
  if (dir == nullptr) {
    err = errno;
    return nullptr;
  }
  fd.fd = -1;
  return dir;
}

// Removes the folder `name` below `parentFd` and everything in it, depth first
// with a stack of open folders (no recursion, so a deep tree cannot exhaust the stack).
Removal removeTree(int parentFd, const std::string& name, const std::string& path, const struct statx& top,
                   const struct statx& root) {
  struct Frame {
    DIR* dir;
    std::string name;
    std::string path;
    bool keptBelow;
  };
  std::vector<Frame> stack;
  struct Closer {
    std::vector<Frame>& s;
    ~Closer() {
      for (Frame& f : s) ::closedir(f.dir);
    }
  } closer{stack};

  Removal r;
  int err = 0;
  DIR* first = openFolderAt(parentFd, name.c_str(), top, err);
  if (first == nullptr) return failed(r, path, err);
  stack.push_back({first, name, path, false});
  while (!stack.empty()) {
    const int here = ::dirfd(stack.back().dir);
    errno = 0;
    const dirent* e = ::readdir(stack.back().dir);
    if (e == nullptr) {
      if (errno != 0) return failed(r, stack.back().path, errno);
      const Frame done = stack.back();
      stack.pop_back();
      ::closedir(done.dir);
      const int above = stack.empty() ? parentFd : ::dirfd(stack.back().dir);
      if (done.keptBelow) {
        if (!stack.empty()) stack.back().keptBelow = true;
      } else if (::unlinkat(above, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return failed(r, done.path, errno);
      }
      continue;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const std::string childPath = stack.back().path + "/" + e->d_name;
    struct statx sx {};
    if (!statEntry(here, e->d_name, sx)) {
      if (errno == ENOENT) continue;
      return failed(r, childPath, errno);
    }
    if (!sameFileSystem(sx, root)) {
      r.kept.push_back(childPath);
      stack.back().keptBelow = true;
    } else if (isDir(sx)) {
      DIR* child = openFolderAt(here, e->d_name, sx, err);
      if (child == nullptr) return failed(r, childPath, err);
      stack.push_back({child, e->d_name, childPath, false});
    } else if (::unlinkat(here, e->d_name, 0) != 0 && errno != ENOENT) {
      return failed(r, childPath, errno);
    }
  }
  r.status = r.kept.empty() ? Removal::Removed : Removal::OtherFileSystem;
  return r;
}

// Goes from the folder `parent` (the root, resolved as `root`) down to the folder
// that holds the last of `names`, one real folder at a time: a link or a mount on
// the way would lead somewhere else than the path says. False, with `r` the
// result of the removal, when the way stops before that folder.
bool openEntryFolder(Fd& parent, const struct statx& rootSx, const std::string& root,
                     const std::vector<std::string>& names, const std::string& entry, Removal& r) {
  std::string walked = root;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    walked += "/" + names[i];
    Fd next(::openat(parent.fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) {
      if (errno == ENOENT) return false;
      if (errno != ELOOP && errno != ENOTDIR) {
        r = failed(r, walked, errno);
        return false;
      }
      r.status = Removal::Outside;
      return false;
    }
    struct statx sx {};
    if (!statEntry(next.fd, "", sx)) {
      r = failed(r, walked, errno);
      return false;
    }
    if (!sameFileSystem(sx, rootSx)) {
      r.status = Removal::OtherFileSystem;
      r.kept.push_back(entry);
      return false;
    }
    std::swap(parent.fd, next.fd);
  }
  return true;
}

}  // namespace

bool HUTFileUtils::isNormalAbsolute(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    // What follows this separator, up to the next one or the end.
    std::size_t end = path.find('/', i + 1);
    if (end == std::string::npos) end = path.size();
    const std::size_t length = end - i - 1;
    if (length == 0 && end != path.size()) return false;
    if ((length == 1 && path[i + 1] == '.') || (length == 2 && path[i + 1] == '.' && path[i + 2] == '.')) return false;
  }
  return true;
}

void HUTFileUtils::makeRelativeToPath(const std::string& base, std::string& path) {
  // The common case, a path below the folder, both already normal: the rest of the path.
  if (isNormalAbsolute(path) && isNormalAbsolute(base)) {
    const std::string folder = withoutTrailingSeparators(base);
    const std::size_t from = folder == "/" ? 1 : folder.size() + 1;
    if (path.size() > from && path.compare(0, folder.size(), folder) == 0 && path[from - 1] == '/') {
      path.erase(0, from);
      return;
    }
  }
  if (base.empty() || path.empty() || fs::path(path).is_relative()) return;
  std::error_code ec;
  const fs::path from = fs::absolute(fs::path(base), ec);
  if (ec) return;
  const fs::path fromText(withoutTrailingSeparators(from.lexically_normal().string()));
  const fs::path rel = fs::path(path).lexically_normal().lexically_relative(fromText);
  // The folder itself has no better name than its own.
  if (rel.empty() || rel == ".") return;
  path = rel.string();
}

std::string HUTFileUtils::lexicallyNormal(const std::string& path) {
  if (isNormalAbsolute(path)) return path;
  std::string out = fs::path(path).lexically_normal().string();
  if (!out.empty() && out.find_first_not_of('/') == std::string::npos) out = "/";
  return out;
}

std::string HUTFileUtils::getEntryPath(const std::string& path) {
  if (path.empty()) return std::string();
  std::error_code ec;
  const fs::path p(withoutTrailingSeparators(fs::absolute(fs::path(path), ec).string()));
  if (ec) return std::string();
  const fs::path name = p.filename();
  if (name.empty() || name == "." || name == "..") {
    const fs::path whole = fs::weakly_canonical(p, ec);
    return ec ? std::string() : withoutTrailingSeparators(whole.string());
  }
  const fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
  if (ec) return std::string();
  return (parent / name).string();
}

bool HUTFileUtils::isSameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// What a name that is not a regular file is, in words.
std::string notRegular(mode_t mode) {
  if (S_ISFIFO(mode)) return "it is a pipe (FIFO), not a regular file";
  if (S_ISDIR(mode)) return "it is a folder, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

}  // namespace

bool HUTFileUtils::readRegularFile(const std::string& path, std::string& text, std::string& why,
                                   unsigned long* links) {
  text.clear();
  why.clear();
  struct stat st {};
  // A device is refused before it is opened: opening one can already act on it.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    why = std::strerror(path.empty() ? ENOENT : errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = notRegular(st.st_mode);
    return false;
  }
  // The name may have changed since: what counts is what was opened.
  const Fd in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (in.fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = notRegular(st.st_mode);
    return false;
  }
  if (links) *links = static_cast<unsigned long>(st.st_nlink);
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      text.clear();
      return false;
    }
    if (n == 0) return true;
    text.append(buf, static_cast<std::size_t>(n));
  }
}

bool HUTFileUtils::entryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool HUTFileUtils::isInsideFolder(const std::string& folder, const std::string& path) {
  const std::string root = resolvedFolder(folder);
  if (root.empty() || path.empty()) return false;
  const std::string entry = getEntryPath(path);
  return entry.size() > root.size() + 1 && entry.compare(0, root.size(), root) == 0 && entry[root.size()] == '/';
}

HUTFileUtils::Removal HUTFileUtils::removeInsideFolder(const std::string& folder, const std::string& path,
                                                       bool recursive) {
  return FolderRemoval(folder).remove(path, recursive);
}

HUTFileUtils::FolderRemoval::FolderRemoval(const std::string& folder) : folder_(folder) {
  if (folder.find('\0') == std::string::npos) root_ = resolvedFolder(folder);
}

HUTFileUtils::FolderRemoval::~FolderRemoval() {
  if (rootFd_ >= 0) ::close(rootFd_);
}

std::string HUTFileUtils::FolderRemoval::entryOf_(const std::string& path) {
  // Only a normal absolute path below the root is split by hand; the rest as getEntryPath does.
  const std::string p = withoutTrailingSeparators(path);
  const std::size_t slash = p.rfind('/');
  if (!HUTFileUtils::isNormalAbsolute(path) || slash == std::string::npos || slash == 0 || slash + 1 == p.size()) {
    return getEntryPath(path);
  }
  const std::string parent = p.substr(0, slash);
  auto it = resolvedParents_.find(parent);
  if (it == resolvedParents_.end()) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::path(parent), ec);
    if (ec) return std::string();
    it = resolvedParents_.emplace(parent, resolved.string()).first;
  }
  const std::string& folder = it->second;
  return (folder.empty() || folder.back() != '/' ? folder + "/" : folder) + p.substr(slash + 1);
}

HUTFileUtils::Removal HUTFileUtils::FolderRemoval::remove(const std::string& path, bool recursive) {
  Removal r;
  // The system would read such a name only up to the NUL: another entry than the one named.
  if (path.find('\0') != std::string::npos || folder_.find('\0') != std::string::npos) {
    return failed(r, path, EINVAL);
  }
  const std::string entry = path.empty() || root_.empty() ? std::string() : entryOf_(path);
  if (!(entry.size() > root_.size() + 1 && entry.compare(0, root_.size(), root_) == 0 && entry[root_.size()] == '/')) {
    r.status = Removal::Outside;
    return r;
  }
  std::vector<std::string> names;
  for (std::size_t from = root_.size() + 1; from <= entry.size();) {
    std::size_t to = entry.find('/', from);
    if (to == std::string::npos) to = entry.size();
    if (to > from) names.push_back(entry.substr(from, to - from));
    from = to + 1;
  }

  if (!opened_) {
    opened_ = true;
    rootFd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    openError_ = rootFd_ < 0 ? errno : 0;
  }
  struct statx rootSx {};
  if (rootFd_ < 0 || !statEntry(rootFd_, "", rootSx)) {
    const int err = rootFd_ < 0 ? openError_ : errno;
    if (err == ENOENT) return r;
    return failed(r, root_, err);
  }
  Fd parent(::dup(rootFd_));
  if (!openEntryFolder(parent, rootSx, root_, names, entry, r)) return r;

  const std::string& name = names.back();
  struct statx sx {};
  if (!statEntry(parent.fd, name.c_str(), sx)) {
    if (errno == ENOENT) return r;
    return failed(r, entry, errno);
  }
  if (!sameFileSystem(sx, rootSx)) {
    r.status = Removal::OtherFileSystem;
    r.kept.push_back(entry);
    return r;
  }
  if (isDir(sx) && recursive) return removeTree(parent.fd, name, entry, sx, rootSx);
  if (::unlinkat(parent.fd, name.c_str(), isDir(sx) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
    return failed(r, entry, errno);
  }
  r.status = Removal::Removed;
  return r;
}
