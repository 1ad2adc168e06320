#include "waveviewer/HDSWaUtils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/lexical_cast.hpp>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/st/HSTStringUtils.h"
#include "platform/ut/HUTFile.h"
#include "waveviewer/HDSWaAbstractData.h"
#include "waveviewer/HDSWaWfvInput.h"

void deleteSamples(HDDspWaveData& wave) {
  for (auto& entry : wave.samples) delete entry.second;
  wave.samples.clear();
}

namespace {

using Block = unsigned long;
constexpr int kBlockBits = std::numeric_limits<Block>::digits;
// A clock is synthesised from its claimed sample count alone. So that a damaged count
// cannot exhaust memory, a file may claim at most this many half-steps per clock, or
// 64 per byte of the file when that is more: far beyond any real ratio of clock edges
// to recorded samples.
constexpr double kMinClockHalfStepLimit = double(1 << 20);
constexpr double kClockHalfStepsPerByte = 64.0;

[[noreturn]] void throwBadFile(int line) {
  throw HEXError(ComMsgMgrInstance::createInstance::eval(0, __FILE__, line, "dsp", ComMsgMgr::MSG_ERROR, "@39-164@"));
}
#define WFV_BAD_FILE() throwBadFile(__LINE__)

// The blanks of the C locale, without a library call per character.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bits of a text value: a digit 1 to 9 sets its bit, an X makes the value unknown,
// anything else is 0. Character i goes to bit i of `blocks`, which the caller zeroed.
// Returns false when the value holds an X.
bool textBits(const char* s, std::size_t n, Block* blocks) {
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

// Bits of a binary value of `width` bits: byte k holds value bits 8k to 8k + 7 counted
// from the least significant end, and value bit v is data bit width - 1 - v. So byte
// k, bit-reversed, is data bits width - 8 - 8k to width - 1 - 8k; bits past the width
// (the top of the last byte) are dropped. `nbytes` is at most (width + 7) / 8.
void binaryBits(const unsigned char* bytes, std::size_t nbytes, std::size_t width, Block* blocks) {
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

// The bits of one value while it is assembled: on the stack up to 256 bits, in a
// reused buffer beyond. newPair makes the sample from them.
class ValueBlocks {
public:
  // Room for `bits` bits, all zero.
  Block* zeroed(std::size_t bits) {
    count_ = (bits + kBlockBits - 1) / kBlockBits;
    Block* blocks = small_;
    if (count_ > std::size(small_)) {
      large_.resize(count_);
      blocks = large_.data();
    }
    std::fill(blocks, blocks + count_, Block(0));
    return blocks;
  }
  HDDspDataValidPair* newPair(std::size_t bits, bool known) const {
    const Block* blocks = count_ > std::size(small_) ? large_.data() : small_;
    auto* pair = new HDDspDataValidPair;
    pair->data.resize(bits);
    boost::from_block_range(blocks, blocks + count_, pair->data);
    pair->valid.resize(1, known);
    return pair;
  }

private:
  Block small_[4];
  std::vector<Block> large_;
  std::size_t count_ = 0;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// strtol in base 10 over a view: leading blanks skipped, optional sign, saturating,
// 0 when no digits follow.
long parseLong(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  unsigned long long magnitude = 0;
  const unsigned long long limit = negative ? static_cast<unsigned long long>(LONG_MAX) + 1 : LONG_MAX;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    magnitude = std::min(limit, magnitude * 10 + static_cast<unsigned>(s[i] - '0'));
  }
  if (negative) return magnitude > static_cast<unsigned long long>(LONG_MAX) ? LONG_MIN : -static_cast<long>(magnitude);
  return static_cast<long>(magnitude);
}

// strtod over a view: the leading number is taken, no number gives 0.0.
double parseDouble(std::string_view s) {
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

double lexicalDouble(std::string_view field) {
  return boost::lexical_cast<double>(std::string(trim(field)));
}

double parseSamplePeriod(std::string_view field) {
  const std::string lowered = HSTStringUtils::to_lower(std::string(trim(field)));
  if (lowered.find("inf") != std::string::npos) return std::numeric_limits<double>::infinity();
  return boost::lexical_cast<double>(lowered);
}

std::string stripPrefix(const std::string& base) { return "/" + base + "/"; }

// A signal description as both readers take it from the file, before normalisation.
struct SignalFields {
  std::string name;
  std::int32_t width = 0;
  std::int32_t fractionWidth = 0;
  bool flags[6] = {};  // isSigned, isFixedPoint, isFloatingPoint, flag6, flag7, isClock
  double samplePeriod = 0.0;
  double clockPeriod = 0.0;
  double sampleCount = 0.0;
  double timeScale = 0.0;
};

struct Header {
  bool text = false;
  bool useFullPathName = false;
  bool hasTimeTags = false;
  long count = 0;
};

// One .wfv file being read: header, signal descriptions, then samples.
class WfvReader {
public:
  explicit WfvReader(const std::string& path) : in_(path) {
    if (!in_.isOpen()) WFV_BAD_FILE();
    clockLimit_ = std::max(kMinClockHalfStepLimit, kClockHalfStepsPerByte * static_cast<double>(in_.remaining()));
  }

  double clockLimit() const { return clockLimit_; }

  Header readHeader() {
    std::uint8_t first = 0;
    if (!in_.readU8(first)) {
      // An empty file: as text, reading line 1 fails; as binary, the header is cut short.
      WFV_BAD_FILE();
    }
    const char selector[2] = {static_cast<char>(first), '\0'};
    header_.text = std::strtol(selector, nullptr, 10) != 0;
    if (header_.text) {
      std::string_view line;
      if (!in_.readLine(line)) WFV_BAD_FILE();  // the rest of line 1 is ignored
      header_.useFullPathName = parseLong(nextLine_()) == 1;
      header_.hasTimeTags = parseLong(nextLine_()) == 1;
      header_.count = parseLong(nextLine_());
    } else {
      std::int32_t full = 0, tags = 0, count = 0;
      if (!in_.readI32(full) || !in_.readI32(tags) || !in_.readI32(count)) WFV_BAD_FILE();
      header_.useFullPathName = full == 1;
      header_.hasTimeTags = tags == 1;
      header_.count = count;
    }
    if (header_.count < 1) WFV_BAD_FILE();
    // Every description takes some bytes: a count the rest of the file cannot hold is malformed.
    const std::uint64_t minRecord = header_.text ? 13 : 4 + 16 + 32;
    if (static_cast<std::uint64_t>(header_.count) > in_.remaining() / minRecord) WFV_BAD_FILE();
    return header_;
  }

  SignalFields readSignal(bool withSampleCount) {
    return header_.text ? readTextSignal_(withSampleCount) : readBinarySignal_();
  }

  void readSamples(HSTVector<HDDspWaveData*>& waves, std::size_t first) {
    waves_ = waves.data() + first;
    if (header_.text) {
      readTextSamples_();
    } else {
      readBinarySamples_();
    }
  }

private:
  std::string_view nextLine_() {
    std::string_view line;
    return in_.readLine(line) ? line : std::string_view();
  }

  SignalFields readTextSignal_(bool withSampleCount) {
    std::string_view line;
    if (!in_.readLine(line) || line.empty() || line.find(';') == std::string_view::npos) WFV_BAD_FILE();
    std::string_view f[13];
    std::size_t n = 0;
    for (std::size_t start = 0; n < 13;) {
      const std::size_t semi = line.find(';', start);
      f[n++] = line.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
    if (n < 13) WFV_BAD_FILE();
    SignalFields s;
    s.name = std::string(f[0]);
    s.width = static_cast<std::int32_t>(std::clamp<long>(parseLong(f[1]), INT32_MIN, INT32_MAX));
    s.fractionWidth = static_cast<std::int32_t>(std::clamp<long>(parseLong(f[2]), INT32_MIN, INT32_MAX));
    for (int k = 0; k < 6; ++k) s.flags[k] = parseLong(f[3 + k]) > 0;
    s.samplePeriod = parseSamplePeriod(f[9]);
    s.clockPeriod = lexicalDouble(f[10]);
    if (withSampleCount) s.sampleCount = lexicalDouble(f[11]);
    s.timeScale = lexicalDouble(f[12]);
    return s;
  }

  SignalFields readBinarySignal_() {
    SignalFields s;
    std::int32_t nameLength = 0;
    if (!in_.readI32(nameLength)) WFV_BAD_FILE();
    if (nameLength > 0) {
      if (static_cast<std::uint64_t>(nameLength) > in_.remaining()) WFV_BAD_FILE();
      const char* p = in_.readBytes(static_cast<std::size_t>(nameLength));
      if (!p) WFV_BAD_FILE();
      s.name.assign(p, static_cast<std::size_t>(nameLength));
    }
    std::uint16_t words[8];
    for (auto& w : words) {
      if (!in_.readU16(w)) WFV_BAD_FILE();
    }
    s.width = words[0];
    s.fractionWidth = words[1];
    for (int k = 0; k < 6; ++k) s.flags[k] = words[2 + k] != 0;
    if (!in_.readF64(s.samplePeriod) || !in_.readF64(s.clockPeriod) || !in_.readF64(s.sampleCount) ||
        !in_.readF64(s.timeScale)) {
      WFV_BAD_FILE();
    }
    return s;
  }

  // The scaled time of a sample of `wave`, or NaN-free false when it lies outside 0..bound.
  bool scaleTime_(const HDDspWaveData& wave, double time, double& t) const {
    t = time * wave.timeScale;
    if (header_.hasTimeTags) t *= wave.clockPeriod;
    return t >= 0.0 && t <= wave.timeScale * wave.sampleCount;
  }

  static void store_(HDDspWaveData& wave, double key, HDDspDataValidPair* pair) {
    auto it = wave.samples.emplace_hint(wave.samples.end(), key, nullptr);
    delete it->second;  // a sample already under this key is replaced
    it->second = pair;
  }

  void readTextSamples_() {
    std::string_view line;
    ValueBlocks scratch;
    while (in_.readLine(line)) {
      line = trim(line);
      if (line.empty()) continue;
      std::string_view field[3];
      std::size_t n = 0;
      for (std::size_t start = 0; n < 3;) {
        std::size_t sep = start;
        while (sep < line.size() && line[sep] != ' ' && line[sep] != '\t') ++sep;
        field[n++] = line.substr(start, sep - start);
        if (sep == line.size()) break;
        start = sep + 1;
      }
      if (n < 3) WFV_BAD_FILE();
      const long index = parseLong(field[1]);
      if (index < 0 || index >= header_.count) WFV_BAD_FILE();
      HDDspWaveData& wave = *waves_[index];
      double t = 0.0;
      if (!scaleTime_(wave, parseDouble(field[0]), t)) WFV_BAD_FILE();
      const std::string_view value = trim(field[2]);
      if (value.size() != static_cast<std::size_t>(std::max(wave.width, 0))) WFV_BAD_FILE();
      store_(wave, 2.0 * t, textValue_(value, scratch));
    }
  }

  static HDDspDataValidPair* textValue_(std::string_view value, ValueBlocks& scratch) {
    Block* blocks = scratch.zeroed(value.size());
    const bool known = textBits(value.data(), value.size(), blocks);
    return scratch.newPair(value.size(), known);
  }

  void readBinarySamples_() {
    ValueBlocks scratch;
    for (;;) {
      if (in_.atEnd()) return;
      std::int32_t time = 0;
      if (!in_.readI32(time)) WFV_BAD_FILE();
      if (time < 0) return;
      std::uint16_t index = 0;
      if (!in_.readU16(index)) WFV_BAD_FILE();
      if (index >= header_.count) return;
      HDDspWaveData& wave = *waves_[index];
      double t = 0.0;
      if (!scaleTime_(wave, time, t)) return;
      std::uint8_t count = 0;
      if (!in_.readU8(count)) WFV_BAD_FILE();
      const std::size_t width = static_cast<std::size_t>(std::max(wave.width, 0));
      const std::size_t maxBytes = (width + 7) / 8;
      const bool unknown = count == 0x58;
      const std::size_t nbytes = unknown ? maxBytes : count;
      if (nbytes > maxBytes) WFV_BAD_FILE();
      const char* bytes = nbytes ? in_.readBytes(nbytes) : nullptr;
      if (nbytes && !bytes) WFV_BAD_FILE();

      binaryBits(reinterpret_cast<const unsigned char*>(bytes), nbytes, width, scratch.zeroed(width));
      HDDspDataValidPair* pair = scratch.newPair(width, !unknown);
      store_(wave, 2.0 * t, pair);
    }
  }

  HDSWaWfvInput in_;
  double clockLimit_ = 0.0;
  Header header_;
  HDDspWaveData** waves_ = nullptr;
};

// The number format and timing of a signal description, into a record or a property set.
template <typename Record>
void setFormat(Record& r, const SignalFields& s) {
  r.width = s.width;
  r.fractionWidth = s.fractionWidth;
  r.isSigned = s.flags[0];
  r.isFixedPoint = s.flags[1];
  r.isFloatingPoint = s.flags[2];
  r.flag6 = s.flags[3];
  r.flag7 = s.flags[4];
  r.isClock = s.flags[5];
  r.samplePeriod = s.samplePeriod;
  r.clockPeriod = s.clockPeriod;
  r.timeScale = s.timeScale;
}

// How many samples getClkSample makes for `wave`: one per half-step of its span.
double clockHalfSteps(const HDDspWaveData& wave, bool hasTimeTags) {
  double span = 2.0 * wave.sampleCount;
  if (hasTimeTags) span = span / wave.clockPeriod;
  const double n = std::trunc(span + 1.0);
  return n >= 1.0 ? n : 0.0;  // also for NaN
}

void checkFile(const std::string& path) {
  const HUTFile file(path);
  if (!file.exists() || !file.isFile()) {
    throw HEXError(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR,
                                                           "@39-161@%s", path));
  }
}

}  // namespace

int HDSWaUtils::getDataFromFile(std::string path, HSTVector<HDDspWaveData*>& waves, bool& hasTimeTags,
                                bool& useFullPathName) {
  checkFile(path);
  std::string base;
  HUTFile(path).getBaseName(base);
  const std::string prefix = stripPrefix(base);

  WfvReader reader(path);
  hasTimeTags = false;
  const Header header = reader.readHeader();
  useFullPathName = header.useFullPathName;
  hasTimeTags = header.hasTimeTags;

  const std::size_t first = waves.size();
  for (long i = 0; i < header.count; ++i) {
    SignalFields s = reader.readSignal(true);
    auto* wave = new HDDspWaveData;
    waves.push_back(wave);
    wave->name = std::move(s.name);
    wave->displayName = boost::algorithm::erase_first_copy(wave->name, prefix);
    setFormat(*wave, s);
    wave->sampleCount = hasTimeTags ? s.sampleCount * s.clockPeriod : s.sampleCount;
  }
  for (std::size_t i = first; i < waves.size(); ++i) {
    HDDspWaveData* wave = waves[i];
    if (wave->sampleCount > 0) {
      if (hasTimeTags) wave->timeScale = 1.0;
    } else {
      wave->sampleCount = 0.0;
      wave->timeScale = 0.0;
    }
    if (wave->isClock) {
      if (clockHalfSteps(*wave, hasTimeTags) > reader.clockLimit()) WFV_BAD_FILE();
      getClkSample(wave, hasTimeTags);
    }
  }
  reader.readSamples(waves, first);
  return 1;
}

int HDSWaUtils::getPropertiesFromFile(std::string path, std::map<std::string, HDDspWaveProperties*>& properties,
                                      std::map<double, HDDspClockProperties*>& clocks) {
  checkFile(path);
  WfvReader reader(path);
  const Header header = reader.readHeader();
  std::uint32_t clockCounter = 0;
  for (long i = 0; i < header.count; ++i) {
    const SignalFields s = reader.readSignal(false);
    auto* p = new HDDspWaveProperties;
    setFormat(*p, s);
    HDDspWaveProperties*& slot = properties[s.name];
    delete slot;  // a later signal of the same name replaces the earlier one
    slot = p;
    if (p->isClock) {
      auto* clock = new HDDspClockProperties{s.name, clockCounter++, s.timeScale, false};
      HDDspClockProperties*& clockSlot = clocks[s.timeScale];
      delete clockSlot;
      clockSlot = clock;
    }
  }
  if (clocks.size() == 1) clocks.begin()->second->index = 2;
  return 2000;
}

void HDSWaUtils::getClkSample(HDDspWaveData* wave, bool hasTimeTags) {
  const double step = hasTimeTags ? wave->clockPeriod * wave->timeScale : wave->timeScale;
  const double halfSteps = clockHalfSteps(*wave, hasTimeTags);
  // The count is a 32-bit int; a larger one cannot be made and is refused, not wrapped.
  if (halfSteps > double(INT_MAX)) WFV_BAD_FILE();
  const int n = static_cast<int>(halfSteps);
  for (int k = 0; k < n; ++k) {
    auto* pair = new HDDspDataValidPair;
    pair->data.resize(1, k % 2 == 0);
    pair->valid.resize(1, true);
    auto it = wave->samples.emplace_hint(wave->samples.end(), k * step, nullptr);
    delete it->second;
    it->second = pair;
  }
}

int HDSWaUtils::getCoreIndex(HSTVector<HDSWaAbstractData*> waves, HDSWaAbstractData* wave) {
  const auto it = std::find(waves.begin(), waves.end(), wave);
  if (it == waves.end()) throw HEXAlgException("Invalid core passed to getCoreIndex");
  return static_cast<int>(it - waves.begin());
}

unsigned int HDSWaUtils::getTotalWidth(HSTVector<HDSWaAbstractData*> waves) {
  unsigned int total = 0;
  for (HDSWaAbstractData* wave : waves) total += static_cast<unsigned int>(wave->getWidth());
  return total;
}

unsigned int HDSWaUtils::getTotalScalarCount(HSTVector<HDSWaAbstractData*> waves) {
  return getTotalWidth(std::move(waves));
}

std::string HDSWaUtils::_getWaveformSignalName(std::string name, std::string base) {
  const std::string p = stripPrefix(base);
  std::string r = boost::algorithm::erase_first_copy(name, p);
  boost::algorithm::replace_all(r, "/", "-");
  boost::algorithm::replace_all(r, ".", "_");
  boost::algorithm::replace_all(r, "(", "\\(");
  boost::algorithm::replace_all(r, ")", ")\\");
  return p + r;
}

std::string HDSWaUtils::getWaveColorStr(int index) {
  static const char* const colours[16] = {"#00FF00", "#00FFFF", "#FFFF00", "#FAAFBE", "#00FF7F", "#008080",
                                          "#FFD700", "#FF00FF", "#008000", "#0000FF", "#D2691E", "#800080",
                                          "#808000", "#808080", "#A52A2A", "#800000"};
  return index >= 0 && index < 16 ? colours[index] : colours[0];
}
