// One value of an IP parameter together with where it came from: the core's
// default, propagated from the design, or set by the user (or a tool acting
// for the user).
#pragma once

#include <string>
#include <utility>

class HRSBMoParamValue {
public:
  enum ValueSource : int { SOURCE_DEFAULT = 0, SOURCE_PROPAGATED = 1, SOURCE_USER = 2 };

  HRSBMoParamValue() = default;
  HRSBMoParamValue(std::string value, int source) : value_(std::move(value)), source_(source) {}

  const std::string& getValue() const { return value_; }
  int getValueSource() const { return source_; }

  // The word an IP file stores for a source ("default", "propagated", "user");
  // empty for a number that is none of them.
  static std::string getSourceName(int source);
  // False when `name` is none of those words.
  static bool getSourceForName(const std::string& name, int& source);

private:
  std::string value_;
  int source_ = SOURCE_DEFAULT;
};
