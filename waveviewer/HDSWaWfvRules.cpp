#include "waveviewer/HDSWaWfvRules.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <boost/lexical_cast/try_lexical_convert.hpp>

#include "platform/msg/HEX.h"
#include "platform/st/HSTStringUtils.h"
#include "platform/ut/HUTEnv.h"

namespace {

constexpr int kBlockBits = std::numeric_limits<HDSWaWfvRules::Block>::digits;

// The largest scaled time the waveform database can write: with time tags a time is
// 1000 x the scaled time in picoseconds, without it twice the scaled time; both must
// stay well inside a 64-bit integer.
constexpr double kMaxTimeWithTags = 9.0e15;
constexpr double kMaxTimeWithoutTags = 4.0e18;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

ComMsgInputContext problem(std::string field, std::string expected, std::string found) {
  ComMsgInputContext c;
  c.field = std::move(field);
  c.expected = std::move(expected);
  c.found = std::move(found);
  return c;
}

// Each byte with its bits in reverse order.
struct ReversedBytes {
  unsigned char of[256];
  constexpr ReversedBytes() : of() {
    for (unsigned b = 0; b < 256; ++b) {
      unsigned r = 0;
      for (unsigned j = 0; j < 8; ++j) r |= ((b >> j) & 1u) << (7 - j);
      of[b] = static_cast<unsigned char>(r);
    }
  }
};
constexpr ReversedBytes kReversed;

}  // namespace

std::string_view HDSWaWfvRules::trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

long HDSWaWfvRules::parseInteger(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  unsigned long long magnitude = 0;
  const auto res = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, 10);
  if (res.ec == std::errc::invalid_argument) return 0;
  const unsigned long long limit = negative ? static_cast<unsigned long long>(LONG_MAX) + 1 : LONG_MAX;
  if (res.ec == std::errc::result_out_of_range || magnitude >= limit) return negative ? LONG_MIN : LONG_MAX;
  return negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
}

double HDSWaWfvRules::parseTime(std::string_view s) {
  s = trim(s);
  double value = 0.0;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (first != last && *first != '+') {
    const auto res = std::from_chars(first, last, value);
    const bool hexPrefix = res.ptr < last && (*res.ptr == 'x' || *res.ptr == 'X');
    if (res.ec == std::errc() && !hexPrefix) return value;
    if (res.ec == std::errc::invalid_argument && !hexPrefix && (*first != '-')) return 0.0;
  }
  // Rare forms (a plus sign, hexadecimal, out of range): let the C library decide.
  const std::string copy(s);
  return std::strtod(copy.c_str(), nullptr);
}

std::optional<double> HDSWaWfvRules::parseNumber(std::string_view s) {
  double value = 0.0;
  if (!boost::conversion::try_lexical_convert(std::string(trim(s)), value)) return std::nullopt;
  return value;
}

std::optional<double> HDSWaWfvRules::parseSamplePeriod(std::string_view s) {
  const std::string lowered = HSTStringUtils::to_lower(std::string(trim(s)));
  if (lowered.find("inf") != std::string::npos) return std::numeric_limits<double>::infinity();
  return parseNumber(lowered);
}

std::size_t HDSWaWfvRules::splitSignalLine(std::string_view line, std::string_view* fields) {
  std::size_t n = 0;
  for (std::size_t start = 0; n < kSignalFields;) {
    const std::size_t semi = line.find(';', start);
    fields[n++] = line.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return n;
}

std::size_t HDSWaWfvRules::splitDataLine(std::string_view line, std::string_view* fields) {
  std::size_t n = 0;
  for (std::size_t start = 0; n < 3;) {
    std::size_t sep = start;
    while (sep < line.size() && line[sep] != ' ' && line[sep] != '\t') ++sep;
    fields[n++] = line.substr(start, sep - start);
    if (sep == line.size()) break;
    start = sep + 1;
  }
  return n;
}

HDSWaWfvRules::Problem HDSWaWfvRules::checkWidth(long long width) {
  if (width >= 0 && width <= kMaxWidth) return std::nullopt;
  return problem("width", "0 to " + std::to_string(kMaxWidth) + " bits", std::to_string(width));
}

HDSWaWfvRules::Problem HDSWaWfvRules::checkTotalWidth(long long total) {
  if (total <= kMaxTotalWidth) return std::nullopt;
  return problem("width", "at most " + std::to_string(kMaxTotalWidth) + " bits for all signals together",
                 std::to_string(total) + " bits up to this signal");
}

HDSWaWfvRules::Problem HDSWaWfvRules::checkTimeScale(double timeScale) {
  if (std::isfinite(timeScale) && timeScale >= 0.0) return std::nullopt;
  return problem("time scale", "a finite number of 0 or more", number(timeScale));
}

HDSWaWfvRules::Problem HDSWaWfvRules::checkSampleCount(double sampleCount) {
  if (std::isfinite(sampleCount) && sampleCount >= 0.0) return std::nullopt;
  return problem("sample count", "a finite number of 0 or more", number(sampleCount));
}

HDSWaWfvRules::Problem HDSWaWfvRules::checkClockPeriod(double clockPeriod, bool hasTimeTags) {
  if (!hasTimeTags || (std::isfinite(clockPeriod) && clockPeriod >= 0.0)) return std::nullopt;
  return problem("clock period", "a finite number of 0 or more in a file with time tags", number(clockPeriod));
}

HDSWaWfvRules::Problem HDSWaWfvRules::checkTimeRange(double timeScale, double sampleCount, bool hasTimeTags) {
  const double last = timeScale * sampleCount;
  const double limit = hasTimeTags ? kMaxTimeWithTags : kMaxTimeWithoutTags;
  if (last <= limit) return std::nullopt;
  return problem("time range", "times up to " + number(limit) + " after scaling, which the waveform database can hold",
                 "times up to " + number(last) + " (time scale x sample count" +
                     (hasTimeTags ? std::string(" x clock period)") : std::string(")")));
}

void HDSWaWfvRules::normaliseTiming(double& sampleCount, double& timeScale, bool hasTimeTags) {
  if (sampleCount > 0) {
    if (hasTimeTags) timeScale = 1.0;
  } else {
    sampleCount = 0.0;
    timeScale = 0.0;
  }
}

double HDSWaWfvRules::clockHalfSteps(double sampleCount, double clockPeriod, bool hasTimeTags) {
  double span = 2.0 * sampleCount;
  if (hasTimeTags) span = span / clockPeriod;
  const double n = std::trunc(span + 1.0);
  return n >= 1.0 ? n : 0.0;  // also for NaN
}

std::uint64_t HDSWaWfvRules::clockSampleLimit(std::uint64_t fileBytes) {
  if (const char* set = HUTEnv::getEnv(CLOCK_LIMIT_VAR)) {
    const std::string_view text = trim(set);
    std::uint64_t limit = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), limit, 10);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || limit == 0) {
      throw HEXDataException(std::string(CLOCK_LIMIT_VAR) +
                             " must be a positive whole number of clock samples, not '" +
                             ComMsgInputContext::shown(set) + "'.");
    }
    return limit;
  }
  const std::uint64_t perByte =
      fileBytes > UINT64_MAX / kClockSamplesPerByte ? UINT64_MAX : fileBytes * kClockSamplesPerByte;
  return std::max(kMinClockSamples, perByte);
}

HDSWaWfvRules::Problem HDSWaWfvRules::takeClockSamples(double halfSteps, std::uint64_t limit, std::uint64_t& used) {
  const double total = static_cast<double>(used) + halfSteps;
  if (total <= static_cast<double>(limit)) {
    used += static_cast<std::uint64_t>(halfSteps);
    return std::nullopt;
  }
  return problem("synthesised clock samples",
                 "at most " + std::to_string(limit) + " for all clocks of the file (set " + CLOCK_LIMIT_VAR +
                     " to allow more)",
                 number(halfSteps) + (used ? " more after " + std::to_string(used) + " for earlier clocks" : ""));
}

bool HDSWaWfvRules::textBits(const char* s, std::size_t n, Block* blocks) {
  bool known = true;
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 characters at a time, then 8; a 16-bit mask never straddles a block.
  static_assert(kBlockBits % 16 == 0, "a block holds whole 16-bit masks");
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i ex = _mm_set1_epi8('X');
  auto put = [&](__m128i c) {
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, zero), _mm_cmplt_epi8(c, colon));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(c, ex)) != 0) known = false;
    blocks[i / kBlockBits] |= Block(static_cast<unsigned>(_mm_movemask_epi8(digit))) << (i % kBlockBits);
  };
  for (; i + 16 <= n; i += 16) put(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  if (i + 8 <= n) {
    put(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i)));  // upper half zero: no digits, no X
    i += 8;
  }
#endif
  for (; i < n; ++i) {
    const char c = s[i];
    if (c == 'X') {
      known = false;
    } else if (c >= '1' && c <= '9') {
      blocks[i / kBlockBits] |= Block(1) << (i % kBlockBits);
    }
  }
  return known;
}

// Byte k, bit-reversed, is data bits width - 8 - 8k to width - 1 - 8k; bits past the
// width (the top of the last byte) are dropped.
void HDSWaWfvRules::binaryBits(const unsigned char* bytes, std::size_t nbytes, std::size_t width, Block* blocks) {
  for (std::size_t k = 0; k < nbytes; ++k) {
    unsigned r = kReversed.of[bytes[k]];
    if (!r) continue;
    const long long at = static_cast<long long>(width) - 8 - 8 * static_cast<long long>(k);
    std::size_t p = 0;
    if (at < 0) {
      r >>= -at;
    } else {
      p = static_cast<std::size_t>(at);
    }
    const std::size_t shift = p % kBlockBits;
    blocks[p / kBlockBits] |= Block(r) << shift;
    if (shift > static_cast<std::size_t>(kBlockBits - 8)) blocks[p / kBlockBits + 1] |= Block(r) >> (kBlockBits - shift);
  }
}
