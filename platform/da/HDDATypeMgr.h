// The registry of source-file types the project database knows, looked up by
// id, by the token stored in composite files, or by a file's extension.
#pragma once

#include <string>
#include <vector>

#include "platform/da/HDDASrcFileType.h"

class HDDATypeMgr {
public:
  static HDDATypeMgr* getGlobal();

  // Null for an id the database does not know.
  const HDDASrcFileType* getSFTForId(unsigned id) const;
  // Null for an unknown token; tokens compare without regard to case.
  const HDDASrcFileType* getSFTForToken(const std::string& token) const;
  // The type of a file with this extension (without the dot, any case); null when none fits.
  const HDDASrcFileType* getSFTForExt(const std::string& ext) const;

private:
  HDDATypeMgr();
  std::vector<HDDASrcFileType> types_;
};
