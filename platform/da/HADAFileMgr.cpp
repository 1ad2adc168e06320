/*
 * Owns a project's file sets in creation order; each name is non-empty and unique, and lookup
 * scans by exact name.
 */
#include "platform/da/HADAFileMgr.h"

#include "platform/da/HADAFileSet.h"

HADAFileMgr::HADAFileMgr(HDDASrcDB* db) : db_(db) {}

HADAFileMgr::~HADAFileMgr() = default;

HADAFileSet* HADAFileMgr::getFileSet(const std::string& name) const {
  for (const auto& set : sets_) {
    if (set->getName() == name) return set.get();
  }
  return nullptr;
}

HADAFileSet* HADAFileMgr::createFileSet(const std::string& name, int type, bool /*show*/) {
  // The lookup makes a second set of an existing name fail rather than shadow the first.
  if (name.empty() || getFileSet(name) != nullptr) return nullptr;
  sets_.push_back(std::make_unique<HADAFileSet>(name, type, this));
  return sets_.back().get();
}
