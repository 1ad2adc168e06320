// One source file of a project, either directly in a file set or as a member of
// a composite file. A file of a kind that has a registered composite-file
// factory owns the composite file built on it.
#pragma once

#include <memory>
#include <string>

#include "platform/da/HDDASrcAttrs.h"

class HADAFileSet;
class HDDACompositeFile;
class HDDASrcFileType;

class HDDASrcFile {
public:
  // `owner` is the composite file holding this file as a member; null for a file of a file set.
  HDDASrcFile(std::string path, const HDDASrcFileType* type, HADAFileSet* fileSet, HDDACompositeFile* owner);
  ~HDDASrcFile();
  HDDASrcFile(const HDDASrcFile&) = delete;
  HDDASrcFile& operator=(const HDDASrcFile&) = delete;

  // The full path.
  const std::string& getPath() const { return path_; }
  // A composite file knows its members by the path they were added with: a
  // member's path is changed only for a moment and put back (as a copy is written).
  void setPath(const std::string& path) { path_ = path; }
  const HDDASrcFileType* getSrcFileType() const { return type_; }
  // The composite file built on this file; null when its kind has none.
  HDDACompositeFile* getCompositeFile() const { return composite_.get(); }
  HDDASrcAttrs* getAttrs() { return &attrs_; }
  const HDDASrcAttrs* getAttrs() const { return &attrs_; }
  HADAFileSet* getFileSet() const { return fileSet_; }
  // The composite file this file is a member of; null for a file of a file set.
  HDDACompositeFile* getOwnerComposite() const { return owner_; }

  // The file's library; when it has none of its own and `orDefault` is true, the
  // project's default library.
  std::string getLibrary(bool orDefault) const;
  void setLibrary(const std::string& library) { library_ = library; }

  // The folder a composite file recorded for the member (where its paths are relative to).
  void setRecordedDir(const std::string& dir) { recordedDir_ = dir; }
  const std::string& getRecordedDir() const { return recordedDir_; }

  // The full path of the source (a DSP source's model, say) whose generation
  // added this file to its file set; empty for a file the user added. A source
  // takes out again only what it added, never a user's file of the same name.
  const std::string& getAddedBy() const { return addedBy_; }
  void setAddedBy(const std::string& source) { addedBy_ = source; }

  // Takes ownership of the composite file built on this file.
  void setCompositeFile(std::unique_ptr<HDDACompositeFile> composite);

private:
  std::string path_;
  const HDDASrcFileType* type_;
  HADAFileSet* fileSet_;
  HDDACompositeFile* owner_;
  HDDASrcAttrs attrs_;
  std::string library_;
  std::string recordedDir_;
  std::string addedBy_;
  std::unique_ptr<HDDACompositeFile> composite_;
};
