#include "waveviewer/HDSWaVcdReader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "waveviewer/HDSWaWfvInput.h"

namespace {

// The white space between words, line feeds included.
struct BlankTable {
  bool of[256] = {};
  constexpr BlankTable() {
    for (char c : {' ', '\t', '\r', '\v', '\f', '\n'}) of[static_cast<unsigned char>(c)] = true;
  }
};
constexpr BlankTable kBlanks;

bool isBlank(char c) { return kBlanks.of[static_cast<unsigned char>(c)]; }

// Where the word that starts at `from` ends: eight bytes at a time while none of them
// is a blank or a control character (all lie below '!'), as the bytes of a value are
// not. Little-endian: the lowest flagged bit is the first such byte.
std::size_t wordEnd(const char* s, std::size_t from, std::size_t n) {
  std::size_t i = from;
  while (i + 8 <= n) {
    std::uint64_t w = 0;
    std::memcpy(&w, s + i, 8);
    const std::uint64_t low = (w - 0x2121212121212121ull) & ~w & 0x8080808080808080ull;
    if (!low) {
      i += 8;
      continue;
    }
    i += static_cast<std::size_t>(__builtin_ctzll(low)) / 8;
    if (isBlank(s[i])) return i;
    ++i;
  }
  while (i < n && !isBlank(s[i])) ++i;
  return i;
}

// Where the run of 0s and 1s from `from` ends, before `n`.
std::size_t digitsEnd(const char* s, std::size_t from, std::size_t n) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(static_cast<char>(0xFE));
  const __m128i zero = _mm_set1_epi8('0');
  for (; i + 16 <= n; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const auto digit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(c, low), zero)));
    if (digit != 0xFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~digit));
  }
#endif
  for (std::uint64_t w = 0; i + 8 <= n; i += 8) {
    std::memcpy(&w, s + i, 8);
    const std::uint64_t other = (w & 0xFEFEFEFEFEFEFEFEull) ^ 0x3030303030303030ull;
    if (other) return i + static_cast<std::size_t>(__builtin_ctzll(other)) / 8;
  }
  while (i < n && (s[i] & 0xFE) == 0x30) ++i;
  return i;
}

// The digit each character of a value stands for; 0 for a character no value holds.
struct DigitTable {
  char of[256] = {};
  constexpr DigitTable() {
    of[static_cast<unsigned char>('0')] = '0';
    of[static_cast<unsigned char>('1')] = '1';
    of[static_cast<unsigned char>('L')] = of[static_cast<unsigned char>('l')] = '0';
    of[static_cast<unsigned char>('H')] = of[static_cast<unsigned char>('h')] = '1';
    for (char c : {'x', 'X', 'z', 'Z', 'u', 'U', 'w', 'W', '-'}) of[static_cast<unsigned char>(c)] = 'x';
  }
};
constexpr DigitTable kDigits;

char digitOf(char c) { return kDigits.of[static_cast<unsigned char>(c)]; }

// The file is read in chunks of this size; a word may be longer only up to kMaxWord.
constexpr std::size_t kChunk = std::size_t(1) << 20;
constexpr std::size_t kMaxWord = HDSWaVcdReader::kMaxWidth + 64;

// Codes of up to this many bytes are found through the fast index.
constexpr std::size_t kFastCodeBytes = 7;

std::uint64_t packCode(std::string_view code) {
  std::uint64_t key = 0;
  std::memcpy(&key, code.data(), code.size());
  return key | (static_cast<std::uint64_t>(code.size()) << 56);
}

std::size_t slotOf(std::uint64_t key, unsigned bits) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

std::string shown(std::string_view s) { return "'" + ComMsgInputContext::shown(s) + "'"; }

// A whole number of decimal digits only; false when it is not one or does not fit.
bool parseCount(std::string_view s, std::uint64_t& value) {
  if (s.empty()) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
    value = value * 10 + d;
  }
  return true;
}

// "[15:0]" spans `width` bits; "[3]" or "[7:4]" of a wider vector does not.
bool spansAll(const std::string& range, std::uint32_t width) {
  if (range.size() < 3 || range.front() != '[' || range.back() != ']') return false;
  const std::size_t colon = range.find(':');
  if (colon == std::string::npos) return false;
  char* end = nullptr;
  const long long a = std::strtoll(range.c_str() + 1, &end, 10);
  if (end != range.c_str() + colon) return false;
  const long long b = std::strtoll(range.c_str() + colon + 1, &end, 10);
  if (end != range.c_str() + range.size() - 1) return false;
  // The bounds may be anything a long long holds: their distance is taken in 128 bits.
  const __int128 span = (a > b ? static_cast<__int128>(a) - b : static_cast<__int128>(b) - a) + 1;
  return span == width;
}

bool isSignedType(std::string_view type) {
  return type == "integer" || type == "int" || type == "shortint" || type == "longint" || type == "byte";
}

}  // namespace

HDSWaVcdReader::HDSWaVcdReader(const std::string& path) : path_(path) {
  const HUTFile file(path);
  if (!file.exists() || !file.isFile()) {
    throw HEXError(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR,
                                                           "@39-430@%s", path));
  }
  in_ = std::make_unique<HDSWaWfvInput>(path);
  if (!in_->isOpen()) fail_("", "", "", std::string("the file cannot be opened: ") + std::strerror(errno));
}

HDSWaVcdReader::~HDSWaVcdReader() = default;

std::uint64_t HDSWaVcdReader::getLine() const { return wordLine_; }

void HDSWaVcdReader::fail_(std::string field, std::string expected, std::string found, std::string detail) const {
  ComMsgInputContext where;
  where.file = path_;
  where.line = wordLine_ ? wordLine_ : line_;
  where.field = std::move(field);
  where.expected = std::move(expected);
  where.found = std::move(found);
  where.detail = std::move(detail);
  throw HEXError(
      ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-431@"),
      std::move(where));
}

bool HDSWaVcdReader::refill_() {
  const std::uint64_t left = in_->remaining();
  if (atEnd_ || left == 0) return false;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, left));
  const char* bytes = in_->readBytes(n);
  if (!bytes) return false;  // the file lost bytes meanwhile: the end tells it changed
  chunk_ = std::string_view(bytes, n);
  pos_ = 0;
  return true;
}

// Passes the blanks before the next word, reading on as needed; false at the end.
bool HDSWaVcdReader::skipBlanks_() {
  for (;;) {
    while (pos_ < chunk_.size() && isBlank(chunk_[pos_])) {
      if (chunk_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ < chunk_.size()) return true;
    if (!refill_()) {
      atEnd_ = true;
      return false;
    }
  }
}

// The next word, read a chunk at a time: memory stays that of a chunk and a word
// however long the lines of the file are. A word that runs over the end of a chunk is
// gathered in carry_.
bool HDSWaVcdReader::nextToken_(std::string_view& token) {
  if (!skipBlanks_()) return false;
  wordLine_ = line_;
  const std::size_t start = pos_;
  pos_ = wordEnd(chunk_.data(), pos_, chunk_.size());
  if (pos_ < chunk_.size() || in_->remaining() == 0) {
    token = chunk_.substr(start, pos_ - start);
    return true;
  }
  carry_.assign(chunk_.data() + start, pos_ - start);
  while (refill_()) {
    pos_ = wordEnd(chunk_.data(), 0, chunk_.size());
    if (carry_.size() + pos_ > kMaxWord) {
      fail_("", "words of at most " + std::to_string(kMaxWord) + " bytes", "a longer one",
            "no value of a variable of at most " + std::to_string(kMaxWidth) + " bits is that long");
    }
    carry_.append(chunk_.data(), pos_);
    if (pos_ < chunk_.size()) break;
  }
  token = carry_;
  return true;
}

std::string_view HDSWaVcdReader::requireToken_(const char* what) {
  std::string_view token;
  if (!nextToken_(token)) fail_(what, "", "the end of the file", "the file is cut short");
  return token;
}

// The words of a keyword's section up to its "$end", joined with blanks; "$comment",
// "$date" and "$version" are passed over without being kept, however long.
std::string HDSWaVcdReader::keywordText_(std::string_view keyword) {
  const bool keep = keyword != "$comment" && keyword != "$date" && keyword != "$version";
  const std::string field(keyword);
  std::string text;
  std::size_t words = 0;
  for (;;) {
    const std::string_view t = requireToken_(field.c_str());
    if (t == "$end") return text;
    if (!keep) continue;
    if (++words > 16) fail_(field, "$end within 16 words", "more words");
    if (!text.empty()) text += ' ';
    text.append(t.data(), t.size());
  }
}

void HDSWaVcdReader::readTimescale_() {
  std::string text = keywordText_("$timescale");
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  static const struct {
    const char* name;
    int exponent;
  } units[] = {{"s", 0}, {"ms", -3}, {"us", -6}, {"ns", -9}, {"ps", -12}, {"fs", -15}};
  for (const char* number : {"100", "10", "1"}) {
    const std::size_t n = std::strlen(number);
    if (text.compare(0, n, number) != 0) continue;
    for (const auto& u : units) {
      if (text.substr(n) == u.name) {
        timeExponent_ = u.exponent + static_cast<int>(n) - 1;
        return;
      }
    }
    break;
  }
  fail_("$timescale", "1, 10 or 100 and a unit from s to fs (\"1 ns\")", shown(text));
}

void HDSWaVcdReader::readScope_() {
  requireToken_("$scope");  // its kind: module, begin, task, ...
  const std::string_view name = requireToken_("$scope");
  if (name == "$end") fail_("$scope", "a kind and a name", "$end");
  scopes_.emplace_back(name);
  const std::string_view end = requireToken_("$scope");
  if (end != "$end") fail_("$scope", "$end after the kind and the name", shown(end));
}

void HDSWaVcdReader::readVar_() {
  HDSWaVcdVariable v;
  v.type = std::string(requireToken_("$var"));
  std::uint64_t size = 0;
  const std::string_view sizeText = requireToken_("$var");
  if (!parseCount(sizeText, size) || size == 0 || size > kMaxWidth) {
    fail_("$var size", "a width from 1 to " + std::to_string(kMaxWidth) + " bits", shown(sizeText));
  }
  const std::string code(requireToken_("$var"));
  std::string name(requireToken_("$var"));
  if (code == "$end" || name == "$end") fail_("$var", "a type, a size, an identifier code and a name", "$end");
  std::string range;
  for (std::size_t words = 0;;) {
    const std::string_view t = requireToken_("$var");
    if (t == "$end") break;
    if (++words > 8) fail_("$var", "$end after the name and its range", "more words");
    range.append(t.data(), t.size());
  }
  const std::size_t bracket = name.find('[');
  if (range.empty() && bracket != std::string::npos && bracket > 0 && name.back() == ']') {
    range = name.substr(bracket);
    name.erase(bracket);
  }
  v.real = v.type == "real" || v.type == "realtime";
  v.width = v.real ? 64 : static_cast<std::uint32_t>(size);
  v.isSigned = isSignedType(v.type);
  if (!range.empty() && !spansAll(range, v.width)) name += range;
  v.depth = static_cast<std::uint32_t>(scopes_.size());
  for (const std::string& s : scopes_) v.path += s + "/";
  v.path += name;
  v.code = declareCode_(code, v);
  vars_.push_back(std::move(v));
}

std::uint32_t HDSWaVcdReader::declareCode_(std::string_view code, const HDSWaVcdVariable& v) {
  const auto [it, added] = codeIndex_.emplace(std::string(code), static_cast<std::uint32_t>(codes_.size()));
  if (added) {
    codes_.push_back(CodeInfo{v.width, v.real, false});
    return it->second;
  }
  const CodeInfo& c = codes_[it->second];
  if (c.width != v.width || c.real != v.real) {
    fail_("$var " + shown(v.path), "the width and kind of the earlier variable of code " + shown(code),
          (v.real ? std::string("a real") : std::to_string(v.width) + " bits"));
  }
  return it->second;
}

void HDSWaVcdReader::readHeader() {
  for (;;) {
    std::string_view t;
    if (!nextToken_(t)) fail_("declarations", "$enddefinitions", "the end of the file", "the file is cut short");
    if (t == "$enddefinitions") {
      const std::string_view end = requireToken_("$enddefinitions");
      if (end != "$end") fail_("$enddefinitions", "$end", shown(end));
      if (!scopes_.empty()) {
        fail_("$enddefinitions", "every $scope closed by $upscope", std::to_string(scopes_.size()) + " still open");
      }
      buildFastIndex_();
      return;
    }
    if (t == "$timescale") {
      readTimescale_();
    } else if (t == "$scope") {
      readScope_();
    } else if (t == "$upscope") {
      if (scopes_.empty()) fail_("$upscope", "an open $scope", "none");
      scopes_.pop_back();
      const std::string_view end = requireToken_("$upscope");
      if (end != "$end") fail_("$upscope", "$end", shown(end));
    } else if (t == "$var") {
      readVar_();
    } else if (t[0] == '$') {
      keywordText_(t == "$date" || t == "$version" ? t : std::string_view("$comment"));
    } else {
      fail_("declarations", "a keyword ($var, $scope, $enddefinitions, ...)", shown(t));
    }
  }
}

void HDSWaVcdReader::buildFastIndex_() {
  // Codes of one and two bytes, the most common, are looked up directly.
  direct_.assign(256, kNoCode);
  bool twoBytes = false;
  for (const auto& [code, index] : codeIndex_) twoBytes = twoBytes || code.size() == 2;
  if (twoBytes) direct_.resize(256 + 65536, kNoCode);
  for (const auto& [code, index] : codeIndex_) {
    if (code.size() == 1) direct_[static_cast<unsigned char>(code[0])] = index;
    if (code.size() == 2) direct_[256 + (static_cast<unsigned char>(code[0]) << 8 | static_cast<unsigned char>(code[1]))] = index;
  }
  fastBits_ = 4;
  while ((std::size_t(1) << fastBits_) < 2 * codes_.size()) ++fastBits_;
  fast_.assign(std::size_t(1) << fastBits_, FastSlot{});
  const std::size_t mask = fast_.size() - 1;
  for (const auto& [code, index] : codeIndex_) {
    if (code.size() > kFastCodeBytes) continue;
    const std::uint64_t key = packCode(code);
    std::size_t s = slotOf(key, fastBits_);
    while (fast_[s].key != 0) s = (s + 1) & mask;
    fast_[s] = FastSlot{key, index};
  }
}

inline bool HDSWaVcdReader::findCode_(std::string_view code, std::uint32_t& index) const {
  if (code.size() <= 2 && direct_.size() > (code.size() == 1 ? 0u : 256u)) {
    index = code.size() == 1 ? direct_[static_cast<unsigned char>(code[0])]
                             : direct_[256 + (static_cast<unsigned char>(code[0]) << 8 | static_cast<unsigned char>(code[1]))];
    return index != kNoCode;
  }
  if (code.size() > kFastCodeBytes) {
    const auto it = codeIndex_.find(std::string(code));
    if (it == codeIndex_.end()) return false;
    index = it->second;
    return true;
  }
  const std::uint64_t key = packCode(code);
  const std::size_t mask = fast_.size() - 1;
  for (std::size_t s = slotOf(key, fastBits_);; s = (s + 1) & mask) {
    if (fast_[s].key == key) {
      index = fast_[s].code;
      return true;
    }
    if (fast_[s].key == 0) return false;
  }
}

std::uint32_t HDSWaVcdReader::codeOf_(std::string_view code, const char* what) {
  std::uint32_t index = 0;
  if (code.empty()) fail_(what, "an identifier code", "none");
  if (!findCode_(code, index)) fail_(what, "an identifier code declared by $var", shown(code));
  return index;
}

void HDSWaVcdReader::watch(std::uint32_t code) {
  if (code < codes_.size()) codes_[code].watched = true;
}

// A value change as simulators and our database write nearly all of them, whole in the
// chunk at hand: "b0110 CODE" (binary digits 0 and 1 only, one blank, a declared bit
// variable's code) or "1CODE" (one digit and the code). It is read in one pass, and a
// vector's digits are handed out where they stand. -1 when the change is not one of
// these, or is not whole in the chunk: next() then reads it word by word as ever, and
// finds what is wrong with it. Else 1 when its code is watched, 0 when not.
inline int HDSWaVcdReader::quickChange_() {
  const char* s = chunk_.data();
  const std::size_t n = chunk_.size();
  std::size_t i = pos_ + 1;
  std::size_t value = pos_ + 1;
  std::size_t digits = 0;
  const char scalar = s[pos_] == 'b' ? 0 : digitOf(s[pos_]);
  if (!scalar) {
    if (s[pos_] != 'b') return -1;
    // Sixteen characters at a time, then eight, up to the first that is no 0 or 1.
    i = digitsEnd(s, i, n);
    digits = i - value;
    if (digits == 0 || i >= n || s[i] != ' ') return -1;
    ++i;
  }
  const std::size_t code = i;
  while (i < n && !isBlank(s[i])) ++i;
  if (i == code || i >= n) return -1;
  std::uint32_t index = 0;
  if (!findCode_(std::string_view(s + code, i - code), index)) return -1;
  const CodeInfo& info = codes_[index];
  if (info.real || digits > info.width) return -1;
  wordLine_ = line_;
  pos_ = i;
  timeSeen_ = true;
  if (!info.watched) return 0;
  changeCode_ = index;
  digitCount_ = info.width;
  if (digits == info.width) {
    digitsAt_ = s + value;
    return 1;
  }
  if (scalar && info.width == 1 && scalar == s[value - 1]) {
    digitsAt_ = s + value - 1;  // "0" or "1" as written
    return 1;
  }
  if (digits_.size() < info.width) digits_.resize(info.width);
  digitsAt_ = digits_.data();
  if (scalar) {
    std::memset(digits_.data(), scalar == 'x' ? 'x' : '0', info.width - 1);
    digits_[info.width - 1] = scalar;
  } else {
    const std::size_t pad = info.width - digits;
    std::memset(digits_.data(), '0', pad);
    std::memcpy(digits_.data() + pad, s + value, digits);
  }
  return 1;
}

HDSWaVcdReader::Item HDSWaVcdReader::next() {
  for (;;) {
    // One line feed before the next word, as between nearly every two changes.
    const bool oneFeed = pos_ + 1 < chunk_.size() && chunk_[pos_] == '\n' && !isBlank(chunk_[pos_ + 1]);
    if (oneFeed) {
      ++line_;
      ++pos_;
    }
    if (oneFeed || skipBlanks_()) {
      const int quick = quickChange_();
      if (quick > 0) return Item::Change;
      if (quick == 0) continue;
    }
    std::string_view t;
    if (!nextToken_(t)) {
      if (openBlock_) fail_("value changes", "$end of the open $dump section", "the end of the file",
                            "the file is cut short");
      bool shorter = false;
      if (in_->hasChanged(shorter)) {
        fail_("", "", "", std::string(shorter ? "the file was cut short" : "the file changed") +
                              " while it was being read; compare it again once it is complete");
      }
      return Item::End;
    }
    const char c = t[0];
    if (c == '#') {
      if (readTime_(t)) return Item::Time;
    } else if (c == 'b' || c == 'B') {
      if (vectorChange_(t)) return Item::Change;
    } else if (c == 'r' || c == 'R') {
      if (realChange_(t)) return Item::Change;
    } else if (c == '$') {
      keyword_(t);
    } else if (digitOf(c)) {
      if (scalarChange_(t)) return Item::Change;
    } else {
      fail_("value changes", "a time (#...), a value change or a $dump keyword", shown(t));
    }
  }
}

bool HDSWaVcdReader::readTime_(std::string_view token) {
  std::uint64_t t = 0;
  if (!parseCount(token.substr(1), t)) fail_("time", "# and a whole number below 2^64", shown(token));
  if (timeSeen_ && t < time_) {
    fail_("time", "a time from " + std::to_string(time_) + " on (times only grow)", std::to_string(t));
  }
  const bool later = !timeSeen_ || t > time_;
  timeSeen_ = true;
  time_ = t;
  return later;
}

bool HDSWaVcdReader::scalarChange_(std::string_view token) {
  std::string_view code = token.substr(1);
  const char d = digitOf(token[0]);
  const char written = token[0];
  if (code.empty()) code = requireToken_("scalar value change");
  const std::uint32_t index = codeOf_(code, "scalar value change");
  const CodeInfo& info = codes_[index];
  if (info.real) {
    fail_("value change of code " + shown(code), "r and a number for a real variable", shown(std::string(1, written)));
  }
  timeSeen_ = true;
  if (!info.watched) return false;
  if (digits_.size() < info.width) digits_.resize(info.width);
  digitsAt_ = digits_.data();
  std::memset(digits_.data(), d == 'x' ? 'x' : '0', info.width - 1);
  digits_[info.width - 1] = d;
  digitCount_ = info.width;
  changeCode_ = index;
  return true;
}

bool HDSWaVcdReader::vectorChange_(std::string_view token) {
  const std::string_view value = token.substr(1);
  if (value.empty()) fail_("vector value change", "b and binary digits", shown(token));
  // The value is taken before the code is read: the code may stand on the next line.
  std::size_t n = value.size();
  if (digits_.size() < n) digits_.resize(n);
  std::size_t i = 0;
  // Eight digits at a time while they are all 0 or 1, as they mostly are.
  for (std::uint64_t w = 0; i + 8 <= n; i += 8) {
    std::memcpy(&w, value.data() + i, 8);
    if ((w & 0xFEFEFEFEFEFEFEFEull) != 0x3030303030303030ull) break;
    std::memcpy(digits_.data() + i, &w, 8);
  }
  for (; i < n; ++i) {
    const char d = digitOf(value[i]);
    if (!d) fail_("vector value change", "binary digits (0, 1, x, z, or U, W, L, H, -)", shown(token));
    digits_[i] = d;
  }
  const std::string_view code = requireToken_("vector value change");
  const std::uint32_t index = codeOf_(code, "vector value change");
  const CodeInfo& info = codes_[index];
  if (info.real) fail_("value change of code " + shown(code), "r and a number for a real variable", "a b value");
  if (n > info.width) {
    fail_("value change of code " + shown(code), "at most " + std::to_string(info.width) + " digits",
          std::to_string(n));
  }
  timeSeen_ = true;
  if (!info.watched) return false;
  if (n < info.width) {
    if (digits_.size() < info.width) digits_.resize(info.width);
    const std::size_t pad = info.width - n;
    std::memmove(digits_.data() + pad, digits_.data(), n);
    std::memset(digits_.data(), digits_[pad] == 'x' ? 'x' : '0', pad);
  }
  digitsAt_ = digits_.data();
  digitCount_ = info.width;
  changeCode_ = index;
  return true;
}

bool HDSWaVcdReader::realChange_(std::string_view token) {
  const std::string text(token.substr(1));
  char* end = nullptr;
  errno = 0;
  const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size()) {
    fail_("real value change", "r and a number", shown(token));
  }
  const std::string_view code = requireToken_("real value change");
  const std::uint32_t index = codeOf_(code, "real value change");
  const CodeInfo& info = codes_[index];
  if (!info.real) {
    fail_("value change of code " + shown(code), "b and binary digits for a " + std::to_string(info.width) +
          "-bit variable", shown("r" + text));
  }
  timeSeen_ = true;
  if (!info.watched) return false;
  real_ = v;
  changeCode_ = index;
  return true;
}

void HDSWaVcdReader::keyword_(std::string_view token) {
  if (token == "$dumpvars" || token == "$dumpall" || token == "$dumpon" || token == "$dumpoff") {
    if (openBlock_) fail_(std::string(token), "$end of the section before", shown(token));
    openBlock_ = 1;
  } else if (token == "$end") {
    if (!openBlock_) fail_("value changes", "a time, a value change or a $dump keyword", "$end without a section");
    openBlock_ = 0;
  } else if (token == "$comment") {
    keywordText_("$comment");
  } else {
    fail_("value changes", "a time, a value change or a $dump keyword", shown(token) + " (a declaration?)");
  }
}
