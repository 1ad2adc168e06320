/*
 * Implements the .wfv reading rules declared in the header: text fields are trimmed, split and
 * converted to integers or doubles, signal description values are checked against fixed bounds,
 * and each refusal becomes a ComMsgInputContext naming the field, what was expected and what was
 * found. The clock sample budget of a file comes from an environment variable or from the file's
 * size. The functions keep no state; takeClockSamples adds to a running total that the caller
 * keeps and passes back for each clock.
 */
#include "waveviewer/HDSWaWfvRules.h"

#include <algorithm>
#include <boost/lexical_cast/try_lexical_convert.hpp>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "platform/msg/HEX.h"
#include "platform/st/HSTStringUtils.h"
#include "platform/ut/HUTEnv.h"

namespace {

// The largest scaled time the waveform database can write: with time tags a time is
// 1000 x the scaled time in picoseconds, without it twice the scaled time; both must
// stay well inside a 64-bit integer.
constexpr double kMaxTimeWithTags = 9.0e15;
constexpr double kMaxTimeWithoutTags = 4.0e18;

}  // namespace

std::string HDSWaWfvRules::numberText(double v) {
  char text[32];
  // %.10g gives up to ten significant digits and switches to exponent form for large values, so
  // 9.0e15 prints as 9e+15; 32 bytes hold any such output with sign, point and exponent.
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

ComMsgInputContext HDSWaWfvRules::problem(std::string field, std::string expected, std::string found) {
  ComMsgInputContext c;
  c.field = std::move(field);
  c.expected = std::move(expected);
  c.found = std::move(found);
  return c;
}

std::string_view HDSWaWfvRules::trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// from_chars takes neither a sign nor leading blanks, so both are handled by hand first; the
// magnitude is read unsigned so that LONG_MIN's magnitude, one more than LONG_MAX, still fits.
long HDSWaWfvRules::parseInteger(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  unsigned long long magnitude = 0;
  const auto res = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, 10);
  // No digit after the optional sign gives 0, as strtol does.
  if (res.ec == std::errc::invalid_argument) return 0;
  const unsigned long long limit = negative ? static_cast<unsigned long long>(LONG_MAX) + 1 : LONG_MAX;
  // For a 64-bit long, "-9223372036854775808" has magnitude LONG_MAX + 1 and returns LONG_MIN here
  // without negating; a positive magnitude equal to LONG_MAX returns that same value.
  if (res.ec == std::errc::result_out_of_range || magnitude >= limit) return negative ? LONG_MIN : LONG_MAX;
  // Past the check above the magnitude is below the limit, so the cast and the negation both fit
  // in a long.
  return negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
}

double HDSWaWfvRules::parseTime(std::string_view s) {
  s = trim(s);
  // Most times are whole sample numbers: up to 15 digits are exact as a double.
  if (!s.empty() && s.size() <= 15) {
    std::uint64_t whole = 0;
    std::size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') whole = whole * 10 + static_cast<unsigned>(s[i++] - '0');
    if (i == s.size()) return static_cast<double>(whole);
  }
  double value = 0.0;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars refuses a leading '+', which strtod accepts, so such fields go straight to strtod.
  if (first != last && *first != '+') {
    const auto res = std::from_chars(first, last, value);
    // from_chars reads "0x1A" as 0 and stops at the x, while strtod reads it as hexadecimal, so a
    // following x hands the field to strtod.
    const bool hexPrefix = res.ptr < last && (*res.ptr == 'x' || *res.ptr == 'X');
    if (res.ec == std::errc() && !hexPrefix) return value;
    // No number and no leading '-' gives 0.0 as strtod would; out-of-range results and rejected
    // fields beginning with '-' go on to strtod.
    if (res.ec == std::errc::invalid_argument && !hexPrefix && (*first != '-')) return 0.0;
  }
  // Rare forms (a plus sign, hexadecimal, out of range): let the C library decide.
  const std::string copy(s);
  return std::strtod(copy.c_str(), nullptr);
}

std::optional<double> HDSWaWfvRules::parseNumber(std::string_view s) {
  double value = 0.0;
  // lexical_cast needs the whole string to be the number, so the field is trimmed first: " 2.5 "
  // gives 2.5, while "2.5a" gives nothing.
  if (!boost::conversion::try_lexical_convert(std::string(trim(s)), value)) return std::nullopt;
  return value;
}

std::optional<double> HDSWaWfvRules::parseSamplePeriod(std::string_view s) {
  const std::string lowered = HSTStringUtils::to_lower(std::string(trim(s)));
  // Any substring counts, so "inf", "Infinite" and "-inf" all give +infinity.
  if (lowered.find("inf") != std::string::npos) return std::numeric_limits<double>::infinity();
  return parseNumber(lowered);
}

// fields must have room for kSignalFields entries. "a;;b" gives "a", "", "b" and returns 3, and an
// empty line gives one empty field. On a longer line the thirteenth field stops at its ';' and the
// rest is not read.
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
  const char* p = line.data();
  const char* const end = p + line.size();
  // The time and the index are short; the value, most of a line, ends at a blank or tab
  // found with memchr.
  for (std::size_t n = 0; n < 2; ++n) {
    const char* sep = p;
    while (sep != end && *sep != ' ' && *sep != '\t') ++sep;
    fields[n] = std::string_view(p, static_cast<std::size_t>(sep - p));
    // A line that ends inside the time or index returns 1 or 2, so "5 3" gives "5" and "3" with a
    // count of 2.
    if (sep == end) return n + 1;
    // Only one separator is skipped, so two blanks in a row give an empty next field.
    p = sep + 1;
  }
  const std::size_t left = static_cast<std::size_t>(end - p);
  const void* blank = std::memchr(p, ' ', left);
  const std::size_t upTo = blank ? static_cast<std::size_t>(static_cast<const char*>(blank) - p) : left;
  // The tab is sought only before the first blank, so the value ends at whichever comes first: "1
  // 2 1010\tX y" gives "1010". A separator right after the index gives an empty value and still
  // returns 3.
  const void* tab = std::memchr(p, '\t', upTo);
  fields[2] = std::string_view(p, tab ? static_cast<std::size_t>(static_cast<const char*>(tab) - p) : upTo);
  return 3;
}

// Both bounds are inclusive: 0 and 1048576 pass, while -1 or 1048577 is refused with the number as
// found.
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
  // NaN fails isfinite, and -0.0 passes because it compares equal to 0.
  if (std::isfinite(timeScale) && timeScale >= 0.0) return std::nullopt;
  return problem("time scale", "a finite number of 0 or more", numberText(timeScale));
}

HDSWaWfvRules::Problem HDSWaWfvRules::checkSampleCount(double sampleCount) {
  if (std::isfinite(sampleCount) && sampleCount >= 0.0) return std::nullopt;
  return problem("sample count", "a finite number of 0 or more", numberText(sampleCount));
}

HDSWaWfvRules::Problem HDSWaWfvRules::checkClockPeriod(double clockPeriod, bool hasTimeTags) {
  // Without time tags any value passes, NaN included.
  if (!hasTimeTags || (std::isfinite(clockPeriod) && clockPeriod >= 0.0)) return std::nullopt;
  return problem("clock period", "a finite number of 0 or more in a file with time tags", numberText(clockPeriod));
}

HDSWaWfvRules::Problem HDSWaWfvRules::checkTimeRange(double timeScale, double sampleCount, bool hasTimeTags) {
  // Time scale 1e-3 times sample count 1e19 gives 1e16, which passes without tags (limit 4e18) but
  // is refused with them (limit 9e15). A NaN or infinite product fails the comparison and is
  // refused.
  const double last = timeScale * sampleCount;
  const double limit = hasTimeTags ? kMaxTimeWithTags : kMaxTimeWithoutTags;
  if (last <= limit) return std::nullopt;
  return problem("time range", "times up to " + numberText(limit) + " after scaling, which the waveform database can hold",
                 "times up to " + numberText(last) + " (time scale x sample count" +
                     (hasTimeTags ? std::string(" x clock period)") : std::string(")")));
}

// A count that is zero, negative or NaN (NaN fails > 0) zeroes both values. With tags and samples
// the scale becomes 1 whatever was read; without tags the scale is kept.
void HDSWaWfvRules::normaliseTiming(double& sampleCount, double& timeScale, bool hasTimeTags) {
  if (sampleCount > 0) {
    if (hasTimeTags) timeScale = 1.0;
  } else {
    sampleCount = 0.0;
    timeScale = 0.0;
  }
}

// The span is counted in half steps: twice the count, divided by the clock period with tags. The
// +1 and the truncation give a sample at each half step from 0 through the end. Sample count 10
// with period 2 and tags gives span 10 and n = 11; a span of 0.4 gives 1. A zero period gives
// infinity, and 0/0 gives NaN and so 0.
double HDSWaWfvRules::clockHalfSteps(double sampleCount, double clockPeriod, bool hasTimeTags) {
  double span = 2.0 * sampleCount;
  if (hasTimeTags) span = span / clockPeriod;
  const double n = std::trunc(span + 1.0);
  return n >= 1.0 ? n : 0.0;  // also for NaN
}

std::optional<std::uint64_t> HDSWaWfvRules::clockSampleLimitSet() {
  const char* set = HUTEnv::getEnv(CLOCK_LIMIT_VAR);
  if (!set) return std::nullopt;
  const std::string_view text = trim(set);
  std::uint64_t limit = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), limit, 10);
  // After trimming, only a positive decimal number is taken. "5000" gives 5000, while "5k", "-1",
  // "0", an empty value, or one above 2^64 - 1 throws.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || limit == 0) {
    throw HEXDataException(std::string(CLOCK_LIMIT_VAR) + " must be a positive whole number of clock samples, not '" +
                           ComMsgInputContext::shown(set) + "'.");
  }
  return limit;
}

std::uint64_t HDSWaWfvRules::clockSampleLimitFor(std::uint64_t fileBytes) {
  // The product saturates at UINT64_MAX instead of wrapping.
  auto perByte = [fileBytes](std::uint64_t samples) {
    return fileBytes > UINT64_MAX / samples ? UINT64_MAX : fileBytes * samples;
  };
  // 1000 bytes give min(128000, 4194304) = 128000. From 32768 to 65536 bytes both rates give
  // 4194304, so the limit is flat. 100000 bytes give max(4194304, 6400000) = 6400000. An empty
  // file gives 0.
  return std::max(std::min(perByte(kClockSamplesPerByte), kClockSamplesUpTo), perByte(kLargeFileClockSamplesPerByte));
}

std::uint64_t HDSWaWfvRules::clockSampleLimit(std::uint64_t fileBytes) {
  if (const auto set = clockSampleLimitSet()) return *set;
  return clockSampleLimitFor(fileBytes);
}

// The inverse of clockSampleLimitFor. 1000 samples need ceil(1000/128) = 8 bytes, whose limit of
// 1024 admits them; 5000000 samples need 78125 bytes, whose limit is exactly 5000000. NaN, zero
// and negative counts give 0.
std::uint64_t HDSWaWfvRules::bytesForClockSamples(double samples) {
  if (!(samples > 0.0)) return 0;
  const double perByte = samples <= static_cast<double>(kClockSamplesUpTo) ? double(kClockSamplesPerByte)
                                                                          : double(kLargeFileClockSamplesPerByte);
  const double bytes = std::ceil(samples / perByte);
  // The literal rounds to 2^64 as a double; converting that or anything larger to uint64_t is
  // undefined, so such values saturate.
  return bytes >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
}

HDSWaWfvRules::Problem HDSWaWfvRules::takeClockSamples(double halfSteps, std::int32_t width, std::uint64_t limit,
                                                       std::uint64_t& used) {
  const double taken = clockSamplesTaken(halfSteps, width);
  // The sum is taken in doubles so that a huge or infinite count cannot wrap, and used grows only
  // when the sum fits. With limit 1000 and used 600, 100 half steps of a 4-bit clock take 400 and
  // fit exactly, so used becomes 1000; a second such clock is refused and used stays at 1000.
  if (static_cast<double>(used) + taken <= static_cast<double>(limit)) {
    used += static_cast<std::uint64_t>(taken);
    return std::nullopt;
  }
  const std::string wide = width > 1 ? ", a sample of a clock wider than one bit counting once per bit" : "";
  const std::string samples =
      width > 1 ? " (" + numberText(halfSteps) + " samples of " + std::to_string(width) + " bits)" : "";
  return problem("synthesised clock samples",
                 "at most " + std::to_string(limit) + " for all clocks of the file" + wide + " (set " +
                     CLOCK_LIMIT_VAR + " to allow more)",
                 numberText(taken) + samples + (used ? " more after " + std::to_string(used) + " for earlier clocks" : ""));
}
