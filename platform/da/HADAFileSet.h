// A named group of a project's source files (design sources, a simulation set,
// constraints). Adding a file of a kind that has a registered composite-file
// factory builds its composite file and loads it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/st/HSTVector.h"

class HADAFileMgr;
class HDDASrcDB;
class HDDASrcFile;
class HDDASrcFileType;
class HDGUIStatus;

class HADAFileSet {
public:
  HADAFileSet(std::string name, int type, HADAFileMgr* mgr);
  ~HADAFileSet();
  HADAFileSet(const HADAFileSet&) = delete;
  HADAFileSet& operator=(const HADAFileSet&) = delete;

  const std::string& getName() const { return name_; }
  int getType() const { return type_; }
  HADAFileMgr* getFileMgr() const { return mgr_; }
  // The project's source database; null when the set is not in a project.
  HDDASrcDB* getSrcDB() const;

  // The file of that path (compared after making both absolute); null when none.
  HDDASrcFile* getSrcFile(const std::string& path) const;
  // Adds one file; null when `type` is null or the path is already in the set.
  // A composite file built for it is loaded at once; when its own file cannot be
  // read, the file is added all the same with its composite empty (see
  // HDDACompositeFile::getLoadError) and a warning ("@39-440@%s%s") says why.
  HDDASrcFile* addSrcFile(const std::string& path, const HDDASrcFileType* type);
  // Removes and destroys the given files of this set; false when one was not in it.
  bool delSrcFiles(const HSTVector<HDDASrcFile*>& files, bool notify);
  // The files of `paths` that can be added: existing files of a known kind that
  // are not in the set yet, and with `recurse` such files inside listed folders.
  void searchForSrcFiles(const HSTVector<std::string>& paths, bool recurse, HSTVector<std::string>& found,
                         HDGUIStatus& status) const;
  // Adds the files (and with `recurse` the files inside folders) of a known kind.
  // With `skipExisting` files already in the set are passed over; otherwise they
  // make the result false. The result is false when any file could not be added.
  bool addSrcFilesAndDirs(const HSTVector<std::string>& paths, bool recurse, HDGUIStatus& status,
                          bool skipExisting);

  // Makes the files `source` added to this set exactly those of `paths` that are
  // existing files of a known kind, in the order of `paths`, placed where its
  // first file was (at the end when it had none); files it added that `paths`
  // no longer names are taken out. A path the set holds for someone else (the
  // user, another source) stays theirs and where it is. Files kept keep their
  // entries (library, flags). Returns the files newly added.
  std::vector<HDDASrcFile*> setFilesAddedBy(const std::string& source, const HSTVector<std::string>& paths);

  const std::vector<std::unique_ptr<HDDASrcFile>>& getSrcFiles() const { return files_; }

private:
  // A new entry for an existing file of that kind, its composite file loaded.
  std::unique_ptr<HDDASrcFile> makeFile_(const std::string& fullPath, const HDDASrcFileType* type);

  std::string name_;
  int type_;
  HADAFileMgr* mgr_;
  std::vector<std::unique_ptr<HDDASrcFile>> files_;
  // The files by their absolute path: a project of many files is read, and its
  // files looked up, without going through the whole list each time.
  std::unordered_map<std::string, HDDASrcFile*> byPath_;
};
