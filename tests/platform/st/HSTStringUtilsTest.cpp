/*
 * Checks the case helpers, the case-insensitive comparison and the counting of characters and
 * substrings in HSTStringUtils.
 */
#include "platform/st/HSTStringUtils.h"

#include <gtest/gtest.h>

TEST(HSTStringUtils, CaseAndCount) {
  EXPECT_EQ(HSTStringUtils::to_lower("Inf .SLX"), "inf .slx");
  EXPECT_EQ(HSTStringUtils::to_upper("vhdl"), "VHDL");
  EXPECT_TRUE(HSTStringUtils::iequals("Verilog", "VERILOG"));
  EXPECT_FALSE(HSTStringUtils::iequals("Verilog", "VHDL"));
  EXPECT_EQ(HSTStringUtils::count("a/b/c", '/'), 2u);
  // "aaaa" holds "aa" twice, so matches do not overlap (overlapping would give 3), and an empty
  // pattern counts 0.
  EXPECT_EQ(HSTStringUtils::count("aaaa", "aa"), 2u);
  EXPECT_EQ(HSTStringUtils::count("abc", ""), 0u);
}
