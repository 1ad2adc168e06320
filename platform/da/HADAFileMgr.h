// The file sets of one project, by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

class HADAFileSet;
class HDDASrcDB;

class HADAFileMgr {
public:
  explicit HADAFileMgr(HDDASrcDB* db);
  ~HADAFileMgr();
  HADAFileMgr(const HADAFileMgr&) = delete;
  HADAFileMgr& operator=(const HADAFileMgr&) = delete;

  HDDASrcDB* getSrcDB() const { return db_; }
  // Null when the project has no file set of that name.
  HADAFileSet* getFileSet(const std::string& name) const;
  // A new, empty file set; null when the name is empty or already taken. The
  // flag asks the suite to show the set at once; the stand-in shows nothing.
  HADAFileSet* createFileSet(const std::string& name, int type, bool show);
  // Every file set, in the order they were made.
  const std::vector<std::unique_ptr<HADAFileSet>>& getFileSets() const { return sets_; }

private:
  HDDASrcDB* db_;
  std::vector<std::unique_ptr<HADAFileSet>> sets_;
};
