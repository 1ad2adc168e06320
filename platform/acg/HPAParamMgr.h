// The suite's parameters: named settings with built-in defaults that a project
// or the user may change.
#pragma once

#include <map>
#include <string>

class HPAParamMgr {
public:
  static HPAParamMgr* getParamMgr();

  // The value of a known parameter; empty for an unknown name.
  std::string getValueAsString(const std::string& name) const;
  // False (and nothing changed) for an unknown name.
  bool setValue(const std::string& name, const std::string& value);
  // Back to the built-in default.
  void resetValue(const std::string& name);

private:
  HPAParamMgr();
  std::map<std::string, std::string> defaults_;
  std::map<std::string, std::string> values_;
};
