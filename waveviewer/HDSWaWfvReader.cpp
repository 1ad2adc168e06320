#include "waveviewer/HDSWaWfvReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"

namespace {

using Rules = HDSWaWfvRules;
using Block = HDSWaWfvRules::Block;

std::string quoted(std::string_view raw) { return "'" + ComMsgInputContext::shown(Rules::trim(raw)) + "'"; }

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// How many of the 8 characters in `word` (the first in its lowest byte) are digits
// before the first that is not. A byte past that one may be anything.
unsigned digitRun(std::uint64_t word) {
  const std::uint64_t high = word & 0xF0F0F0F0F0F0F0F0ull;
  // '0' to '9' are 0x30 to 0x39: 0x3 in the high half, also after adding 6. A carry out
  // of a byte comes only from one that is no digit, and goes into the bytes after it.
  const std::uint64_t carried = (word + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull;
  const std::uint64_t off = (high ^ 0x3030303030303030ull) | (carried ^ 0x3030303030303030ull);
  return off ? static_cast<unsigned>(__builtin_ctzll(off)) / 8 : 8;
}

// The number the first `n` (1 to 8) characters of `word`, all digits, write: the
// digits moved to the top, zeros before them, and added up in pairs, fours and eights.
std::uint64_t digitsValue(std::uint64_t word, unsigned n) {
  word = (word & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - n));
  word = (word * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  return ((word & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

// The whole number of at most `most` digits at `p` (before `end`); `p` moves past
// them. False when there is none, or more.
bool leadingNumber(const char*& p, const char* end, std::size_t most, std::uint64_t& value) {
  const char* const begin = p;
  value = 0;
  if (end - p >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    const unsigned n = digitRun(word);
    if (n == 0) return false;
    value = digitsValue(word, n);
    p += n;
    if (n < 8) return n <= most;
  }
  const char* const stop = begin + std::min<std::ptrdiff_t>(end - begin, static_cast<std::ptrdiff_t>(most) + 1);
  for (; p < stop && *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<unsigned>(*p - '0');
  const auto n = static_cast<std::size_t>(p - begin);
  return n > 0 && n <= most;
}

// Whether the `n` bytes at `s` hold a blank that a line is trimmed of or split at;
// the bytes up to `end` (at least s + n) may be read.
bool anySpace(const char* s, std::size_t n, const char* end) {
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i belowTab = _mm_set1_epi8('\t' - 1);
  const __m128i aboveReturn = _mm_set1_epi8('\r' + 1);
  auto spaces = [&](const char* p) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i controls = _mm_and_si128(_mm_cmpgt_epi8(c, belowTab), _mm_cmplt_epi8(c, aboveReturn));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, blank), controls)));
  };
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      if (spaces(s + i)) return true;
    }
    return i < n && spaces(s + n - 16) != 0;
  }
  if (end - s >= 16) return (spaces(s) & ((1u << n) - 1)) != 0;
#else
  (void)end;
#endif
  for (std::size_t i = 0; i < n; ++i) {
    if (Rules::isSpace(s[i])) return true;
  }
  return false;
}

// How the `n` characters of a value at `s` stand, the bytes up to `end` (at least s + n)
// readable: all '0' or '1' (its digits as they are), holding a blank (as anySpace), or
// neither.
enum class ValueChars { Plain, Blank, Other };
ValueChars valueChars(const char* s, std::size_t n, const char* end) {
#if defined(__SSE2__)
  const __m128i one = _mm_set1_epi8('1');
  const __m128i low = _mm_set1_epi8(1);
  auto plain = [&](const char* p) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(c, low), one)));
  };
  bool allPlain = true;
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= n && allPlain; i += 16) allPlain = plain(s + i) == 0xFFFF;
    if (allPlain && i < n) allPlain = plain(s + n - 16) == 0xFFFF;
  } else if (end - s >= 16) {
    const unsigned all = (1u << n) - 1;
    allPlain = (plain(s) & all) == all;
  } else {
    allPlain = false;
  }
  if (allPlain) return ValueChars::Plain;
#endif
  return anySpace(s, n, end) ? ValueChars::Blank : ValueChars::Other;
}

}  // namespace

HDSWaWfvReader::HDSWaWfvReader(const std::string& path, const char* data, std::uint64_t size,
                               std::optional<std::uint64_t> clockLimit)
    : path_(path), in_(data, size), inMemory_(true), clockLimit_(clockLimit) {}

HDSWaWfvReader::HDSWaWfvReader(const std::string& path, std::optional<std::uint64_t> clockLimit)
    : path_(path), in_(path), clockLimit_(clockLimit) {
  if (!in_.isOpen()) {
    ComMsgInputContext c;
    c.file = path_;
    c.detail = std::string("the file cannot be opened (") + std::strerror(errno) + ")";
    throw HEXError(
        ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-164@"), c);
  }
}

void HDSWaWfvReader::moveTo(std::uint64_t offset, std::uint64_t line, std::uint64_t end) {
  if (!inMemory_) throw HEXAlgException("HDSWaWfvReader::moveTo: only a reader over memory moves");
  in_.moveTo(offset, line, end);
}

void HDSWaWfvReader::requireFile(const std::string& path) {
  const HUTFile file(path);
  if (!file.exists() || !file.isFile()) {
    throw HEXError(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR,
                                                           "@39-161@%s", path));
  }
}

void HDSWaWfvReader::warnIfCutShort() const {
  if (!cutShortAt_) return;
  ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_WARNING, "@39-220@%s%s", path_,
                           std::to_string(*cutShortAt_));
}

void HDSWaWfvReader::failChanged(bool cut) const {
  ComMsgInputContext where;
  where.file = path_;
  where.detail = std::string(cut ? "the file was cut short" : "the file changed") +
                 " while it was being read; convert it again once it is complete";
  throw HEXError(
      ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-164@"),
      std::move(where));
}

void HDSWaWfvReader::requireUnchanged() const {
  bool shorter = false;
  if (in_.hasChanged(shorter)) failChanged(shorter);
}

void HDSWaWfvReader::fail(std::uint64_t at, ComMsgInputContext where) const {
  where.file = path_;
  if (header_.text) {
    where.line = at;
  } else {
    where.offset = at;
  }
  throw HEXError(
      ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-164@"),
      std::move(where));
}

std::string HDSWaWfvReader::signalName_(std::size_t index) const {
  std::string out = "signal " + std::to_string(index + 1);
  if (index < timing_.size()) out += " '" + ComMsgInputContext::shown(timing_[index].name) + "'";
  return out;
}

std::string_view HDSWaWfvReader::nextHeaderLine_(bool& present) {
  std::string_view line;
  present = in_.readLine(line);
  return present ? line : std::string_view();
}

HDSWaWfvHeader HDSWaWfvReader::readHeader() {
  std::uint8_t first = 0;
  if (!in_.readU8(first)) fail(0, Rules::problem("first byte", "a digit 1 to 9 (text) or a binary header", "an empty file"));
  header_.text = Rules::selectsText(first);
  // The header holds four numbers of a text file (a digit and a line end each, whatever
  // else the lines hold) or the first byte and three integers of a binary one.
  descriptionContent_ = header_.text ? 8 : 13;
  if (header_.text) {
    std::string_view line;
    if (!in_.readLine(line)) fail(1, Rules::problem("header", "four header lines", "the end of the file"));
    bool present = false;
    header_.useFullPathName = Rules::parseInteger(nextHeaderLine_(present)) == 1;
    header_.hasTimeTags = Rules::parseInteger(nextHeaderLine_(present)) == 1;
    const std::string_view count = nextHeaderLine_(present);
    header_.count = Rules::parseInteger(count);
    if (header_.count < 1) fail(4, Rules::problem("signal count", "at least 1", present ? quoted(count) : "the end of the file"));
  } else {
    std::int32_t full = 0, tags = 0, count = 0;
    if (!in_.readI32(full) || !in_.readI32(tags) || !in_.readI32(count)) {
      fail(1, Rules::problem("header", "three 32-bit integers after the first byte", "the end of the file"));
    }
    header_.useFullPathName = full == 1;
    header_.hasTimeTags = tags == 1;
    header_.count = count;
    if (header_.count < 1) fail(9, Rules::problem("signal count", "at least 1", std::to_string(count)));
  }
  // Every description takes some bytes: a count the rest of the file cannot hold is malformed.
  const std::uint64_t minRecord = header_.text ? Rules::kSignalFields : 4 + Rules::kBinarySignalBytes;
  const std::uint64_t room = in_.remaining() / minRecord;
  if (static_cast<std::uint64_t>(header_.count) > room) {
    fail(header_.text ? 4 : 9,
         Rules::problem("signal count",
              "at most " + std::to_string(room) + " (a description takes at least " + std::to_string(minRecord) +
                  " bytes, " + std::to_string(in_.remaining()) + " are left)",
              std::to_string(header_.count)));
  }
  return header_;
}

HDSWaWfvSignal HDSWaWfvReader::readSignal(bool withSampleCount) {
  HDSWaWfvSignal s = header_.text ? readTextSignal_(withSampleCount) : readBinarySignal_();
  checkSignal_(s, withSampleCount);
  timing_.push_back(Timing{s.timeScale, s.clockPeriod, s.sampleCount, s.width, s.name});
  ++signalsRead_;
  return s;
}

HDSWaWfvSignal HDSWaWfvReader::readTextSignal_(bool withSampleCount) {
  const std::string signal = "signal " + std::to_string(signalsRead_ + 1);
  std::string_view line;
  if (!in_.readLine(line)) {
    fail(in_.lineNumber() + 1, Rules::problem(signal, "a signal description", "the end of the file"));
  }
  std::string_view f[Rules::kSignalFields];
  const std::size_t n = line.find(';') == std::string_view::npos ? 1 : Rules::splitSignalLine(line, f);
  if (n < Rules::kSignalFields) {
    failHere_(Rules::problem(signal, std::to_string(Rules::kSignalFields) + " fields separated by ';'",
                   line.empty() ? std::string("an empty line") : plural(n, "field", "fields")));
  }
  HDSWaWfvSignal s;
  s.at = in_.lineNumber();
  s.name = std::string(f[0]);
  // The line up to its last field read, and its line end.
  descriptionContent_ += static_cast<std::uint64_t>(f[Rules::kSignalFields - 1].data() +
                                                    f[Rules::kSignalFields - 1].size() - line.data()) + 1;
  const std::string of = " of " + signal + " '" + ComMsgInputContext::shown(s.name) + "'";
  auto field = [&](const char* name, int k) { return std::string(name) + of + " (field " + std::to_string(k) + ")"; };
  auto require = [&](Rules::Problem p, const char* name, int k) {
    if (!p) return;
    p->field = field(name, k);
    p->found = quoted(f[k]);
    fail(s.at, *p);
  };
  const long width = Rules::parseInteger(f[1]);
  require(Rules::checkWidth(width), "width", 1);
  s.width = static_cast<std::int32_t>(width);
  s.fractionWidth = static_cast<std::int32_t>(std::clamp<long>(Rules::parseInteger(f[2]), INT32_MIN, INT32_MAX));
  for (int k = 0; k < 6; ++k) s.flags[k] = Rules::parseInteger(f[3 + k]) > 0;
  auto numberIn = [&](std::optional<double> v, const char* name, int k) {
    if (!v) fail(s.at, Rules::problem(field(name, k), "a number", quoted(f[k])));
    return *v;
  };
  s.samplePeriod = numberIn(Rules::parseSamplePeriod(f[9]), "sample period", 9);
  s.clockPeriod = numberIn(Rules::parseNumber(f[10]), "clock period", 10);
  require(Rules::checkClockPeriod(s.clockPeriod, header_.hasTimeTags), "clock period", 10);
  if (withSampleCount) {
    s.sampleCount = numberIn(Rules::parseNumber(f[11]), "sample count", 11);
    require(Rules::checkSampleCount(s.sampleCount), "sample count", 11);
  }
  s.timeScale = numberIn(Rules::parseNumber(f[12]), "time scale", 12);
  require(Rules::checkTimeScale(s.timeScale), "time scale", 12);
  return s;
}

HDSWaWfvSignal HDSWaWfvReader::readBinarySignal_() {
  const std::string signal = "signal " + std::to_string(signalsRead_ + 1);
  HDSWaWfvSignal s;
  s.at = in_.offset();
  std::int32_t nameLength = 0;
  if (!in_.readI32(nameLength)) fail(s.at, Rules::problem(signal, "a signal description", "the end of the file"));
  if (nameLength > 0) {
    if (static_cast<std::uint64_t>(nameLength) > in_.remaining()) {
      fail(s.at, Rules::problem("name length of " + signal,
                      "at most " + std::to_string(in_.remaining()) + " (the bytes left in the file)",
                      std::to_string(nameLength)));
    }
    const char* p = in_.readBytes(static_cast<std::size_t>(nameLength));
    s.name.assign(p, static_cast<std::size_t>(nameLength));
  }
  descriptionContent_ += 4 + static_cast<std::uint64_t>(std::max(nameLength, 0)) + Rules::kBinarySignalBytes;
  if (in_.remaining() < Rules::kBinarySignalBytes) {
    fail(s.at,
         Rules::problem("description of " + signal + " '" + ComMsgInputContext::shown(s.name) + "'",
              std::to_string(Rules::kBinarySignalBytes) + " bytes after the name", std::to_string(in_.remaining())));
  }
  std::uint16_t words[8];
  for (auto& w : words) in_.readU16(w);
  s.width = words[0];
  s.fractionWidth = words[1];
  for (int k = 0; k < 6; ++k) s.flags[k] = words[2 + k] != 0;
  in_.readF64(s.samplePeriod);
  in_.readF64(s.clockPeriod);
  in_.readF64(s.sampleCount);
  in_.readF64(s.timeScale);
  return s;
}

// The checks of a text description are made field by field as it is read; these are
// the binary ones, and the one both share.
void HDSWaWfvReader::checkSignal_(const HDSWaWfvSignal& s, bool withSampleCount) {
  const std::string of =
      " of signal " + std::to_string(signalsRead_ + 1) + " '" + ComMsgInputContext::shown(s.name) + "'";
  auto require = [&](Rules::Problem p) {
    if (!p) return;
    p->field += of;
    fail(s.at, *p);
  };
  if (!header_.text) {
    require(Rules::checkWidth(s.width));
    require(Rules::checkClockPeriod(s.clockPeriod, header_.hasTimeTags));
    if (withSampleCount) require(Rules::checkSampleCount(s.sampleCount));
    require(Rules::checkTimeScale(s.timeScale));
  }
  totalWidth_ += s.width;
  require(Rules::checkTotalWidth(totalWidth_));
}

void HDSWaWfvReader::prepareSamples(std::vector<HDSWaWfvSignal>& signals) {
  const bool anyClock = std::any_of(signals.begin(), signals.end(), [](const auto& s) { return s.isClock(); });
  const std::optional<std::uint64_t> fixed = clockLimit_ ? clockLimit_ : anyClock ? Rules::clockSampleLimitSet() : std::nullopt;
  timing_.clear();
  for (HDSWaWfvSignal& s : signals) {
    s.sampleCount = Rules::sampleCountOf(s.sampleCount, s.clockPeriod, header_.hasTimeTags);
    Rules::normaliseTiming(s.sampleCount, s.timeScale, header_.hasTimeTags);
    timing_.push_back(Timing{s.timeScale, s.clockPeriod, s.sampleCount, s.width, s.name});
  }
  ContentScan scan;
  scan.offset = in_.offset();
  scan.content = descriptionContent_;
  std::uint64_t limit = fixed ? *fixed : Rules::clockSampleLimitFor(scan.content);
  std::uint64_t clockSamples = 0;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    HDSWaWfvSignal& s = signals[i];
    auto require = [&](Rules::Problem p) {
      if (!p) return;
      p->field += " of signal " + std::to_string(i + 1) + " '" + ComMsgInputContext::shown(s.name) + "'";
      fail(s.at, *p);
    };
    require(Rules::checkTimeRange(s.timeScale, s.sampleCount, header_.hasTimeTags));
    if (!s.isClock()) continue;
    const double halfSteps = Rules::clockHalfSteps(s.sampleCount, s.clockPeriod, header_.hasTimeTags);
    Rules::Problem p = Rules::takeClockSamples(halfSteps, s.width, limit, clockSamples);
    if (p && !fixed && !scan.ended) {
      // The data is looked through only as far as these samples need.
      const double wanted = static_cast<double>(clockSamples) + Rules::clockSamplesTaken(halfSteps, s.width);
      scanContent_(scan, Rules::bytesForClockSamples(wanted));
      limit = Rules::clockSampleLimitFor(scan.content);
      p = Rules::takeClockSamples(halfSteps, s.width, limit, clockSamples);
    }
    require(p);
  }
}

void HDSWaWfvReader::scanContent_(ContentScan& scan, std::uint64_t need) {
  if (header_.text) {
    scanTextContent_(scan, need);
  } else {
    scanBinaryContent_(scan, need);
  }
}

// Of each data line, what the reader takes: after the blanks it trims, the time, the
// index and the value with the blank or tab before each, and the line end.
void HDSWaWfvReader::scanTextContent_(ContentScan& scan, std::uint64_t need) {
  constexpr std::size_t kChunk = std::size_t(1) << 20;
  bool started = false;  // a character of the line has been counted
  int field = 0;
  std::uint64_t pending = 0;  // blanks since the last counted character, counted if a field goes on
  while (scan.content < need) {
    const std::string_view chunk = in_.peekAt(scan.offset, kChunk);
    if (chunk.empty()) {
      scan.ended = true;
      return;
    }
    std::uint64_t content = scan.content;
    for (const char c : chunk) {
      if (c == '\n') {
        content += started ? 1 : 0;
        started = false;
        field = 0;
        pending = 0;
      } else if (Rules::isSpace(c)) {
        if (!started) continue;
        if (field <= 2) ++pending;
        if (c == ' ' || c == '\t') ++field;
      } else if (!started) {
        started = true;
        ++content;
      } else if (field <= 2) {
        content += pending + 1;
        pending = 0;
      } else {
        pending = 0;
      }
    }
    scan.offset += chunk.size();
    scan.content = content;
  }
}

// The sample records, up to where reading them ends (as nextSample ends it). Only the
// head of each record is looked at; its value is stepped over.
void HDSWaWfvReader::scanBinaryContent_(ContentScan& scan, std::uint64_t need) {
  constexpr std::size_t kRecordHead = 4 + 2 + 1;
  constexpr std::size_t kChunk = std::size_t(64) << 10;
  std::string_view chunk;
  std::uint64_t chunkAt = 0;
  while (scan.content < need) {
    if (scan.offset < chunkAt || scan.offset + kRecordHead > chunkAt + chunk.size()) {
      chunkAt = scan.offset;
      chunk = in_.peekAt(scan.offset, kChunk);
      if (chunk.size() < kRecordHead) {
        scan.ended = true;
        return;
      }
    }
    const char* head = chunk.data() + (scan.offset - chunkAt);
    std::int32_t time = 0;
    std::uint16_t index = 0;
    std::uint8_t count = 0;
    std::memcpy(&time, head, 4);
    std::memcpy(&index, head + 4, 2);
    std::memcpy(&count, head + 6, 1);
    bool ends = time < 0 || index >= header_.count;
    std::uint64_t bytes = 0;
    if (!ends) {
      const Timing& w = timing_[index];
      const double t = Rules::scaledTime(time, w.timeScale, w.clockPeriod, header_.hasTimeTags);
      bytes = count == Rules::kUnknownCount ? Rules::valueBytes(static_cast<std::size_t>(w.width)) : count;
      ends = !Rules::inRange(t, w.timeScale, w.sampleCount) || scan.offset + kRecordHead + bytes > in_.fileSize();
    }
    if (ends) {
      scan.ended = true;
      return;
    }
    scan.offset += kRecordHead + bytes;
    scan.content += kRecordHead + bytes;
  }
}

// The usual data line, "TIME INDEX VALUE\n" with whole numbers, single blanks and a value
// of the signal's width, taken whole, as the general reading below would take it.
// False, having taken nothing, for any other line (or one not at hand whole): the
// general reading then takes it, and reports whatever is wrong with it.
// The time (up to 7 digits) and the index (up to 7) at `p`, which has 16 bytes to read,
// each followed by a blank; `p` ends at the second blank. False when they are not so.
inline bool HDSWaWfvReader::quickNumbers_(const char*& p, std::uint64_t& time, std::uint64_t& index) {
  // Most lines have the time of the line before: its digits and blank, compared in place.
  std::uint64_t word = 0;
  std::memcpy(&word, p, 8);
  if (lastTime_.mask && (word & lastTime_.mask) == lastTime_.word) {
    time = lastTime_.value;
    p += lastTime_.length;
  } else {
    const unsigned n = digitRun(word);
    if (n == 0 || n == 8 || ((word >> (8 * n)) & 0xFF) != ' ') return false;
    time = digitsValue(word, n);
    lastTime_.mask = n == 7 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * (n + 1))) - 1;
    lastTime_.word = word & lastTime_.mask;
    lastTime_.value = time;
    lastTime_.length = n + 1;
    p += n + 1;
  }
  // The index has a digit or two as a rule.
  std::memcpy(&word, p, 8);
  const unsigned n = digitRun(word);
  if (n == 0 || n == 8 || ((word >> (8 * n)) & 0xFF) != ' ') return false;
  const auto first = static_cast<unsigned>(word & 0x0F);
  index = n == 1 ? first : n == 2 ? first * 10 + ((word >> 8) & 0x0F) : digitsValue(word, n);
  p += n;
  return true;
}

inline bool HDSWaWfvReader::quickTextSample_(HDSWaWfvSample& sample) {
  const std::string_view at = in_.ahead();
  const char* const begin = at.data();
  const char* const end = begin + at.size();
  __builtin_prefetch(begin + 1024);
  const char* p = begin;
  std::uint64_t time = 0, index = 0;
  if (end - begin < 16 || !quickNumbers_(p, time, index)) {
    // Up to 15 digits: a time as exact as parseTime takes it. Up to 9 for the index.
    p = begin;
    if (!leadingNumber(p, end, 15, time) || p == end || *p != ' ') return false;
    ++p;
    if (!leadingNumber(p, end, 9, index) || p == end || *p != ' ') return false;
  }
  if (index >= static_cast<std::uint64_t>(header_.count)) return false;
  const char* const value = ++p;
  const Timing& w = timing_[static_cast<std::size_t>(index)];
  const auto width = static_cast<std::size_t>(w.width);
  if (width == 0 || static_cast<std::size_t>(end - value) <= width || value[width] != '\n') return false;
  const ValueChars chars = valueChars(value, width, end);
  if (chars == ValueChars::Blank) return false;
  const double t = Rules::scaledTime(static_cast<double>(time), w.timeScale, w.clockPeriod, header_.hasTimeTags);
  if (!Rules::inRange(t, w.timeScale, w.sampleCount)) return false;
  in_.takeLine(static_cast<std::size_t>(value + width - begin));
  sample.set(static_cast<std::uint32_t>(index), t, width, value, width, true, true);
  sample.plain = chars == ValueChars::Plain;
  return true;
}

bool HDSWaWfvReader::nextTextSample_(HDSWaWfvSample& sample) {
  if (quickTextSample_(sample)) return true;
  return lineTextSample_(sample);
}

// Any other line, read and checked field by field.
bool HDSWaWfvReader::lineTextSample_(HDSWaWfvSample& sample) {
  std::string_view line;
  while (in_.readLine(line)) {
    line = Rules::trim(line);
    if (line.empty()) continue;
    std::string_view field[3];
    const std::size_t n = Rules::splitDataLine(line, field);
    if (n < 3) failDataLine_(n);
    const long index = Rules::parseInteger(field[1]);
    if (index < 0 || index >= header_.count) failTextSample_("index", 0, field[1]);
    const auto signal = static_cast<std::size_t>(index);
    const Timing& w = timing_[signal];
    const double t = Rules::scaledTime(Rules::parseTime(field[0]), w.timeScale, w.clockPeriod, header_.hasTimeTags);
    if (!Rules::inRange(t, w.timeScale, w.sampleCount)) failTextSample_("time", signal, field[0]);
    const std::string_view value = Rules::trim(field[2]);
    if (value.size() != static_cast<std::size_t>(w.width)) failTextSample_("value", signal, field[2]);
    sample.set(static_cast<std::uint32_t>(index), t, value.size(), value.data(), value.size(), true, true);
    return true;
  }
  return false;
}

void HDSWaWfvReader::failDataLine_(std::size_t fields) const {
  failHere_(Rules::problem("data line", "a time, a signal index and a value, each after a single blank",
                 plural(fields, "field", "fields")));
}

void HDSWaWfvReader::failValueLength_(std::size_t index, std::size_t maxBytes, unsigned count) const {
  fail(in_.offset() - 1,
       Rules::problem("value length of " + signalName_(index),
            "0 to " + std::to_string(maxBytes) + " bytes, or 0x58 for an unknown value", std::to_string(count)));
}

void HDSWaWfvReader::failTextSample_(const char* problem, std::size_t index, std::string_view field) const {
  const std::string p = problem;
  if (p == "index") {
    failHere_(Rules::problem("signal index", "0 to " + std::to_string(header_.count - 1), quoted(field)));
  }
  const Timing& w = timing_[index];
  if (p == "time") {
    const double last = header_.hasTimeTags ? w.sampleCount / w.clockPeriod : w.sampleCount;
    failHere_(Rules::problem("time of " + signalName_(index), "0 to " + Rules::numberText(last) + " (its sample count)", quoted(field)));
  }
  failHere_(Rules::problem("value of " + signalName_(index),
                 plural(static_cast<std::uint64_t>(w.width), "character", "characters") + " (one per bit)",
                 std::to_string(Rules::trim(field).size())));
}

bool HDSWaWfvReader::cutShort_(std::uint64_t recordStart) {
  cutShortAt_ = recordStart;
  return false;
}
