// The one way the library writes a file: the new content goes to a unique
// temporary file beside the target and replaces the target only when it is
// complete and on disk. A reader never sees half a file, and a failed write
// leaves the old file as it was.
//
// Rules every writer gets from here:
// - an existing target keeps its permission bits; a new file follows the umask;
// - the temporary is created exclusively under a fresh name and never through a link;
//   a target whose name leaves no room for the usual temporary name (one near the file
//   system's limit) gets a short hidden one of fixed length instead;
// - the data is synced before the rename;
// - a target that is a symbolic link is replaced where the link points, and the link stays
//   (Mode::Replace), or the link itself is replaced and what it points to is left alone
//   (Mode::ReplaceEntry, for the files a tool owns in its working folder);
// - a folder, device, pipe or socket at the target is never replaced;
// - an uncommitted temporary is removed when the object goes away, and also when a
//   program that installed HUTSignals is ended by a signal meanwhile (a held one too);
// - while a Hold names the target, the commit leaves the rename to the hold, so that the
//   files of one run replace their targets together, once all of them are complete.
// Operations report failure by their result; error() says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ut/HUTSignals.h"

class HUTAtomicFile {
public:
  enum class Mode {
    Replace,       // the target is replaced, or created when it does not exist
    ReplaceEntry,  // the same, but a link at the target's name is replaced, never written through
    CreateOnly,    // the target is created only when nothing of that name exists
  };

  explicit HUTAtomicFile(std::string target, Mode mode = Mode::Replace);
  ~HUTAtomicFile();
  HUTAtomicFile(const HUTAtomicFile&) = delete;
  HUTAtomicFile& operator=(const HUTAtomicFile&) = delete;

  // Creates the temporary file. False when it cannot be made.
  bool open();
  bool isOpen() const { return fd_ >= 0; }
  // Appends to the temporary file; false (and nothing more is written) after a failure.
  bool write(const void* data, std::size_t size);
  bool write(const std::string& text) { return write(text.data(), text.size()); }
  // Syncs, closes and renames the temporary onto the target. With Mode::CreateOnly
  // it fails, leaving whatever is there, when the target exists by then.
  bool commit();
  // Drops the temporary file; the target is left as it was.
  void discard();

  // Why the last operation failed, in words ("cannot create a file in '/d': Permission denied").
  const std::string& error() const { return error_; }
  // True when the last failure was CreateOnly finding the target present.
  bool targetExisted() const { return targetExisted_; }
  // The path that was named.
  const std::string& target() const { return target_; }
  // Where the content lands: the target, or the file its link points to.
  const std::string& destination() const { return destination_; }

  // One call for a whole text: open, write, commit. False with `error` set on failure.
  static bool writeFile(const std::string& target, const std::string& text, std::string& error,
                        Mode mode = Mode::Replace);

  // The outputs of one run, put in place together: while a hold lives on a thread, a
  // commit there of one of its targets (under any name of the same place), or of any file
  // below a folder it holds, writes the temporary as always but leaves it under its
  // temporary name. publish() then renames every file the hold took, in the order they
  // were committed; a hold that goes away unpublished removes them, and every target
  // stays as it was. A hold inside another that also holds the file hands it on to the
  // outer one. Holds live on the stack: the innermost one goes first.
  class Hold {
  public:
    // How the files held reach the disk.
    enum class Sync {
      EachFile,  // each commit syncs its file, as outside a hold
      Together,  // a commit does not wait for the disk; publish() sends all the files
                 // to it at once and then waits: the many small files of one step
    };

    explicit Hold(const std::vector<std::string>& targets, Sync sync = Sync::EachFile);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Also holds every file written anywhere below `folder`, which exists: the files of
    // a step that are not known by name in advance.
    void holdBelow(const std::string& folder);

    // Puts the files taken in place. First every one not yet on disk is synced; when one
    // cannot be, none is renamed and all are removed. Then they are renamed in order,
    // and each folder that got one (and the folder holding it) is synced once, so that
    // once this returns every file is on disk under its name. False at the first that
    // cannot be synced or put in place: error() says why and failedTarget() which; the
    // ones after it are removed, the ones renamed before it stay in place.
    bool publish();
    const std::string& error() const { return error_; }
    const std::string& failedTarget() const { return failedTarget_; }

  private:
    friend class HUTAtomicFile;
    struct Held {
      std::string place;
      std::string temp;
      std::string destination;
      std::string target;
      Mode mode;
      HUTSignals::TemporaryFile listed;  // the temporary stays listed for the signal handler
      bool synced;                       // its data is on disk already
      std::uint64_t device;              // the temporary written, known again by these
      std::uint64_t inode;
    };
    // The innermost live hold that holds `place`; null when none does.
    static Hold* holding_(const std::string& place);
    // Whether this hold names `place` or holds a folder above it.
    bool holds_(const std::string& place) const;
    void take_(Held file);
    // Syncs the files not on disk yet; false (error_, failedTarget_) at the first that fails.
    bool syncData_(const std::vector<Held>& files);

    Sync sync_;
    std::vector<std::string> places_;
    std::vector<std::string> folders_;  // resolved, each ending in '/'
    std::vector<Held> held_;
    Hold* outer_ = nullptr;
    std::string error_;
    std::string failedTarget_;
  };

private:
  bool fail_(const std::string& what, int err);
  void resolveDestination_();
  // The target's place (its folder resolved, then its name), by which a hold knows it.
  static std::string placeOf_(const std::string& destination);
  // Renames a complete temporary onto its destination as `mode` says, and with
  // `syncFolder` syncs the folder then; false with `error` set (and the temporary
  // removed) when that fails.
  static bool rename_(const std::string& temp, const std::string& destination, const std::string& target, Mode mode,
                      bool syncFolder, std::string& error, bool& targetExisted);
  // The name of a fresh temporary in `folder` (ending in '/') for the file `name`.
  static std::string temporaryName_(const std::string& folder, const std::string& name, bool shortName);

  // How much is written before it is sent on to the disk, without waiting.
  static constexpr std::uint64_t kWriteBehind = std::uint64_t(8) << 20;

  std::string target_;
  std::string destination_;
  std::string temp_;
  HUTSignals::TemporaryFile listed_;
  std::string error_;
  Mode mode_;
  int fd_ = -1;
  bool targetExisted_ = false;
  bool failed_ = false;
  std::uint64_t written_ = 0;
  std::uint64_t startedTo_ = 0;
};
