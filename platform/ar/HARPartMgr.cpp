/*
 * Builds the part catalogue once from fixed tables: each family row gets an architecture object,
 * and each part row becomes a named part linked to its family. Lookup is a linear,
 * case-insensitive scan of the parts by name.
 */
#include "platform/ar/HARPartMgr.h"

#include "platform/st/HSTStringUtils.h"

namespace {
struct PartRow {
  const char* family;
  const char* device;
  const char* package;
  const char* speed;
  const char* tempGrade;
  const char* voltageGrade;
};

struct FamilyRow {
  const char* name;
  const char* arch;
  bool newer;
};

// A small catalogue: two families of the older generation, one of the newer
// generation whose parts carry temperature and voltage grades.
const FamilyRow kFamilies[] = {
    {"Lumera7", "lumera7", false},
    {"Corvex7", "corvex7", false},
    {"LumeraUS", "lumeraus", true},
};

// The first is the default part of a new project.
const PartRow kParts[] = {
    {"Lumera7", "qd7l585t", "bga1157", "-3", "", ""},
    {"Lumera7", "qd7l585t", "bga1157", "-2", "", ""},
    {"Lumera7", "qd7l485t", "fbg676", "-1", "", ""},
    {"Corvex7", "qd7c325t", "fbg900", "-2", "", ""},
    {"Corvex7", "qd7c160t", "ffg676", "-1", "", ""},
    {"LumeraUS", "qdlu9p", "flga2104", "-2", "e", ""},
    {"LumeraUS", "qdlu9p", "flga2104", "-1", "i", ""},
    {"LumeraUS", "qdlu3p", "ffvc1517", "-2", "e", "l"},
};
}  // namespace

HARPartMgr* HARPartMgr::getGlobal() {
  static HARPartMgr mgr;
  return &mgr;
}

HARPartMgr::HARPartMgr() {
  for (const FamilyRow& f : kFamilies) {
    // An architecture and its family are appended together, so family i points at architecture i.
    // The vectors own both, so the raw pointer lives as long as the manager.
    archs_.push_back(std::make_unique<HDPAArch>(f.arch, f.newer));
    families_.push_back(std::make_unique<HDPAArchFamily>(f.name, archs_.back().get()));
  }
  for (const PartRow& p : kParts) {
    const HDPAArchFamily* family = nullptr;
    // The last matching family wins, and a row naming no known family gets a null family.
    for (const auto& f : families_) {
      if (f->getName() == p.family) family = f.get();
    }
    // Grades are appended only when non-empty. For example, qdlu3p, ffvc1517, -2, e and l give
    // qdlu3pffvc1517-2-e-l, while a row without grades gives qd7l585tbga1157-3.
    std::string name = std::string(p.device) + p.package + p.speed;
    if (*p.tempGrade) name += std::string("-") + p.tempGrade;
    if (*p.voltageGrade) name += std::string("-") + p.voltageGrade;
    parts_.push_back(std::make_unique<HDARPart>(name, family, p.device, p.package, p.speed, p.tempGrade,
                                                p.voltageGrade));
  }
}

// Returns the first part whose name matches ignoring case; an empty name is refused before the
// scan.
const HDARPart* HARPartMgr::getPart(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (const auto& p : parts_) {
    if (HSTStringUtils::iequals(p->getName(), name)) return p.get();
  }
  return nullptr;
}
