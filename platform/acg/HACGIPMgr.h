// The IP instances of one project, made from the catalogue's cores: scoped
// IPs that belong to a DSP source and project-wide IPs listed in a file set.
// Each project has one manager, reached from any of its file sets.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/acg/HACGVersionedIdentifier.h"
#include "platform/st/HSTVector.h"

class HACGIPInst;
class HADAFileSet;
class HDDACompositeFile;
class HDDASrcDB;
class HDGUIStatus;

class HACGIPMgr {
public:
  explicit HACGIPMgr(HDDASrcDB* db);
  ~HACGIPMgr();
  HACGIPMgr(const HACGIPMgr&) = delete;
  HACGIPMgr& operator=(const HACGIPMgr&) = delete;

  // The manager of the project the file set belongs to; null when the set is
  // null or not in a project.
  static HACGIPMgr* getIPMgr(const HADAFileSet* fileSet);

  // Creates the IP `moduleName` of the core `id` under `ipDir` (which must exist)
  // as ipDir/M/M.xci with every parameter at its default, scoped to the DSP
  // source `file`, and writes its files. Returns the instance, or null with the
  // reasons in `messages`: an unknown core, an unreadable catalogue, a module
  // name that is not a plain HDL identifier (it becomes a folder, a file name and
  // an HDL name), a missing folder, a file that could not be written. Creating
  // an instance at the path of one the manager knows renews that instance (the
  // same object, back at the defaults).
  HACGIPInst* createDSPScopedIP(const HACGVersionedIdentifier& id, const std::string& moduleName,
                                const std::string& ipDir, HDDACompositeFile* file, HSTVector<std::string>& messages,
                                HDGUIStatus& status);
  // The same for a project-wide IP, whose IP file is then added to `fileSet`.
  HACGIPInst* createIP(const HACGVersionedIdentifier& id, const std::string& moduleName, const std::string& ipDir,
                       HADAFileSet* fileSet, HSTVector<std::string>& messages);

  // The instance of an existing IP file; one the manager has not seen yet (after
  // the project was reopened, say) is read from the file. Null when no such file
  // exists, and when it cannot be read (an error message then says why).
  HACGIPInst* findIPInst(const std::string& path);

  // The project's IPs in module-name order: the scoped ones whose IP file exists
  // and the project-wide ones whose IP file is in a file set of the project. IP
  // files of the project (in file sets, or members of composite sources) that
  // the manager has not seen yet are read first.
  std::vector<HACGIPInst*> getIPInsts();

  // Whether `name` may name an IP: a letter, then letters, digits and single
  // underscores, not ending in an underscore, at most 200 characters, and no
  // reserved word of VHDL or Verilog. False with the reason in `why` otherwise.
  static bool checkModuleName(const std::string& name, std::string& why);

private:
  HACGIPInst* create_(const HACGVersionedIdentifier& id, const std::string& moduleName, const std::string& ipDir,
                      bool scoped, const std::string& scope, HSTVector<std::string>& messages);
  HACGIPInst* load_(const std::string& path, const std::string& key);
  HACGIPInst* known_(const std::string& key) const;
  // Where the project lists the IP file: the DSP source whose member it is, or
  // nothing; `inFileSet` tells whether a file set lists it directly.
  std::string findScope_(const std::string& key, bool& inFileSet) const;
  std::vector<std::string> projectIPFiles_() const;

  struct Entry {
    std::string key;  // the canonical path of the IP file
    std::unique_ptr<HACGIPInst> inst;
  };

  HDDASrcDB* db_;
  // Instances (and their components) are renewed in place and never dropped, so
  // a pointer handed out stays valid as long as the project.
  std::vector<Entry> insts_;
  // Where each key is in insts_: an import of many IPs finds each at once.
  std::unordered_map<std::string, std::size_t> byKey_;
};
