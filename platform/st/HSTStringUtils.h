// String helpers of the suite, used where names, extensions and languages are
// compared or normalised without regard to case.
#pragma once

#include <cstddef>
#include <string>

class HSTStringUtils {
public:
  static std::string to_lower(const std::string& s);
  static std::string to_upper(const std::string& s);
  static bool iequals(const std::string& a, const std::string& b);
  // How often `c` occurs in `s`.
  static std::size_t count(const std::string& s, char c);
  // How often `sub` occurs in `s`, counting occurrences that do not overlap; 0 for an empty `sub`.
  static std::size_t count(const std::string& s, const std::string& sub);
};
