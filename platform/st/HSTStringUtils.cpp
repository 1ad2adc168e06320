/*
 * Thin wrappers over Boost case conversion and comparison, plus two counting helpers.
 */
#include "platform/st/HSTStringUtils.h"

#include <algorithm>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>

std::string HSTStringUtils::to_lower(const std::string& s) { return boost::algorithm::to_lower_copy(s); }

std::string HSTStringUtils::to_upper(const std::string& s) { return boost::algorithm::to_upper_copy(s); }

bool HSTStringUtils::iequals(const std::string& a, const std::string& b) { return boost::algorithm::iequals(a, b); }

std::size_t HSTStringUtils::count(const std::string& s, char c) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

std::size_t HSTStringUtils::count(const std::string& s, const std::string& sub) {
  // An empty sub would match at every position without advancing, so it is answered at once.
  if (sub.empty()) return 0;
  std::size_t n = 0;
  // Searching resumes after each match, so count("aaaa", "aa") is 2, not 3.
  for (auto pos = s.find(sub); pos != std::string::npos; pos = s.find(sub, pos + sub.size())) ++n;
  return n;
}
