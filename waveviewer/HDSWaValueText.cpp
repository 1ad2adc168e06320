#include "waveviewer/HDSWaValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A whole number without sign as 32-bit limbs, the least significant first.
using Limbs = std::vector<std::uint32_t>;

Limbs limbsOf(std::string_view digits) {
  Limbs out((digits.size() + 31) / 32, 0);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (digits[digits.size() - 1 - i] == '1') out[i / 32] |= std::uint32_t(1) << (i % 32);
  }
  return out;
}

bool isZero(const Limbs& n) {
  return std::all_of(n.begin(), n.end(), [](std::uint32_t l) { return l == 0; });
}

// n = -n in two's complement over its limbs (the magnitude of a negative value).
void negate(Limbs& n, std::size_t bits) {
  std::uint64_t carry = 1;
  for (std::uint32_t& l : n) {
    const std::uint64_t v = static_cast<std::uint64_t>(static_cast<std::uint32_t>(~l)) + carry;
    l = static_cast<std::uint32_t>(v);
    carry = v >> 32;
  }
  if (bits % 32) n.back() &= (std::uint32_t(1) << (bits % 32)) - 1;
}

// Divides n by `d` in place; returns the remainder.
std::uint32_t divide(Limbs& n, std::uint32_t d) {
  std::uint64_t rem = 0;
  for (std::size_t i = n.size(); i-- > 0;) {
    const std::uint64_t cur = (rem << 32) | n[i];
    n[i] = static_cast<std::uint32_t>(cur / d);
    rem = cur % d;
  }
  return static_cast<std::uint32_t>(rem);
}

std::string decimal(Limbs n) {
  if (isZero(n)) return "0";
  std::vector<std::uint32_t> groups;  // of nine digits, the least significant first
  while (!isZero(n)) groups.push_back(divide(n, 1000000000u));
  std::string out = std::to_string(groups.back());
  char buf[16];
  for (std::size_t i = groups.size() - 1; i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%09u", groups[i]);
    out += buf;
  }
  return out;
}

// The bits of n from `from` on, as a number.
Limbs shiftedDown(const Limbs& n, std::size_t from) {
  Limbs out(n.size(), 0);
  for (std::size_t i = 0; i + from < n.size() * 32; ++i) {
    const std::size_t b = i + from;
    if ((n[b / 32] >> (b % 32)) & 1u) out[i / 32] |= std::uint32_t(1) << (i % 32);
  }
  return out;
}

// The digits after the point of the `bits` low bits of n over 2^bits: exact, as the
// fraction's denominator is a power of two.
std::string fractionDigits(const Limbs& n, std::size_t bits) {
  Limbs f((bits + 32) / 32 + 1, 0);
  for (std::size_t b = 0; b < bits && b < n.size() * 32; ++b) {
    if ((n[b / 32] >> (b % 32)) & 1u) f[b / 32] |= std::uint32_t(1) << (b % 32);
  }
  std::string out;
  while (!isZero(f)) {
    std::uint64_t carry = 0;  // f *= 10
    for (std::uint32_t& l : f) {
      const std::uint64_t v = static_cast<std::uint64_t>(l) * 10 + carry;
      l = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    // The digit is what lies at and above bit `bits`; it is cleared for the next round.
    std::uint32_t digit = 0;
    for (std::size_t b = bits; b < bits + 4; ++b) {
      if ((f[b / 32] >> (b % 32)) & 1u) digit |= 1u << (b - bits);
      f[b / 32] &= ~(std::uint32_t(1) << (b % 32));
    }
    out += static_cast<char>('0' + digit);
  }
  return out;
}

std::string hex(std::string_view digits) {
  std::string out = "h";
  const std::size_t lead = digits.size() % 4;
  // Nibbles from the most significant end; the first may be short.
  std::size_t pos = 0;
  std::size_t take = lead ? lead : 4;
  bool leading = true;
  while (pos < digits.size()) {
    unsigned v = 0;
    for (std::size_t k = 0; k < take; ++k) v = v * 2 + (digits[pos + k] == '1');
    pos += take;
    take = 4;
    if (leading && v == 0 && pos < digits.size()) continue;
    leading = false;
    out += "0123456789abcdef"[v];
  }
  return out;
}

}  // namespace

std::string HDSWaValueText::real(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[40];
  // The shortest form that reads back as the same number.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, value);
    if (std::strtod(buf, nullptr) == value) break;
  }
  return buf;
}

std::string HDSWaValueText::bits(std::string_view digits, bool isSigned, std::int32_t fraction, bool floatingPoint) {
  if (digits.empty()) return "";
  if (digits.find('x') != std::string_view::npos) {
    if (digits.find_first_not_of('x') == std::string_view::npos) return "x";
    return "b" + std::string(digits);
  }
  if (floatingPoint && (digits.size() == 32 || digits.size() == 64)) {
    const Limbs n = limbsOf(digits);
    if (digits.size() == 32) {
      float f = 0;
      std::memcpy(&f, n.data(), sizeof f);
      return real(static_cast<double>(f));
    }
    double d = 0;
    const std::uint64_t raw = static_cast<std::uint64_t>(n[1]) << 32 | n[0];
    std::memcpy(&d, &raw, sizeof d);
    return real(d);
  }
  if (digits.size() > kMaxDecimalBits || floatingPoint) return hex(digits);
  Limbs n = limbsOf(digits);
  std::string sign;
  if (isSigned && digits[0] == '1') {
    negate(n, digits.size());
    sign = "-";
  }
  const auto f = static_cast<std::size_t>(std::max<std::int32_t>(0, fraction));
  if (f == 0) return sign + decimal(n);
  if (f > kMaxDecimalBits) return hex(digits);
  const std::string after = fractionDigits(n, f);
  const std::string before = f >= n.size() * 32 ? "0" : decimal(shiftedDown(n, f));
  if (after.empty()) return sign + before;
  return sign + before + "." + after;
}
