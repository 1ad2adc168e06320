#include "waveviewer/HDSWaWfvRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

// The format reads its integers with strtol: the C library is the reference, and the
// rule must give the same number for every field, including those past the range.
TEST(HDSWaWfvRules, IntegersReadAsStrtolWithoutWrapping) {
  std::vector<std::string> fields = {"",       "42",       "  42",  "\t\n 3x", "+7",   "-7",  "0x10", "12abc",
                                     "+-5",    "- 5",      "007",   "-0",     "1e3",  " +",  "\r",   "9",
                                     "9223372036854775807",  "9223372036854775808",  "-9223372036854775808",
                                     "-9223372036854775809", "18446744073709551617", "-18446744073709551617",
                                     "99999999999999999999999999999999999999"};
  std::mt19937 rng(5);
  const std::string alphabet = "0123456789+- \tx";
  for (int i = 0; i < 2000; ++i) {
    std::string f;
    for (std::size_t n = rng() % 24; n > 0; --n) f += alphabet[rng() % alphabet.size()];
    fields.push_back(f);
  }
  for (const std::string& f : fields) {
    EXPECT_EQ(HDSWaWfvRules::parseInteger(f), std::strtol(f.c_str(), nullptr, 10)) << f;
  }
}

TEST(HDSWaWfvRules, NumbersOfSignalDescriptions) {
  EXPECT_EQ(HDSWaWfvRules::parseNumber(" 2.5 "), 2.5);
  EXPECT_FALSE(HDSWaWfvRules::parseNumber("2.5x"));
  EXPECT_FALSE(HDSWaWfvRules::parseNumber(""));
  EXPECT_EQ(HDSWaWfvRules::parseSamplePeriod(" -INF "), std::numeric_limits<double>::infinity());
  EXPECT_EQ(HDSWaWfvRules::parseTime("12.5abc"), 12.5);
  EXPECT_EQ(HDSWaWfvRules::parseTime("abc"), 0.0);

  EXPECT_FALSE(HDSWaWfvRules::checkWidth(0));
  EXPECT_FALSE(HDSWaWfvRules::checkWidth(HDSWaWfvRules::kMaxWidth));
  EXPECT_TRUE(HDSWaWfvRules::checkWidth(HDSWaWfvRules::kMaxWidth + 1));
  EXPECT_TRUE(HDSWaWfvRules::checkWidth(-1));
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0}) {
    EXPECT_TRUE(HDSWaWfvRules::checkTimeScale(bad)) << bad;
    EXPECT_TRUE(HDSWaWfvRules::checkSampleCount(bad)) << bad;
    EXPECT_TRUE(HDSWaWfvRules::checkClockPeriod(bad, true)) << bad;
    EXPECT_FALSE(HDSWaWfvRules::checkClockPeriod(bad, false)) << "unused without time tags";
  }
  EXPECT_FALSE(HDSWaWfvRules::checkTimeScale(-0.0));
  EXPECT_FALSE(HDSWaWfvRules::checkTimeRange(1.0, 1e15, true));
  EXPECT_TRUE(HDSWaWfvRules::checkTimeRange(1.0, 1e16, true));
  EXPECT_FALSE(HDSWaWfvRules::checkTimeRange(1.0, 1e16, false));
}

}  // namespace
