/*
 * Holds one source file's path, type, file set and owning composite file, and resolves its library
 * through the project database when it has none of its own.
 */
#include "platform/da/HDDASrcFile.h"

#include "platform/acg/HPAParamMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcDB.h"

HDDASrcFile::HDDASrcFile(std::string path, const HDDASrcFileType* type, HADAFileSet* fileSet,
                         HDDACompositeFile* owner)
    : path_(std::move(path)), type_(type), fileSet_(fileSet), owner_(owner) {}

HDDASrcFile::~HDDASrcFile() = default;

std::string HDDASrcFile::getLibrary(bool orDefault) const {
  // A library of the file's own wins; with none and orDefault false, the empty string comes back.
  if (!library_.empty() || !orDefault) return library_;
  // Without a file set or a database behind it, the suite's parameter is used in place of the
  // project's default.
  const HDDASrcDB* db = fileSet_ ? fileSet_->getSrcDB() : nullptr;
  return db ? db->getDefaultLibrary() : HPAParamMgr::getParamMgr()->getValueAsString("project.defaultLibrary");
}

void HDDASrcFile::setCompositeFile(std::unique_ptr<HDDACompositeFile> composite) {
  // Replacing the composite file destroys any earlier one this file owned.
  composite_ = std::move(composite);
}
