#include "platform/wvd/WVDWdbWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"

namespace WVDAppInterface {

namespace {

// The file is written in pieces of this size. The buffer has a few bytes more, so that
// a line's end can be put with one fixed-size copy that reaches past it.
constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::size_t kBufferSlack = 16;

const char* stateName(int state) {
  static const char* const names[] = {"before startDesignModel", "declaring signals", "after finishDesignModel",
                                      "writing events", "after finishEventSection", "finished"};
  return names[state];
}

// 1 for every character that is not a value digit ('0', '1' or 'x').
struct NotADigit {
  unsigned char of[256];
  constexpr NotADigit() : of() {
    for (unsigned c = 0; c < 256; ++c) of[c] = c != '0' && c != '1' && c != 'x';
  }
};
constexpr NotADigit kNotADigit;

}  // namespace

WVDWdbWriter::WVDWdbWriter(const std::string& wdbPath, const std::string& /*directory*/)
    : wdbPath_(wdbPath), file_(wdbPath), buffer_(new char[kBufferSize + kBufferSlack]), capacity_(kBufferSize) {
  if (!file_.open()) fail_(file_.error());
}

// An unfinished database is dropped with its temporary file; the target stays as it was.
WVDWdbWriter::~WVDWdbWriter() = default;

void WVDWdbWriter::fail_(const std::string& what) const {
  throw HEXError("Waveform database '" + wdbPath_ + "': " + what);
}

void WVDWdbWriter::expect_(State state, const char* operation) const {
  if (state_ != state) {
    fail_(std::string(operation) + " called " + stateName(static_cast<int>(state_)));
  }
}

void WVDWdbWriter::startDesignModel() {
  expect_(State::Created, "startDesignModel");
  state_ = State::Design;
  scopes_.push_back(Scope{});
}

void WVDWdbWriter::setHasTimeTags() {
  expect_(State::Design, "setHasTimeTags");
  hasTimeTags_ = true;
}

void WVDWdbWriter::setHasSampleNumbers() {
  expect_(State::Design, "setHasSampleNumbers");
  hasTimeTags_ = false;
}

void WVDWdbWriter::addScalar(const std::string& scope, const std::string& name, unsigned int scalarID) {
  expect_(State::Design, "addScalar");
  addVar_(scope, name, scalarID, 0, 0, false);
}

void WVDWdbWriter::addBus(const std::string& scope, const std::string& name, unsigned int scalarID, int msb,
                          int lsb) {
  expect_(State::Design, "addBus");
  addVar_(scope, name, scalarID, msb, lsb, true);
}

void WVDWdbWriter::addVar_(const std::string& scope, const std::string& name, unsigned int firstID, int msb, int lsb,
                           bool isBus) {
  const long long width = static_cast<long long>(msb > lsb ? msb - lsb : lsb - msb) + 1;
  if (width > INT32_MAX) fail_("'" + name + "' is wider than the largest width");
  if (static_cast<unsigned long long>(firstID) + static_cast<unsigned long long>(width) - 1 > UINT32_MAX) {
    fail_("the scalar IDs of '" + name + "' run past the largest ID");
  }
  const std::size_t scopeIndex = scopeFor_(scope);
  Var var;
  var.name = toVcdName(name, scopeIndex == 0);
  var.code = identifierCode(vars_.size());
  if (var.code.size() >= var.lineEnd.size()) fail_("too many signals");
  var.lineEnd.fill('\n');
  std::copy(var.code.begin(), var.code.end(), var.lineEnd.begin());
  var.firstID = firstID;
  var.width = static_cast<int>(width);
  // "b", the digits, " ", the code, the line feed, and for a wide bus a byte for its extension.
  var.lineSize = isBus ? static_cast<std::size_t>(width) + var.code.size() + 3 + (width > kShortFrom ? 1 : 0)
                       : var.code.size() + 2;
  var.msb = msb;
  var.lsb = lsb;
  var.isBus = isBus;
  scopes_[scopeIndex].vars.push_back(vars_.size());
  vars_.push_back(std::move(var));
}

std::size_t WVDWdbWriter::scopeFor_(const std::string& scope) {
  std::size_t node = 0;
  std::size_t start = 0;
  while (start <= scope.size()) {
    std::size_t end = scope.find('/', start);
    if (end == std::string::npos) end = scope.size();
    if (end > start) {
      const std::string part = toVcdName(scope.substr(start, end - start), node == 0);
      auto found = scopes_[node].childByName.find(part);
      if (found == scopes_[node].childByName.end()) {
        const std::size_t child = scopes_.size();
        scopes_.push_back(Scope{part, {}, {}, {}});
        scopes_[node].children.push_back(child);
        found = scopes_[node].childByName.emplace(part, child).first;
      }
      node = found->second;
    }
    start = end + 1;
  }
  return node;
}

void WVDWdbWriter::finishDesignModel() {
  expect_(State::Design, "finishDesignModel");
  buildIndex_();
  writeHeader_();
  state_ = State::Declared;
}

void WVDWdbWriter::buildIndex_() {
  byFirstID_.clear();
  byFirstID_.reserve(vars_.size());
  for (std::size_t v = 0; v < vars_.size(); ++v) {
    byFirstID_.emplace_back(vars_[v].firstID, static_cast<std::uint32_t>(v));
  }
  std::sort(byFirstID_.begin(), byFirstID_.end());
  for (std::size_t i = 1; i < byFirstID_.size(); ++i) {
    const Var& before = vars_[byFirstID_[i - 1].second];
    const unsigned long long lastOfBefore = before.firstID + static_cast<unsigned long long>(before.width) - 1;
    if (byFirstID_[i].first <= lastOfBefore) {
      fail_("scalar ID " + std::to_string(byFirstID_[i].first) + " is declared by both '" + before.name + "' and '" +
            vars_[byFirstID_[i].second].name + "'");
    }
  }
  if (byFirstID_.empty()) return;
  const Var& last = vars_[byFirstID_.back().second];
  const unsigned long long end = last.firstID + static_cast<unsigned long long>(last.width);
  if (end > kDenseIDs) return;
  varOfID_.assign(static_cast<std::size_t>(end), UINT32_MAX);
  for (const auto& [first, var] : byFirstID_) {
    std::fill_n(varOfID_.begin() + first, vars_[var].width, var);
  }
}

void WVDWdbWriter::writeHeader_() {
  put_("$comment\n  ");
  put_(hasTimeTags_ ? "Times are time tags in picoseconds."
                    : "Times are sample numbers: one step per half sample.");
  put_("\n$end\n$timescale 1ps $end\n");
  writeScope_(0);
  put_("$enddefinitions $end\n");
}

void WVDWdbWriter::writeScope_(std::size_t index) {
  const Scope& scope = scopes_[index];
  for (std::size_t v : scope.vars) {
    const Var& var = vars_[v];
    std::string line = "$var wire " + std::to_string(var.width) + " " + var.code + " " + var.name;
    if (var.isBus) line += " [" + std::to_string(var.msb) + ":" + std::to_string(var.lsb) + "]";
    line += " $end\n";
    put_(line);
  }
  for (std::size_t child : scope.children) {
    put_("$scope module " + scopes_[child].name + " $end\n");
    writeScope_(child);
    put_("$upscope $end\n");
  }
}

void WVDWdbWriter::startEventSection() {
  expect_(State::Declared, "startEventSection");
  state_ = State::Events;
}

void WVDWdbWriter::setTime(long long time) {
  expect_(State::Events, "setTime");
  if (time < time_) {
    fail_("time " + std::to_string(time) + " comes after time " + std::to_string(time_) +
          "; times must not decrease");
  }
  if (time == time_) return;
  flushStep_();
  time_ = time;
}

void WVDWdbWriter::writeEventChecked_(unsigned int scalarID, Value value) {
  expect_(State::Events, "writeEvent");
  std::uint32_t var = 0, pos = 0;
  if (!locate_(scalarID, var, pos)) fail_("event for undeclared scalar ID " + std::to_string(scalarID));
  if (static_cast<std::uint32_t>(value) > VALUE_X) {
    fail_("value " + std::to_string(static_cast<int>(value)) + " is not 0, 1 or 2");
  }
  setBit_(var, pos, value);
}

void WVDWdbWriter::writeEvents(unsigned int scalarID, const char* bits, std::size_t count) {
  std::uint32_t var = 0, pos = 0;
  if (state_ == State::Events && count > 0 && locate_(scalarID, var, pos) && pos == 0 &&
      static_cast<std::size_t>(vars_[var].width) == count) {
    unsigned char bad = 0;
    for (std::size_t k = 0; k < count; ++k) bad |= kNotADigit.of[static_cast<unsigned char>(bits[k])];
    if (!bad && wholeOnly_) {
      copyDigits(wholeToFill(static_cast<long>(var), count, '0'), bits, count);
      return;
    }
    if (!bad) {
      std::string& v = vars_[var].value;
      v.assign(1, '0');
      v.append(bits, count);
      // Of a wide value only the digits the file needs are kept; the ones above them are
      // the first one's extension.
      const std::size_t start = count > static_cast<std::size_t>(kShortFrom) ? shortestStart_(v, count) : 0;
      if (start > 1) {
        v.erase(0, start - 1);
        v[0] = v[1] == 'x' ? 'x' : '0';
      }
      markDirty_(var);
      return;
    }
  }
  if (count > 0 && count - 1 > UINT32_MAX - static_cast<std::size_t>(scalarID)) {
    fail_("events for scalar IDs past the largest ID");
  }
  for (std::size_t k = 0; k < count; ++k) {
    const char c = bits[k];
    if (c != '0' && c != '1' && c != 'x') {
      expect_(State::Events, "writeEvents");
      fail_(std::string("value '") + c + "' is not 0, 1 or x");
    }
    writeEventDirect(scalarID + static_cast<unsigned int>(k), c == '0' ? VALUE_0 : c == '1' ? VALUE_1 : VALUE_X);
  }
}

long WVDWdbWriter::wholeVariable(unsigned int scalarID, std::size_t count) const {
  std::uint32_t var = 0, pos = 0;
  if (state_ == State::Created || state_ == State::Design || count == 0 || !locate_(scalarID, var, pos) || pos != 0 ||
      static_cast<std::size_t>(vars_[var].width) != count) {
    return -1;
  }
  return static_cast<long>(var);
}

void WVDWdbWriter::failWhole_(long var, std::size_t given) const {
  expect_(State::Events, "setWhole");
  fail_("a value of " + std::to_string(given) + " digits for '" + vars_[static_cast<std::size_t>(var)].name + "' of " +
        std::to_string(vars_[static_cast<std::size_t>(var)].width) + " bits");
}

// One time step's changes go out together, so that a bus whose bits changed one by
// one still gets a single vector value per step. Each change is one line: the digit and
// the code of a net, or "b", the digits, a blank and the code of a bus; a line that fits
// what is left of the buffer is put there in one go.
void WVDWdbWriter::flushStep_() {
  if (wholeOnly_) {
    // The step's lines are in the buffer already, unless it was kept.
    if (lineVar_ != kNoLine) endLine_();
    ++step_;
    stepBegun_ = false;
    if (!stepHeld_) return;
    stepHeld_ = false;
  }
  if (dirtyVars_.empty()) return;
  char stamp[32];
  stamp[0] = '#';
  char* const stampEnd = std::to_chars(stamp + 1, stamp + sizeof stamp - 1, time_).ptr;
  *stampEnd = '\n';
  put_(stamp, static_cast<std::size_t>(stampEnd + 1 - stamp));
  for (std::uint32_t v : dirtyVars_) {
    Var& var = vars_[v];
    var.dirty = false;
    // The line: ["b"], `pad` times the extension value[0], `count` digits, [" "], the code.
    const char* digits = var.value.data() + 1;
    std::size_t count = 1;
    std::size_t pad = 0;
    if (var.isBus) {
      const auto width = static_cast<std::size_t>(var.width);
      if (var.width > kShortFrom) {
        const std::size_t start = shortestStart_(var.value, width);
        digits = var.value.data() + start;
        count = var.value.size() - start;
      } else {
        // Digit for digit: the extension, then the digits held.
        count = var.value.size() - 1;
        pad = width - count;
      }
    }
    const std::size_t bus = var.isBus ? 1 : 0;
    const std::size_t size = bus + pad + count + bus + var.code.size() + 1;
    if (size > capacity_ - used_) flushBuffer_();
    if (size <= capacity_ - used_) {
      char* out = buffer_.get() + used_;
      if (bus) *out++ = 'b';
      if (pad) std::memset(out, var.value[0], pad);
      out += pad;
      copyDigits(out, digits, count);
      out += count;
      if (bus) *out++ = ' ';
      std::memcpy(out, var.lineEnd.data(), var.lineEnd.size());  // within the slack
      used_ += size;
    } else {
      // A value longer than the whole buffer: only a bus past kShortFrom bits, never padded.
      put_("b", 1);
      put_(digits, count);
      put_(" ", 1);
      put_(var.code);
      put_("\n", 1);
    }
  }
  dirtyVars_.clear();
}

void WVDWdbWriter::takeWholeValuesOnly() {
  expect_(State::Events, "takeWholeValuesOnly");
  if (wholeOnly_) return;
  wholeOnly_ = true;
  // Values kept in this step already: the step is written as it ends, as before.
  stepHeld_ = !dirtyVars_.empty();
}

void WVDWdbWriter::failBits_() const { fail_("a change of single bits after takeWholeValuesOnly"); }

char* WVDWdbWriter::wholeToFillElse_(long var, std::size_t given, char extension) {
  Var& v = vars_[static_cast<std::size_t>(var)];
  if (state_ != State::Events || given == 0 || given > static_cast<std::size_t>(v.width)) {
    failWhole_(var, given);
  }
  if (wholeOnly_ && !stepHeld_) {
    if (lineVar_ != kNoLine) endLine_();
    if (v.lineStep != step_) return lineToFill_(v, given, extension);
    holdStep_();  // its second value in this step: the step is kept and written as before
  }
  markDirty_(static_cast<std::uint32_t>(var));
  if (v.value.size() != given + 1) v.value.resize(given + 1);
  v.value[0] = extension;
  return &v.value[1];
}

void WVDWdbWriter::beginLine_(std::size_t size) {
  constexpr std::size_t kStamp = 24;  // '#', at most 20 digits, the line feed
  const std::size_t need = size + (stepBegun_ ? 0 : kStamp);
  if (need > capacity_ - used_) {
    // Everything before the current step goes out; its lines stay, as it may yet be kept.
    const std::size_t keep = stepBegun_ ? stepAt_ : used_;
    if (keep > 0 && !file_.write(buffer_.get(), keep)) fail_(file_.error());
    std::memmove(buffer_.get(), buffer_.get() + keep, used_ - keep);
    used_ -= keep;
    stepAt_ = 0;
    if (need > capacity_ - used_) {
      // A step larger than the buffer: the buffer grows to hold it.
      const std::size_t grown = std::max(2 * capacity_, used_ + need);
      std::unique_ptr<char[]> bigger(new char[grown + kBufferSlack]);
      std::memcpy(bigger.get(), buffer_.get(), used_);
      buffer_ = std::move(bigger);
      capacity_ = grown;
    }
  }
  if (!stepBegun_) {
    stepBegun_ = true;
    stepAt_ = used_;
    char* const stamp = buffer_.get() + used_;
    stamp[0] = '#';
    char* const end = std::to_chars(stamp + 1, stamp + kStamp - 1, time_).ptr;
    *end = '\n';
    used_ = static_cast<std::size_t>(end + 1 - buffer_.get());
  }
}

// The digits of the line begun last start after "b" and the byte kept for the extension.
void WVDWdbWriter::shortenLine_(const Var& v) {
  char* const digits = buffer_.get() + used_ - lineGiven_;
  digits[-1] = lineExtension_;
  const std::size_t start = shortestStart_(lineExtension_, digits, lineGiven_, static_cast<std::size_t>(v.width));
  const std::size_t count = lineGiven_ + 1 - start;
  std::memmove(digits - 1, digits - 1 + start, count);
  used_ = static_cast<std::size_t>(digits - 1 - buffer_.get()) + count;
}

// The step's lines are read back: each gives its variable's value (a bus's digits as
// written, extended as VCD extends them; a net's one digit), and goes with its time stamp.
void WVDWdbWriter::holdStep_() {
  stepHeld_ = true;
  if (!stepBegun_) return;
  stepBegun_ = false;
  // Made once: a file may keep step after step, and the variables are all declared by now.
  if (byCode_.empty()) {
    for (std::size_t v = 0; v < vars_.size(); ++v) byCode_.emplace(vars_[v].code, static_cast<std::uint32_t>(v));
  }
  const char* p = buffer_.get() + stepAt_;
  const char* const end = buffer_.get() + used_;
  p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))) + 1;  // past the stamp
  while (p < end) {
    const char* const lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* digits = p;
    std::size_t n = 1;
    const char* code = p + 1;
    if (*p == 'b') {
      digits = p + 1;
      code = static_cast<const char*>(std::memchr(digits, ' ', static_cast<std::size_t>(lineEnd - digits)));
      n = static_cast<std::size_t>(code - digits);
      ++code;
    }
    const std::uint32_t var = byCode_.at(std::string_view(code, static_cast<std::size_t>(lineEnd - code)));
    std::string& value = vars_[var].value;
    value.assign(1, digits[0] == 'x' ? 'x' : '0');
    value.append(digits, n);
    markDirty_(var);
    p = lineEnd + 1;
  }
  used_ = stepAt_;
}

void WVDWdbWriter::finishEventSection() {
  expect_(State::Events, "finishEventSection");
  flushStep_();
  state_ = State::EventsDone;
}

void WVDWdbWriter::finishWdbFile() {
  expect_(State::EventsDone, "finishWdbFile");
  flushBuffer_();
  if (!file_.commit()) fail_(file_.error());
  state_ = State::Finished;
}

void WVDWdbWriter::put_(const char* text, std::size_t size) {
  if (size > capacity_ - used_) flushBuffer_();
  if (size > capacity_) {
    if (!file_.write(text, size)) fail_(file_.error());
    return;
  }
  std::memcpy(buffer_.get() + used_, text, size);
  used_ += size;
}

void WVDWdbWriter::flushBuffer_() {
  if (used_ == 0) return;
  if (!file_.write(buffer_.get(), used_)) fail_(file_.error());
  used_ = 0;
}

std::string WVDWdbWriter::toVcdName(const std::string& name, bool topLevel) {
  if (name.empty()) return "_";
  std::string out = name;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    // Blanks, control characters and anything outside ASCII: readers split or reject on
    // them. A bracket or colon in a name reads as a bit range ("a:b" and "a]b" stop a
    // reader; "x[7:0]" of one bit becomes "x[0]"); a bus's own range follows its name.
    if (u <= 0x20 || u >= 0x7f || c == '[' || c == ']' || c == ':') c = '_';
  }
  // A word starting with "$" is a keyword to a VCD reader ("$end" would close the declaration).
  if (out[0] == '$') out[0] = '_';
  if (topLevel && std::strchr("!#(*+->?@^", out[0])) out[0] = '_';
  return out;
}

std::string WVDWdbWriter::toVcdPath(const std::string& path, bool fromTop) {
  const std::size_t last = path.rfind('/');
  if (last == std::string::npos) return toVcdName(path, fromTop);
  std::string out;
  out.reserve(path.size() + 1);
  bool top = fromTop;
  for (std::size_t start = 0; start <= last;) {
    const std::size_t end = path.find('/', start);
    if (end > start) {
      out += toVcdName(path.substr(start, end - start), top);
      top = false;
    }
    out += '/';
    start = end + 1;
  }
  return out + toVcdName(path.substr(last + 1), top);
}

std::string WVDWdbWriter::identifierCode(std::size_t n) {
  // Base 94 over the printable characters '!' to '~'.
  std::string code;
  do {
    code.push_back(static_cast<char>('!' + n % 94));
    n /= 94;
  } while (n-- > 0);
  return code;
}

}  // namespace WVDAppInterface
