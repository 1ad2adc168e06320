/*
 * Keeps a process-wide table of named string settings whose current values start as copies of the
 * built-in defaults. Only names present in the defaults can be read, set or reset.
 */
#include "platform/acg/HPAParamMgr.h"

HPAParamMgr* HPAParamMgr::getParamMgr() {
  static HPAParamMgr mgr;
  return &mgr;
}

// values_ is declared after defaults_ and so initialised after it, which means the copy sees the
// filled map.
HPAParamMgr::HPAParamMgr() : defaults_{{"project.defaultLibrary", "work"}}, values_(defaults_) {}

std::string HPAParamMgr::getValueAsString(const std::string& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

bool HPAParamMgr::setValue(const std::string& name, const std::string& value) {
  const auto it = values_.find(name);
  if (it == values_.end()) return false;
  it->second = value;
  return true;
}

void HPAParamMgr::resetValue(const std::string& name) {
  const auto it = defaults_.find(name);
  // An unknown name leaves values_ unchanged.
  if (it != defaults_.end()) values_[name] = it->second;
}
