// The reading rules of the .wfv wave data format, one small function each: how a
// field is split off and converted, which values a signal description may hold, how
// a sample's time is scaled and checked, how its bits are taken, and how many clock
// samples a file may make the conversion synthesise. Every reader of the format (the
// record reader, a streaming converter, a summary tool) calls these, so that all of
// them take the same input the same way and refuse the same input with the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/msg/ComMsgInputContext.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class HDSWaWfvRules {
public:
  // The widest signal accepted, in bits. A real sample of a wider signal would take
  // megabytes of file; a wider claim in a small file would only make the conversion
  // reserve memory that no sample fills.
  static constexpr std::int32_t kMaxWidth = 1 << 20;
  // All signals of a file together: scalars are numbered with 32-bit IDs.
  static constexpr std::int64_t kMaxTotalWidth = 0x7FFFFFFF;
  // Clock samples are synthesised from a clock's claimed length alone, and each costs
  // time and its width in the database, so their total over all clocks of a file (see
  // takeClockSamples) is bounded by what the file holds: kClockSamplesPerByte per byte
  // up to kClockSamplesUpTo, or kLargeFileClockSamplesPerByte per byte when that is more,
  // unless the variable CLOCK_LIMIT_VAR sets the bound. The bytes counted are those the
  // reader takes (HDSWaWfvReader::prepareSamples), not blank lines or other padding. A
  // file of a few bytes cannot claim millions of samples, a sparse file of 26 KB still
  // holds a clock of a million cycles, and large files keep their room.
  static constexpr std::uint64_t kClockSamplesPerByte = 128;
  static constexpr std::uint64_t kClockSamplesUpTo = std::uint64_t(1) << 22;
  static constexpr std::uint64_t kLargeFileClockSamplesPerByte = 64;
  static constexpr const char* CLOCK_LIMIT_VAR = "DSPPLUGIN_WFV_CLOCK_SAMPLES";
  // Fields of a text signal line that are read; further ones are ignored.
  static constexpr std::size_t kSignalFields = 13;
  // Bytes of a binary signal description after its name: eight 16-bit words, four doubles.
  static constexpr std::size_t kBinarySignalBytes = 8 * 2 + 4 * 8;

  // --- Fields and numbers ---
  // The blanks of the C locale.
  static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static std::string_view trim(std::string_view s);
  // Whether the first byte of a file selects the text variant (a digit 1 to 9).
  static bool selectsText(unsigned char first) { return first >= '1' && first <= '9'; }
  // strtol in base 10: leading blanks skipped, an optional sign, digits up to the first
  // other character; 0 without digits; LONG_MIN or LONG_MAX when out of range, never wrapped.
  static long parseInteger(std::string_view s);
  // strtod: the leading number of the trimmed field, 0.0 when there is none.
  static double parseTime(std::string_view s);
  // A whole trimmed field as a number, as boost::lexical_cast<double> takes it; nothing
  // when the field is not a number.
  static std::optional<double> parseNumber(std::string_view s);
  // Field 9: +infinity when the trimmed, lowered field holds "inf" anywhere, else parseNumber.
  static std::optional<double> parseSamplePeriod(std::string_view s);
  // The fields of a text signal line, split at every ';' (empty fields kept), at most
  // kSignalFields of them; returns how many there are.
  static std::size_t splitSignalLine(std::string_view line, std::string_view* fields);
  // The first three fields of a trimmed data line, split at every single blank or tab;
  // returns how many there are.
  static std::size_t splitDataLine(std::string_view line, std::string_view* fields);

  // --- How a problem is worded ---
  // A number as problems show it: up to ten significant digits.
  static std::string numberText(double v);
  // A problem in `field`: what was expected there and what was found.
  static ComMsgInputContext problem(std::string field, std::string expected, std::string found);

  // --- Values a signal description may hold ---
  // Each check gives the field, what was expected and what was found when the value
  // breaks the rule; the reader adds the file and the place.
  using Problem = std::optional<ComMsgInputContext>;
  static Problem checkWidth(long long width);
  // `total`: the widths of all signals so far, this one included.
  static Problem checkTotalWidth(long long total);
  static Problem checkTimeScale(double timeScale);
  static Problem checkSampleCount(double sampleCount);
  // The clock period scales every time of a file with time tags; without, it is unused.
  static Problem checkClockPeriod(double clockPeriod, bool hasTimeTags);
  // After normalisation: the largest time of the signal must be one the waveform
  // database can write.
  static Problem checkTimeRange(double timeScale, double sampleCount, bool hasTimeTags);

  // --- Timing ---
  // The largest time value as read (field 11), in the signal's own unit: with time tags
  // it counts clock periods.
  static double sampleCountOf(double sampleCount, double clockPeriod, bool hasTimeTags) {
    return hasTimeTags ? sampleCount * clockPeriod : sampleCount;
  }
  // A signal with samples gets time scale 1 with time tags; one without has neither.
  static void normaliseTiming(double& sampleCount, double& timeScale, bool hasTimeTags);
  // The scaled time of a sample, and whether it lies in 0..timeScale x sampleCount.
  static double scaledTime(double time, double timeScale, double clockPeriod, bool hasTimeTags) {
    const double t = time * timeScale;
    return hasTimeTags ? t * clockPeriod : t;
  }
  static bool inRange(double t, double timeScale, double sampleCount) {
    return t >= 0.0 && t <= timeScale * sampleCount;
  }
  // How many samples a clock gets: one per half step of its span (0 also for NaN).
  static double clockHalfSteps(double sampleCount, double clockPeriod, bool hasTimeTags);
  // The bound on synthesised clock samples for a file that holds `fileBytes` bytes: the
  // one CLOCK_LIMIT_VAR sets, else clockSampleLimitFor. Throws HEXDataException when
  // CLOCK_LIMIT_VAR holds anything but a positive whole number.
  static std::uint64_t clockSampleLimit(std::uint64_t fileBytes);
  // The bound CLOCK_LIMIT_VAR sets; none when it is not set. Throws as clockSampleLimit does.
  static std::optional<std::uint64_t> clockSampleLimitSet();
  // The bound for `fileBytes` bytes by the rule above, and the fewest bytes whose bound
  // admits `samples` samples.
  static std::uint64_t clockSampleLimitFor(std::uint64_t fileBytes);
  static std::uint64_t bytesForClockSamples(double samples);
  // How many samples takeClockSamples counts for `halfSteps` samples of a clock `width` bits wide.
  static double clockSamplesTaken(double halfSteps, std::int32_t width) {
    return halfSteps * (width > 1 ? static_cast<double>(width) : 1.0);
  }
  // Checks that `halfSteps` more samples of a clock `width` bits wide stay within
  // `limit`, adding them to `used`. A sample counts once per bit (and at least once): the
  // database holds every bit of it, so a wide clock's samples cost their width each.
  static Problem takeClockSamples(double halfSteps, std::int32_t width, std::uint64_t limit, std::uint64_t& used);

  // --- Value bits ---
  using Block = unsigned long;
  // A text value: a digit 1 to 9 sets its bit, an X makes the value unknown, anything
  // else is 0. Character i goes to bit i of `blocks`, which the caller zeroed.
  // Returns false when the value holds an X.
  static bool textBits(const char* s, std::size_t n, Block* blocks);
  // A binary value of `width` bits from `nbytes` bytes, least significant byte first;
  // data bit 0 is the most significant. `nbytes` is at most valueBytes(width).
  static void binaryBits(const unsigned char* bytes, std::size_t nbytes, std::size_t width, Block* blocks);
  static std::size_t valueBytes(std::size_t width) { return (width + 7) / 8; }
  // The count byte 0x58 marks an unknown value that carries all valueBytes(width) bytes.
  static constexpr unsigned kUnknownCount = 0x58;
  // The same bits as digits '0' and '1', bit 0 (the most significant) first, for a
  // writer that wants them as text: `n` digits of a text value into `out`, false when
  // it holds an X (the digits are then as textBits's bits); `width` digits of a binary
  // value, bits no byte covers '0'.
  [[gnu::always_inline]] static inline bool textDigits(const char* s, std::size_t n, char* out);
  static void binaryDigits(const unsigned char* bytes, std::size_t nbytes, std::size_t width, char* out);

private:
  static constexpr std::size_t kBlockBits_ = std::numeric_limits<Block>::digits;
};

// The value bits are taken for every sample, so their rules are inline.
namespace HDSWaWfvRulesDetail {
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
inline constexpr ReversedBytes kReversedBits;
}  // namespace HDSWaWfvRulesDetail

inline bool HDSWaWfvRules::textBits(const char* s, std::size_t n, Block* blocks) {
  bool known = true;
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 characters at a time, then 8; a 16-bit mask never straddles a block.
  static_assert(kBlockBits_ % 16 == 0, "a block holds whole 16-bit masks");
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i ex = _mm_set1_epi8('X');
  auto put = [&](__m128i c) {
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, zero), _mm_cmplt_epi8(c, colon));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(c, ex)) != 0) known = false;
    blocks[i / kBlockBits_] |= Block(static_cast<unsigned>(_mm_movemask_epi8(digit))) << (i % kBlockBits_);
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
      blocks[i / kBlockBits_] |= Block(1) << (i % kBlockBits_);
    }
  }
  return known;
}

inline bool HDSWaWfvRules::textDigits(const char* s, std::size_t n, char* out) {
#if defined(__SSE2__)
  // 16 characters at a time, the last 16 (or 8, or 4) overlapping those before them:
  // no value but the shortest goes character by character.
  if (n >= 4) {
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i ex = _mm_set1_epi8('X');
    const __m128i one = _mm_set1_epi8(1);
    __m128i anyX = _mm_setzero_si128();
    auto convert = [&](__m128i c) {
      const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, zero), _mm_cmplt_epi8(c, colon));
      anyX = _mm_or_si128(anyX, _mm_cmpeq_epi8(c, ex));
      return _mm_add_epi8(zero, _mm_and_si128(digit, one));
    };
    if (n >= 16) {
      auto put16 = [&](std::size_t i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         convert(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))));
      };
      std::size_t i = 0;
      for (; i + 16 <= n; i += 16) put16(i);
      if (i < n) put16(n - 16);
    } else if (n >= 8) {
      // The upper half of each load is zero: no digit, no X.
      auto put8 = [&](std::size_t i) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i),
                         convert(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i))));
      };
      put8(0);
      put8(n - 8);
    } else {
      auto put4 = [&](std::size_t i) {
        std::int32_t in = 0;
        std::memcpy(&in, s + i, 4);
        const std::int32_t digits = _mm_cvtsi128_si32(convert(_mm_cvtsi32_si128(in)));
        std::memcpy(out + i, &digits, 4);
      };
      put4(0);
      put4(n - 4);
    }
    return _mm_movemask_epi8(anyX) == 0;
  }
#endif
  bool known = true;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == 'X') known = false;
    out[i] = c >= '1' && c <= '9' ? '1' : '0';
  }
  return known;
}

namespace HDSWaWfvRulesDetail {
// Each byte as the eight digits of its bits, highest bit first.
struct ByteDigits {
  char of[256][8];
  constexpr ByteDigits() : of() {
    for (unsigned b = 0; b < 256; ++b) {
      for (unsigned j = 0; j < 8; ++j) of[b][j] = static_cast<char>('0' + ((b >> (7 - j)) & 1u));
    }
  }
};
inline constexpr ByteDigits kByteDigits;
}  // namespace HDSWaWfvRulesDetail

// Byte k holds the digits width - 8 - 8k to width - 1 - 8k, its highest bit first; of the
// last byte only the bits within the width count.
inline void HDSWaWfvRules::binaryDigits(const unsigned char* bytes, std::size_t nbytes, std::size_t width,
                                        char* out) {
  std::size_t k = 0;
  for (; k < nbytes && 8 * k + 8 <= width; ++k) {
    std::memcpy(out + width - 8 - 8 * k, HDSWaWfvRulesDetail::kByteDigits.of[bytes[k]], 8);
  }
  const std::size_t covered = 8 * k;
  if (k < nbytes && covered < width) {
    // The top byte: its low (width - covered) bits are the first digits.
    const std::size_t left = width - covered;
    std::memcpy(out, HDSWaWfvRulesDetail::kByteDigits.of[bytes[k]] + 8 - left, left);
    return;
  }
  if (covered < width) std::memset(out, '0', width - covered);
}

// Byte k, bit-reversed, is data bits width - 8 - 8k to width - 1 - 8k; bits past the
// width (the top of the last byte) are dropped.
inline void HDSWaWfvRules::binaryBits(const unsigned char* bytes, std::size_t nbytes, std::size_t width,
                                      Block* blocks) {
  for (std::size_t k = 0; k < nbytes; ++k) {
    unsigned r = HDSWaWfvRulesDetail::kReversedBits.of[bytes[k]];
    if (!r) continue;
    const long long at = static_cast<long long>(width) - 8 - 8 * static_cast<long long>(k);
    std::size_t p = 0;
    if (at < 0) {
      r >>= -at;
    } else {
      p = static_cast<std::size_t>(at);
    }
    const std::size_t shift = p % kBlockBits_;
    blocks[p / kBlockBits_] |= Block(r) << shift;
    if (shift > static_cast<std::size_t>(kBlockBits_ - 8))
      blocks[p / kBlockBits_ + 1] |= Block(r) >> (kBlockBits_ - shift);
  }
}
