// A value of a wave as a comparison report shows it, exactly and in the signal's
// radix: a bit as 0 or 1; a signed number in signed decimal and an unsigned one in
// decimal, with its fraction when the signal is fixed point (-3 with two fraction bits
// is -0.75); a floating-point number as its shortest exact decimal; a value with
// unknown bits as its binary digits (b01x1, or x when no bit is known).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class HDSWaValueText {
public:
  // Values wider than this are shown in hexadecimal (h...), still exactly.
  static constexpr std::size_t kMaxDecimalBits = 4096;

  // `digits`: '0', '1' or 'x', the most significant first.
  static std::string bits(std::string_view digits, bool isSigned, std::int32_t fraction, bool floatingPoint);
  static std::string real(double value);
};
