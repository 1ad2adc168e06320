/*
 * Tests the static helpers of HDSWaWfvRules against the C library and against each other. Integer
 * fields must parse exactly as strtol does, on both listed edge cases and random strings. Number,
 * period and time parsing are checked against strtod, and the width, scale, count, clock and range
 * checks are tested on their limits. Text and binary values are turned into bit blocks and into
 * digit strings, and the two must agree character by character.
 */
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
  // The list holds values just inside and just outside the 64-bit range, and values far past it,
  // where strtol clamps to its limits instead of wrapping.
  std::vector<std::string> fields = {"",       "42",       "  42",  "\t\n 3x", "+7",   "-7",  "0x10", "12abc",
                                     "+-5",    "- 5",      "007",   "-0",     "1e3",  " +",  "\r",   "9",
                                     "9223372036854775807",  "9223372036854775808",  "-9223372036854775808",
                                     "-9223372036854775809", "18446744073709551617", "-18446744073709551617",
                                     "99999999999999999999999999999999999999"};
  // A fixed seed gives the same 2000 random fields on every run, each 0 to 23 characters long.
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
  for (const char* t : {"0", "007", " 42 ", "999999999999999", "9999999999999999", "12345678901234567890", "-0",
                        "+3", "0x1p3", "1e3", "4.", "", "2147483648"}) {
    // The expected value is strtod on the trimmed text; the sign bit is compared separately, since
    // EXPECT_EQ cannot tell -0 from 0.0.
    const double expected = std::strtod(std::string(HDSWaWfvRules::trim(t)).c_str(), nullptr);
    EXPECT_EQ(HDSWaWfvRules::parseTime(t), expected) << t;
    EXPECT_EQ(std::signbit(HDSWaWfvRules::parseTime(t)), std::signbit(expected)) << t;
  }

  // A true result flags a bad width: 0 and kMaxWidth pass, one past kMaxWidth and -1 do not.
  EXPECT_FALSE(HDSWaWfvRules::checkWidth(0));
  EXPECT_FALSE(HDSWaWfvRules::checkWidth(HDSWaWfvRules::kMaxWidth));
  EXPECT_TRUE(HDSWaWfvRules::checkWidth(HDSWaWfvRules::kMaxWidth + 1));
  EXPECT_TRUE(HDSWaWfvRules::checkWidth(-1));
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0}) {
    EXPECT_TRUE(HDSWaWfvRules::checkTimeScale(bad)) << bad;
    EXPECT_TRUE(HDSWaWfvRules::checkSampleCount(bad)) << bad;
    EXPECT_TRUE(HDSWaWfvRules::checkClockPeriod(bad, true)) << bad;
    // The clock period is checked only when time tags are present.
    EXPECT_FALSE(HDSWaWfvRules::checkClockPeriod(bad, false)) << "unused without time tags";
  }
  EXPECT_FALSE(HDSWaWfvRules::checkTimeScale(-0.0));
  // With tags, an end of 1e15 is accepted and 1e16 is rejected; without tags the range is not
  // checked.
  EXPECT_FALSE(HDSWaWfvRules::checkTimeRange(1.0, 1e15, true));
  EXPECT_TRUE(HDSWaWfvRules::checkTimeRange(1.0, 1e16, true));
  EXPECT_FALSE(HDSWaWfvRules::checkTimeRange(1.0, 1e16, false));
}

// The digits a writer takes are the bits the records take, character for character.
TEST(HDSWaWfvRules, DigitsAreTheBits) {
  using Block = HDSWaWfvRules::Block;
  constexpr std::size_t kBits = std::numeric_limits<Block>::digits;
  auto shown = [](const std::vector<Block>& blocks, std::size_t n) {
    std::string s;
    // Bit i is read least significant first from block i / kBits; with 64-bit blocks, bit 70 is
    // bit 6 of block 1.
    for (std::size_t i = 0; i < n; ++i) s += (blocks[i / kBits] >> (i % kBits)) & 1 ? '1' : '0';
    return s;
  };
  std::mt19937 rng(11);
  const std::string alphabet = "0123456789X x\x01";
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = rng() % 140;
    std::string text;
    // Two rounds in three draw only from '0', '1' and '2'; the rest also draw X, spaces, x and
    // \x01.
    for (std::size_t i = 0; i < n; ++i) text += round % 3 ? alphabet[rng() % 3] : alphabet[rng() % alphabet.size()];
    // n / kBits + 1 blocks always cover n bits; n = 64 gives two blocks.
    std::vector<Block> blocks(n / kBits + 1, 0);
    const bool known = HDSWaWfvRules::textBits(text.data(), n, blocks.data());
    std::string digits(n, '?');
    EXPECT_EQ(HDSWaWfvRules::textDigits(text.data(), n, digits.data()), known) << text;
    EXPECT_EQ(digits, shown(blocks, n)) << text;

    const std::size_t width = rng() % 140;
    // nbytes runs from 0 up to valueBytes(width), so byte inputs shorter than the width are
    // covered too.
    const std::size_t nbytes = rng() % (HDSWaWfvRules::valueBytes(width) + 1);
    std::vector<unsigned char> bytes(nbytes + 1);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    std::vector<Block> bits(width / kBits + 1, 0);
    HDSWaWfvRules::binaryBits(bytes.data(), nbytes, width, bits.data());
    std::string binary(width, '?');
    HDSWaWfvRules::binaryDigits(bytes.data(), nbytes, width, binary.data());
    EXPECT_EQ(binary, shown(bits, width)) << width << " bits from " << nbytes << " bytes";
  }
}

}  // namespace
