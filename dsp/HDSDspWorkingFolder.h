// The checked working folder of a DSP source: the only folder in which the
// library removes anything. It is resolved (canonical, forward slashes) and is
// never empty, the file-system root, the user's home folder or a folder holding
// it, nor the project's folder or a folder holding that; such a folder is
// refused with a catalogue error naming it before anything is touched. Every
// housekeeping step is given one of these and removes through it.
#pragma once

#include <string>

#include "platform/ut/HUTFileUtils.h"

class HDSDspWorkingFolder {
public:
  // What a removal left behind.
  enum class Outcome {
    Gone,    // nothing of the entry is left (or there was nothing)
    Kept,    // kept on purpose (outside the folder, the folder itself, another file system); a warning says so
    Failed,  // a removal was tried and failed; the caller reports it
  };

  // Checks `dir` as the working folder of a DSP source of the project whose
  // folder is `projectDir` (empty when the project is not known or has none).
  // Throws HEXAll with a "dsp" error naming `dir` when it is refused.
  HDSDspWorkingFolder(const std::string& dir, const std::string& projectDir);

  // The resolved folder.
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string file(const std::string& relative) const;

  // Removes `path` (with `recursive`, a folder and everything in it) when it lies
  // strictly inside this folder, never through a link (a link goes as a link) and
  // never on another file system. What is kept on purpose is named in a warning of
  // its own; a failure is left to the caller, who knows what the entry was.
  Outcome remove(const std::string& path, bool recursive) const;
  // The same as one removal of a step that removes many entries of the folder
  // (see HUTFileUtils::FolderRemoval); `step` is made on path().
  Outcome remove(const std::string& path, bool recursive, HUTFileUtils::FolderRemoval& step) const;

  // The text of a file the DSP tool wrote in this folder for the library to read
  // (its callback script, its IP script, its simulation list). False when nothing
  // has that name. Throws HEXAll before anything of it is read or run when the
  // file the name leads to lies outside the folder, or has another name too (a
  // hard link) ("@39-401@%s%s": a link planted there would have the library read
  // or run another file), or when it
  // is not a regular file or cannot be read ("@39-402@%s%s"; a pipe is found out
  // without blocking).
  bool readToolFile(const std::string& path, std::string& text) const;

  // Whether `name` can stand as a single file name in the folder: not empty,
  // not "." or "..", without '/', '\' or a NUL byte.
  static bool isSingleName(const std::string& name);
  // Throws HEXAll "@39-204@%s" unless isSingleName(name).
  static void checkSourceName(const std::string& name);

private:
  static void refuse_(const char* id, const std::string& dir);
  Outcome outcome_(const std::string& path, const HUTFileUtils::Removal& r) const;

  std::string path_;
};
