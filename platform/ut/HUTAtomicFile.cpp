#include "platform/ut/HUTAtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unordered_set>

namespace {

// Random enough that two writers (threads or processes) never pick the same
// temporary name twice in a row; O_EXCL settles any remaining clash.
std::string uniqueSuffix() {
  static thread_local std::mt19937_64 rng(std::random_device{}() ^
                                          static_cast<std::uint64_t>(::getpid()) ^
                                          static_cast<std::uint64_t>(
                                              std::chrono::steady_clock::now().time_since_epoch().count()));
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  std::uint64_t v = rng();
  for (int i = 0; i < 10; ++i, v /= 36) out.push_back(digits[v % 36]);
  return out;
}

void splitPath(const std::string& path, std::string& dir, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    name = path;
  } else {
    dir = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

void syncFolderOf(const std::string& dir) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

std::string folderOf(const std::string& path) {
  std::string dir;
  std::string name;
  splitPath(path, dir, name);
  return dir;
}

}  // namespace

HUTAtomicFile::HUTAtomicFile(std::string target, Mode mode) : target_(std::move(target)), mode_(mode) {
  resolveDestination_();
}

HUTAtomicFile::~HUTAtomicFile() { discard(); }

// Writing through a link replaces the file it points to and keeps the link, as
// opening the name for writing would. A dangling link is replaced by the file, and
// so is any link when the entry itself is to be replaced.
void HUTAtomicFile::resolveDestination_() {
  destination_ = target_;
  struct stat st {};
  if (mode_ == Mode::ReplaceEntry || target_.empty() || ::lstat(target_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
  if (char* real = ::realpath(target_.c_str(), nullptr)) {
    destination_ = real;
    std::free(real);
  }
}

bool HUTAtomicFile::fail_(const std::string& what, int err) {
  error_ = what + (err ? std::string(": ") + std::strerror(err) : std::string());
  failed_ = true;
  return false;
}

bool HUTAtomicFile::open() {
  discard();
  failed_ = false;
  written_ = 0;
  startedTo_ = 0;
  targetExisted_ = false;
  error_.clear();
  if (target_.empty()) return fail_("no file name was given", 0);
  std::string dir;
  std::string name;
  splitPath(destination_, dir, name);
  if (name.empty() || name == "." || name == "..") return fail_("'" + target_ + "' does not name a file", 0);
  struct stat present {};
  const bool exists = ::lstat(destination_.c_str(), &present) == 0;
  // A name the file system cannot hold: said now, before anything is written for it.
  if (!exists && errno == ENAMETOOLONG) return fail_("cannot create '" + target_ + "'", ENAMETOOLONG);
  if (mode_ == Mode::CreateOnly && exists) {
    targetExisted_ = true;
    return fail_("'" + target_ + "' exists already", 0);
  }
  // The rename would put a file in place of a device, a pipe or a socket (/dev/null,
  // for one): only files and the links a writer may replace are written over.
  if (exists && !S_ISREG(present.st_mode) && !S_ISLNK(present.st_mode)) {
    return fail_("'" + target_ + "' is " + (S_ISDIR(present.st_mode) ? "a folder" : "not a regular file") +
                     "; it is not replaced",
                 0);
  }
  // A hidden name in the target's own folder, so that the rename never crosses file systems.
  const std::string folder = dir == "/" ? std::string("/") : dir + "/";
  bool shortName = false;
  for (int attempt = 0; attempt < 64 && fd_ < 0; ++attempt) {
    temp_ = temporaryName_(folder, name, shortName);
    // 0666 lets the umask decide a new file's mode, exactly as for any file the user makes.
    fd_ = listed_.create(temp_, [this] {
      return ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
    // The target's name fits, the longer temporary name does not: the short one does.
    if (fd_ < 0 && errno == ENAMETOOLONG && !shortName) {
      shortName = true;
      continue;
    }
    if (fd_ < 0 && errno != EEXIST) {
      const int err = errno;
      temp_.clear();
      return fail_("cannot create a file in '" + dir + "'", err);
    }
  }
  if (fd_ < 0) {
    temp_.clear();
    return fail_("cannot create a file in '" + dir + "'", EEXIST);
  }
  if (exists && S_ISREG(present.st_mode) && ::fchmod(fd_, present.st_mode & 07777) != 0) {
    const int err = errno;
    discard();
    return fail_("cannot give '" + temp_ + "' the mode of '" + target_ + "'", err);
  }
  return true;
}

// The target's name with a random part, or, for a name near the file system's limit,
// the random part alone: 15 bytes whatever the target is called. Either ends in ".tmp".
std::string HUTAtomicFile::temporaryName_(const std::string& folder, const std::string& name, bool shortName) {
  return folder + "." + (shortName ? std::string() : name + ".") + uniqueSuffix() + ".tmp";
}

bool HUTAtomicFile::write(const void* data, std::size_t size) {
  if (fd_ < 0) return failed_ ? false : fail_("'" + target_ + "' is not open for writing", 0);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      discard();
      return fail_("cannot write '" + target_ + "'", err);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
  // A large file starts going to disk while it is still being written, so that the sync
  // at commit waits only for its tail. A failure here shows again at that sync.
  if (written_ - startedTo_ >= kWriteBehind) {
    ::sync_file_range(fd_, static_cast<off64_t>(startedTo_), static_cast<off64_t>(written_ - startedTo_),
                      SYNC_FILE_RANGE_WRITE);
    startedTo_ = written_;
  }
  return true;
}

bool HUTAtomicFile::commit() {
  if (fd_ < 0) return failed_ ? false : fail_("'" + target_ + "' is not open for writing", 0);
  const int fd = fd_;
  fd_ = -1;
  const std::string place = placeOf_(destination_);
  Hold* hold = Hold::holding_(place);
  const bool syncLater = hold != nullptr && hold->sync_ == Hold::Sync::Together;
  struct stat written {};
  int err = 0;
  if (syncLater) {
    // The hold sends it to the disk with all its other files; one replaced by a later
    // commit of the same place never goes.
    if (::fstat(fd, &written) != 0) err = errno;
  } else if (::fsync(fd) != 0) {
    err = errno;
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    discard();
    return fail_("cannot write '" + target_ + "'", err);
  }
  if (hold) {
    hold->take_(Hold::Held{place, temp_, destination_, target_, mode_, std::move(listed_), !syncLater,
                           static_cast<std::uint64_t>(written.st_dev), static_cast<std::uint64_t>(written.st_ino)});
    temp_.clear();
    return true;
  }
  std::string error;
  const std::string temp = temp_;
  temp_.clear();
  const bool renamed = rename_(temp, destination_, target_, mode_, true, error, targetExisted_);
  listed_.forget();
  if (!renamed) {
    error_ = error;
    failed_ = true;
    return false;
  }
  return true;
}

bool HUTAtomicFile::rename_(const std::string& temp, const std::string& destination, const std::string& target,
                            Mode mode, bool syncFolder, std::string& error, bool& targetExisted) {
  int rc;
  if (mode == Mode::CreateOnly) {
    rc = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a hard link refuses an existing name as well.
      rc = ::link(temp.c_str(), destination.c_str());
      if (rc == 0) ::unlink(temp.c_str());
    }
  } else {
    rc = ::rename(temp.c_str(), destination.c_str());
  }
  targetExisted = false;
  if (rc != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    targetExisted = mode == Mode::CreateOnly && err == EEXIST;
    error = targetExisted ? "'" + target + "' exists already"
                          : "cannot replace '" + target + "': " + std::strerror(err);
    return false;
  }
  // The new name is durable only once its folder is on disk too.
  if (syncFolder) {
    std::string dir;
    std::string name;
    splitPath(destination, dir, name);
    syncFolderOf(dir);
  }
  return true;
}

std::string HUTAtomicFile::placeOf_(const std::string& destination) {
  std::string dir;
  std::string name;
  splitPath(destination, dir, name);
  if (char* real = ::realpath(dir.c_str(), nullptr)) {
    dir = real;
    std::free(real);
  }
  return (dir == "/" ? dir : dir + "/") + name;
}

namespace {
thread_local HUTAtomicFile::Hold* tInnermostHold = nullptr;
}  // namespace

HUTAtomicFile::Hold::Hold(const std::vector<std::string>& targets, Sync sync) : sync_(sync), outer_(tInnermostHold) {
  for (const std::string& target : targets) {
    if (target.empty()) continue;
    // The place of the name, and of the file it points to when it is a link: a writer
    // replaces one or the other, as its mode says.
    places_.push_back(placeOf_(target));
    HUTAtomicFile resolved(target);
    if (resolved.destination() != target) places_.push_back(placeOf_(resolved.destination()));
  }
  tInnermostHold = this;
}

HUTAtomicFile::Hold::~Hold() {
  for (const Held& file : held_) ::unlink(file.temp.c_str());
  tInnermostHold = outer_;
}

void HUTAtomicFile::Hold::holdBelow(const std::string& folder) {
  if (folder.empty()) return;
  std::string resolved = folder;
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    resolved = real;
    std::free(real);
  }
  folders_.push_back(resolved == "/" ? resolved : resolved + "/");
}

bool HUTAtomicFile::Hold::holds_(const std::string& place) const {
  for (const std::string& p : places_) {
    if (p == place) return true;
  }
  for (const std::string& f : folders_) {
    if (place.size() > f.size() && place.compare(0, f.size(), f) == 0) return true;
  }
  return false;
}

HUTAtomicFile::Hold* HUTAtomicFile::Hold::holding_(const std::string& place) {
  for (Hold* hold = tInnermostHold; hold; hold = hold->outer_) {
    if (hold->holds_(place)) return hold;
  }
  return nullptr;
}

// A second commit of the same place replaces the first, as a second rename would.
void HUTAtomicFile::Hold::take_(Held file) {
  for (Held& earlier : held_) {
    if (earlier.place == file.place) {
      ::unlink(earlier.temp.c_str());
      earlier = std::move(file);
      return;
    }
  }
  held_.push_back(std::move(file));
}

// Each file is opened again by its temporary name: first all are sent on their way to
// the disk without waiting, so that the writes go out together, then each is synced.
// What is found at the name must be the file written: a link planted there, or another
// file, is not synced and renamed in its place.
bool HUTAtomicFile::Hold::syncData_(const std::vector<Held>& files) {
  for (const Held& file : files) {
    if (file.synced) continue;
    const int fd = ::open(file.temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;  // told below
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
  }
  for (const Held& file : files) {
    if (file.synced) continue;
    const int fd = ::open(file.temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    int err = fd < 0 ? errno : 0;
    if (err == 0 && ::fstat(fd, &st) != 0) err = errno;
    bool replaced = err == ELOOP;
    if (err == 0 && (static_cast<std::uint64_t>(st.st_dev) != file.device ||
                     static_cast<std::uint64_t>(st.st_ino) != file.inode)) {
      replaced = true;
      err = ESTALE;
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (fd >= 0) ::close(fd);
    if (err != 0) {
      error_ = "cannot write '" + file.target + "': its temporary file '" + file.temp + "' " +
               (replaced ? std::string("was replaced") : "cannot be synced (" + std::string(std::strerror(err)) + ")");
      failedTarget_ = file.target;
      return false;
    }
  }
  return true;
}

bool HUTAtomicFile::Hold::publish() {
  std::vector<Held> files;
  files.swap(held_);
  error_.clear();
  failedTarget_.clear();
  std::vector<Held> own;
  for (Held& file : files) {
    Hold* outer = nullptr;
    for (Hold* hold = outer_; hold && !outer; hold = hold->outer_) {
      if (hold->holds_(file.place)) outer = hold;
    }
    if (outer) {
      outer->take_(std::move(file));
    } else {
      own.push_back(std::move(file));
    }
  }
  if (!syncData_(own)) {
    for (const Held& file : own) ::unlink(file.temp.c_str());
    return false;
  }
  // Each folder that gets a file is synced once, after all renames, and so is the folder
  // holding it, which has the entry of a folder made for the step.
  std::vector<std::string> folders;
  std::unordered_set<std::string> seen;
  bool ok = true;
  for (std::size_t i = 0; i < own.size(); ++i) {
    Held& file = own[i];
    bool existed = false;
    const bool renamed = rename_(file.temp, file.destination, file.target, file.mode, false, error_, existed);
    file.listed.forget();
    if (!renamed) {
      failedTarget_ = file.target;
      for (std::size_t j = i + 1; j < own.size(); ++j) ::unlink(own[j].temp.c_str());
      ok = false;
      break;
    }
    const std::string dir = folderOf(file.destination);
    if (seen.insert(dir).second) {
      folders.push_back(dir);
      const std::string up = folderOf(dir);
      if (seen.insert(up).second) folders.push_back(up);
    }
  }
  for (const std::string& dir : folders) syncFolderOf(dir);
  return ok;
}

void HUTAtomicFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  listed_.forget();
}

bool HUTAtomicFile::writeFile(const std::string& target, const std::string& text, std::string& error, Mode mode) {
  HUTAtomicFile file(target, mode);
  const bool ok = file.open() && file.write(text) && file.commit();
  if (!ok) error = file.error();
  return ok;
}
