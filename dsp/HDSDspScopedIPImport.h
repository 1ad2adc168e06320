// One import of scoped IPs into a DSP source: the source's .bxml file is read
// and its members listed once, every IP file is entered, and the file is
// written once at the end; the source's older members are found by file name
// from one index. An import of many IPs so costs what reading and writing the
// file once does, not that for every IP.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class HDDASrcFile;
class HDSDspCompositeFile;

class HDSDspScopedIPImport {
public:
  // `file` (may be null) is the DSP source whose members removeMember finds.
  HDSDspScopedIPImport(std::string bxmlPath, HDSDspCompositeFile* file);
  // Writes what was entered and not written yet (see commit), so that IPs made
  // before an error are still recorded.
  ~HDSDspScopedIPImport();
  HDSDspScopedIPImport(const HDSDspScopedIPImport&) = delete;
  HDSDspScopedIPImport& operator=(const HDSDspScopedIPImport&) = delete;

  // Removes the first member of the source whose file name is `fileName`, as
  // HDSDspCompositeFile::delSrcFile(fileName) does (throws as it does).
  bool removeMember(const std::string& fileName);
  // Enters the IP file in the .bxml file as HDSDspScopedIP::addScopedIPtoBxml
  // describes: before every closing file-collection tag, relative to the file's
  // folder, with the last library the file names (else `library`), once. A file
  // that cannot be read and an entry XML cannot hold are errors (sent).
  void enter(std::string ipFilePath, const std::string& library);
  // Writes the file when something was entered since the last commit, replacing
  // it as a whole (a link at its name is replaced, not written through).
  void commit();

private:
  bool load_();

  std::string bxmlPath_;
  HDSDspCompositeFile* file_;
  bool loaded_ = false;
  bool readable_ = false;
  std::string unreadable_;  // why the file could not be read
  std::vector<std::string> lines_;
  std::unordered_set<std::string> listed_;
  // The library the file names last, as XML text; empty when it names none.
  std::string namedLibrary_;
  std::string pending_;
  bool indexed_ = false;
  std::unordered_map<std::string, std::deque<HDDASrcFile*>> membersByName_;
};
