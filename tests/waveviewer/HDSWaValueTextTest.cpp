// Values in a comparison report: exact, in the signal's radix, whatever the width.
#include <gtest/gtest.h>

#include <string>

#include "waveviewer/HDSWaValueText.h"

namespace {

TEST(HDSWaValueText, ShowsEachValueExactlyInItsRadix) {
  struct Case {
    std::string digits;
    bool isSigned;
    int fraction;
    bool floatingPoint;
    std::string text;
  } cases[] = {
      {"1", false, 0, false, "1"},
      {"0101", false, 0, false, "5"},
      {"1111", true, 0, false, "-1"},
      {"1000", true, 0, false, "-8"},
      {"1000", false, 0, false, "8"},
      {"1101", true, 2, false, "-0.75"},
      {"0110", false, 2, false, "1.5"},
      {"0100", true, 2, false, "1"},
      {"01", false, 4, false, "0.0625"},  // more fraction bits than bits
      // 2^69 - 1 and -2^69: past any machine word, still exact.
      {std::string(69, '1'), false, 0, false, "590295810358705651711"},
      {"1" + std::string(69, '0'), true, 0, false, "-590295810358705651712"},
      {"1" + std::string(63, '0'), true, 63, false, "-1"},
      {"0" + std::string(63, '1'), true, 63, false, "0.999999999999999999891579782751449556599254719913005828857421875"},
      {"xxxx", true, 0, false, "x"},
      {"01x1", true, 0, false, "b01x1"},
      {"00111111110000000000000000000000", false, 0, true, "1.5"},                                      // float 1.5
      {"0011111110111001100110011001100110011001100110011001100110011010", false, 0, true, "0.1"},   // double 0.1
      {"000001111", false, 0, true, "hf"},  // floating point of no IEEE width: its bits
      {"1" + std::string(4999, '0'), false, 0, false, "h8" + std::string(1249, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits.substr(0, 80));
    EXPECT_EQ(HDSWaValueText::bits(c.digits, c.isSigned, c.fraction, c.floatingPoint), c.text);
  }
  EXPECT_EQ(HDSWaValueText::real(0.1), "0.1");
  EXPECT_EQ(HDSWaValueText::real(-2e300), "-2e+300");
  EXPECT_EQ(HDSWaValueText::real(1.0 / 3), "0.3333333333333333");
}

}  // namespace
