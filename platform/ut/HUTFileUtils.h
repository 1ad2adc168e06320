// Path helpers of the suite's file utility, and the one way anything of ours is
// deleted: strictly inside a given folder, never through a link, never on
// another file system.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class HUTFileUtils {
public:
  // Rewrites `path` relative to the folder `base`, lexically: no link is
  // resolved, so reading the result back against the same `base` gives the very
  // path that went in (a member that is a link stays that link, a folder reached
  // through a link stays reached through it). Leaves `path` unchanged when it is
  // already relative or either is empty.
  static void makeRelativeToPath(const std::string& base, std::string& path);

  // `path` with "." and ".." taken out and repeated separators collapsed, lexically
  // (no link is resolved): one spelling for each path, also for the root, which
  // std::filesystem leaves as written when it is nothing but separators ("//").
  static std::string lexicallyNormal(const std::string& path);
  // Whether `path` is absolute and already in that one spelling: no "." or ".."
  // component, no repeated separator (a trailing one may stand). Such a path is
  // its own absolute, normal form; the path helpers take it as it is, without
  // the cost of taking it apart (a project may hold a hundred thousand files).
  static bool isNormalAbsolute(const std::string& path);

  // The entry an operation on `path` acts on: absolute, its folder resolved as the
  // system resolves it, its own last name kept (a link is the link itself).
  // Empty when it cannot be made.
  static std::string getEntryPath(const std::string& path);

  // Whether anything has the name `path`: a link counts, wherever it points
  // (anything written or copied there could go through it).
  static bool entryExists(const std::string& path);

  // Whether both names reach one existing file: the same device and inode, through
  // symbolic links, hard links and any spelling of the path. The check before a
  // writer replaces a file that must not be the one it reads.
  static bool isSameFile(const std::string& a, const std::string& b);

  // Reads the whole of `path` when it is a regular file (a link to one counts).
  // What the name is, is told without blocking: it is opened with O_NONBLOCK and
  // looked at on the open descriptor, so a pipe at the name is refused at once
  // instead of holding the reader until some program writes to it, and a device,
  // socket or folder is refused too. False with `why` saying what was found or
  // what failed ("it is a pipe (FIFO), not a regular file", "No such file or directory").
  // `links`, when given, gets the count of names (hard links) of the file read.
  static bool readRegularFile(const std::string& path, std::string& text, std::string& why,
                              unsigned long* links = nullptr);

  // Whether `path` names an entry strictly inside `folder`: the one check every
  // removal of ours makes. The folder is resolved, and so is every component of
  // `path` but its last, so a link inside the folder counts as inside wherever it
  // points (removing it removes the link), while a path that reaches out through
  // a linked folder or ".." does not. An empty folder, the root folder and the
  // folder itself hold nothing that may be removed.
  static bool isInsideFolder(const std::string& folder, const std::string& path);

  struct Removal {
    enum Status {
      Removed,          // the entry (and everything below it) is gone
      Absent,           // there was nothing of that name
      Outside,          // not strictly inside the folder: nothing was touched
      OtherFileSystem,  // what lies on another file system was kept (`kept`); the rest is gone
      Failed,           // a removal failed (`failedPath`, `error`); it stopped there
    };
    Status status = Absent;
    std::vector<std::string> kept;
    std::string failedPath;
    std::string error;
    // Nothing of the entry is left.
    bool gone() const { return status == Removed || status == Absent; }
  };

  // Removes the entry `path` when it lies strictly inside `folder`; with
  // `recursive` a folder goes with everything in it, without it only an empty
  // folder can go. The walk starts at `folder` and goes down one name at a time
  // without following any link: a link is removed as a link, wherever it points.
  // A folder on another file system or mount than `folder` (a mount point, a bind
  // mount) is not entered and stays, and so do the folders above it.
  static Removal removeInsideFolder(const std::string& folder, const std::string& path, bool recursive);

  // Many removals inside one folder, each exactly as removeInsideFolder makes
  // it, for one housekeeping step (a reset removing the hundred thousand files of
  // a simulation list): the folder is resolved and opened once, and each folder
  // above an entry resolved once. Every removal still walks down from the opened
  // folder one name at a time without following a link, so what was resolved
  // before can only make an entry be kept, never reach outside the folder.
  class FolderRemoval {
  public:
    explicit FolderRemoval(const std::string& folder);
    ~FolderRemoval();
    FolderRemoval(const FolderRemoval&) = delete;
    FolderRemoval& operator=(const FolderRemoval&) = delete;

    Removal remove(const std::string& path, bool recursive);

  private:
    // getEntryPath(path), with the folder above it resolved once per step.
    std::string entryOf_(const std::string& path);

    std::string folder_;
    std::string root_;  // the folder resolved; empty when it cannot be, or is the root folder
    bool opened_ = false;
    int rootFd_ = -1;
    int openError_ = 0;
    std::unordered_map<std::string, std::string> resolvedParents_;
  };
};
