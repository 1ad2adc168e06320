// The waveform viewer's database writer. The conversion declares every net and bus
// and then streams value changes through it; the database it produces is an
// IEEE 1364 four-state VCD file that any VCD reader opens. The value of a bus wider
// than kShortFrom bits is written in the fewest digits VCD allows: leading digits
// that a VCD reader puts back by left-extension (0 before a leading 0 or 1, x before
// a leading x) are left out, so that a wide bus whose value is 0 takes "b0" rather
// than a digit per bit. Narrower buses, the usual ones, are written digit for digit.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ut/HUTAtomicFile.h"

namespace WVDAppInterface {

// Copies a value's digits: few of them as a rule, so without a call or a loop for fewer
// than 33.
inline void copyDigits(char* to, const char* from, std::size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    char head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + n - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + n - 16, tail, 16);
  } else if (n >= 8) {
    std::uint64_t head = 0, tail = 0;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head = 0, tail = 0;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    // 1 to 3: the first, the middle and the last, some of them the same.
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

class WVDWdbWriter {
public:
  // A scalar's value: 0 or 1 for a known bit, 2 for an unknown one ("x").
  enum Value : std::int32_t { VALUE_0 = 0, VALUE_1 = 1, VALUE_X = 2 };
  // Buses wider than this are written in their fewest digits.
  static constexpr int kShortFrom = 64;

  // Prepares a new database at `wdbPath`, written to a temporary file in `directory`
  // and put in place only by finishWdbFile. Throws HEXError when the file cannot be created.
  WVDWdbWriter(const std::string& wdbPath, const std::string& directory);
  // Without a completed finishWdbFile the temporary file is removed and the target left as it was.
  virtual ~WVDWdbWriter();
  WVDWdbWriter(const WVDWdbWriter&) = delete;
  WVDWdbWriter& operator=(const WVDWdbWriter&) = delete;

  virtual void startDesignModel();
  virtual void setHasTimeTags();
  virtual void setHasSampleNumbers();
  // A one-bit signal under `scope` ("a/b/c", empty for the top level).
  virtual void addScalar(const std::string& scope, const std::string& name, unsigned int scalarID);
  // Bits msb down to lsb are the scalar IDs scalarID, scalarID + 1, ...
  virtual void addBus(const std::string& scope, const std::string& name, unsigned int scalarID, int msb, int lsb);
  virtual void finishDesignModel();
  virtual void startEventSection();
  // Throws rather than go back in time: a VCD file's times only grow.
  virtual void setTime(long long time);
  virtual void writeEvent(unsigned int scalarID, Value value) { writeEventDirect(scalarID, value); }
  // What writeEvent does, without the virtual call: for a caller that streams every
  // bit of a conversion and knows it drives this class itself rather than a subclass.
  inline void writeEventDirect(unsigned int scalarID, Value value);
  // The events of `count` consecutive scalars at the current time, exactly as writeEvent
  // would receive them for scalarID, scalarID + 1, ... in turn: `bits` holds '0', '1'
  // or 'x' for each. One call for a whole net or bus (the usual case) takes the bits
  // in one go (keeping only the digits the file needs); any other range goes bit by
  // bit, with the same checks.
  void writeEvents(unsigned int scalarID, const char* bits, std::size_t count);
  // The same without copying, for a value known by its lowest digits: the net or bus
  // that is exactly the `count` scalars from scalarID on takes a value whose lowest
  // `given` digits (1 to `count`) the caller writes into the space returned ('0', '1'
  // or 'x', the most significant first) before the next call of this writer; every
  // digit above them is `extension` ('0' or 'x'). Its memory is `given` bytes whatever
  // `count` is. Null when no net or bus is exactly those scalars, or before
  // startEventSection: use writeEvents then.
  char* valueToFill(unsigned int scalarID, std::size_t count, std::size_t given, char extension) {
    std::uint32_t var = 0, pos = 0;
    if (state_ != State::Events || count == 0 || given == 0 || given > count || !locate_(scalarID, var, pos) ||
        pos != 0 || static_cast<std::size_t>(vars_[var].width) != count) {
      return nullptr;
    }
    return wholeToFill(static_cast<long>(var), given, extension);
  }
  // For a caller that gives whole values of the same nets and buses over and over: the
  // variable that is exactly the `count` scalars from scalarID on, to name in setWhole;
  // -1 when no net or bus is, or before finishDesignModel.
  long wholeVariable(unsigned int scalarID, std::size_t count) const;
  // valueToFill for that variable at the current time, filled with the `given` digits
  // at `digits` ('0', '1' or 'x', the most significant first).
  void setWhole(long var, const char* digits, std::size_t given, char extension) {
    copyDigits(wholeToFill(var, given, extension), digits, given);
  }
  // The same, for a caller that writes the `given` digits into the space returned
  // before the next call of this writer.
  [[gnu::always_inline]] char* wholeToFill(long var, std::size_t given, char extension) {
    Var& v = vars_[static_cast<std::size_t>(var)];
    // The usual change of a streamed conversion, inline: the variable's first in the
    // step, its line written at once.
    if (wholeOnly_ && !stepHeld_ && state_ == State::Events && given - 1 < static_cast<std::size_t>(v.width) &&
        v.lineStep != step_) {
      if (lineVar_ != kNoLine) endLine_();
      return lineToFill_(v, given, extension);
    }
    return wholeToFillElse_(var, given, extension);
  }

  // From now on every change is a whole value (setWhole, wholeToFill, valueToFill or
  // writeEvents of a whole net or bus), as a streamed conversion gives them: its line
  // goes into the output as it comes, where the time step's lines go, instead of its
  // value being kept until the step ends and copied out then. The file is the same byte
  // for byte, also when a variable changes twice in one step (that step is then kept
  // and written as before). A change of single bits after it throws HEXError: the
  // values it would change are no longer kept.
  void takeWholeValuesOnly();
  virtual void finishEventSection();
  virtual void finishWdbFile();

  // The form a scope part or signal name takes in the file: blanks, control
  // characters, bytes outside ASCII and the "[", ":" and "]" a reader takes for a
  // bit range become "_", as does a leading "$" (a VCD keyword would start so), and
  // an empty name becomes "_". A name at the top of the hierarchy (`topLevel`: the
  // first scope, or a signal outside every scope) also has a leading "!", "#", "(",
  // "*", "+", "-", ">", "?", "@" or "^" made "_": a viewer's save file lists signals
  // by their full names, one a line, and reads a line starting so as a directive.
  // Anything that refers to a signal of the file (a configuration, a save file)
  // uses the same form.
  static std::string toVcdName(const std::string& name, bool topLevel = false);
  // A whole hierarchical name ("/run1/top/my sig") in that form, part by part: the
  // scope parts the file declares and the signal's own name as the file gives them;
  // the separators and empty scope parts stay as they are ("/run1/top/my_sig").
  // `fromTop` false: the path is the lower part of a longer one (a name shown without
  // its first scopes), so its first part is not at the top of the hierarchy.
  static std::string toVcdPath(const std::string& path, bool fromTop = true);
  // The printable identifier code of the n-th declared signal (0 -> "!"): at most 5
  // characters for an n below 2^32.
  static std::string identifierCode(std::size_t n);

private:
  enum class State { Created, Design, Declared, Events, EventsDone, Finished };

  struct Var {
    std::string name;
    std::string code;
    // The code and the line feed that end a line of the variable's value, padded with
    // more line feeds; a code has at most 5 characters.
    std::array<char, 8> lineEnd;
    unsigned int firstID = 0;
    int width = 1;
    int msb = 0;
    int lsb = 0;
    bool isBus = false;
    // The current value: value[0] the digit of every bit above the ones held ('0' or
    // 'x'), then the lowest bits held, most significant first: from 1 to `width` of
    // them. Empty before the first event, so that a declared width costs nothing until
    // samples fill it, and a wide value of few digits only those few.
    std::string value;
    bool dirty = false;  // changed in the current time step
    // Taking whole values only: the step its line was last written in, and the size of
    // that line with every digit given.
    std::uint64_t lineStep = 0;
    std::size_t lineSize = 0;
  };
  struct Scope {
    std::string name;
    std::vector<std::size_t> children;
    std::vector<std::size_t> vars;
    std::map<std::string, std::size_t> childByName;
  };

  void expect_(State state, const char* operation) const;
  void addVar_(const std::string& scope, const std::string& name, unsigned int firstID, int msb, int lsb, bool isBus);
  std::size_t scopeFor_(const std::string& scope);
  void buildIndex_();
  // The variable holding scalar `scalarID` and the bit's place in its value; false
  // when no variable declares the ID.
  bool locate_(unsigned int scalarID, std::uint32_t& var, std::uint32_t& pos) const {
    if (scalarID < varOfID_.size()) {
      var = varOfID_[scalarID];
      if (var == UINT32_MAX) return false;
      pos = scalarID - vars_[var].firstID;
      return true;
    }
    if (!varOfID_.empty()) return false;
    const auto next = std::upper_bound(byFirstID_.begin(), byFirstID_.end(), scalarID,
                                       [](unsigned int id, const auto& entry) { return id < entry.first; });
    if (next == byFirstID_.begin()) return false;
    const auto& entry = *(next - 1);
    const unsigned int offset = scalarID - entry.first;
    if (offset >= static_cast<unsigned int>(vars_[entry.second].width)) return false;
    var = entry.second;
    pos = offset;
    return true;
  }
  // The value with every bit held, for a change of one bit: bit `pos` is value[1 + pos].
  std::string& fullValueOf_(std::uint32_t var) {
    Var& v = vars_[var];
    const auto width = static_cast<std::size_t>(v.width);
    if (v.value.empty()) v.value.assign(width + 1, 'x');
    if (v.value.size() < width + 1) v.value.insert(1, width + 1 - v.value.size(), v.value[0]);
    return v.value;
  }
  void writeEventChecked_(unsigned int scalarID, Value value);
  [[noreturn]] void failWhole_(long var, std::size_t given) const;
  void setBit_(std::uint32_t var, std::uint32_t pos, Value value) {
    if (wholeOnly_) failBits_();
    fullValueOf_(var)[1 + pos] = "01x"[value];
    markDirty_(var);
  }
  // Where the fewest digits of a value that VCD extends back to it start in `value`:
  // value[0] repeats above the digits value[1..]. VCD extends a value written with fewer
  // digits than its width by 0 when its first digit is 0 or 1, and by x when it is x:
  // of a leading run of 0s (or xs) one stays only where the next digit would extend
  // otherwise, or where it is the whole value. The start is always within `value`:
  // value[0] serves when the one digit needed lies above those held.
  static std::size_t shortestStart_(const std::string& value, std::size_t width) {
    return shortestStart_(value[0], value.data() + 1, value.size() - 1, width);
  }
  // The same for the extension `extension` and the `held` digits at `d`: 0 stands for
  // the extension, i for d[i - 1].
  static std::size_t shortestStart_(char extension, const char* d, std::size_t held, std::size_t width) {
    const char lead = held < width ? extension : d[0];
    if (lead == '1') return 1;
    std::size_t i = 0;
    while (i < held && d[i] == lead) ++i;
    if (i == held) return held;  // all lead: its last digit alone
    const bool keepOne = lead == 'x' || d[i] == 'x';
    return keepOne ? i : i + 1;  // the lead before d[i] (d[i - 1], or the extension)
  }
  // wholeToFill in every other case.
  char* wholeToFillElse_(long var, std::size_t given, char extension);
  // Taking whole values only: the line of `v` in the buffer, its `given` digits for the
  // caller to write at the place returned before the next call, laid out as flushStep_
  // lays it out: ["b"], the extension for every digit not given, the digits, [" "], the
  // code. A wide bus's line is ended by the next call, which cuts its digits to the
  // fewest; it keeps a byte after "b" for the extension they may start with.
  char* lineToFill_(Var& v, std::size_t given, char extension) {
    const auto width = static_cast<std::size_t>(v.width);
    const bool wide = v.isBus && v.width > kShortFrom;
    const std::size_t size = wide ? v.lineSize - width + given : v.lineSize;
    if (!stepBegun_ || size > capacity_ - used_) beginLine_(size);
    v.lineStep = step_;
    char* out = buffer_.get() + used_;
    if (!v.isBus) {
      std::memcpy(out + 1, v.lineEnd.data(), v.lineEnd.size());  // within the slack
      used_ += v.code.size() + 2;
      return out;
    }
    *out++ = 'b';
    if (wide) {
      ++out;
      lineVar_ = static_cast<std::uint32_t>(&v - vars_.data());
      lineGiven_ = given;
      lineExtension_ = extension;
      used_ = static_cast<std::size_t>(out - buffer_.get()) + given;
      return out;
    }
    if (given < width) {
      std::memset(out, extension, width - given);
      out += width - given;
    }
    out[given] = ' ';
    std::memcpy(out + given + 1, v.lineEnd.data(), v.lineEnd.size());  // within the slack
    used_ = static_cast<std::size_t>(out - buffer_.get()) + given + 1 + v.code.size() + 1;
    return out;
  }
  // Ends the wide bus's line begun last: its digits cut to the fewest, then its code.
  void endLine_() {
    const Var& v = vars_[lineVar_];
    lineVar_ = kNoLine;
    shortenLine_(v);
    char* out = buffer_.get() + used_;
    *out++ = ' ';
    std::memcpy(out, v.lineEnd.data(), v.lineEnd.size());  // within the slack
    used_ = static_cast<std::size_t>(out - buffer_.get()) + v.code.size() + 1;
  }
  // The time stamp of a step's first line, and room for a line of `size` bytes.
  void beginLine_(std::size_t size);
  void shortenLine_(const Var& v);
  // The current step's lines become kept values again, to be written when it ends.
  void holdStep_();
  [[noreturn]] void failBits_() const;
  // The variable changed in the current time step and goes out with it.
  void markDirty_(std::uint32_t var) {
    if (!vars_[var].dirty) {
      vars_[var].dirty = true;
      dirtyVars_.push_back(var);
    }
  }
  void writeHeader_();
  void writeScope_(std::size_t scope);
  void flushStep_();
  void put_(const char* text, std::size_t size);
  void put_(const std::string& text) { put_(text.data(), text.size()); }
  void flushBuffer_();
  [[noreturn]] void fail_(const std::string& what) const;

  std::string wdbPath_;
  HUTAtomicFile file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;  // of buffer_, less its slack
  std::size_t used_ = 0;
  // Taking whole values only.
  bool wholeOnly_ = false;
  bool stepHeld_ = false;   // the current step's values are kept, to be written as it ends
  bool stepBegun_ = false;  // its time stamp is in the buffer, at stepAt_, and its lines after it
  std::uint64_t step_ = 1;  // the current step's number
  std::size_t stepAt_ = 0;
  static constexpr std::uint32_t kNoLine = UINT32_MAX;
  std::uint32_t lineVar_ = kNoLine;  // the wide bus whose line was begun last and is not ended yet
  std::unordered_map<std::string_view, std::uint32_t> byCode_;  // each variable by its code, for a kept step
  std::size_t lineGiven_ = 0;
  char lineExtension_ = '0';
  State state_ = State::Created;
  bool hasTimeTags_ = false;
  std::vector<Var> vars_;
  std::vector<Scope> scopes_;
  // Each variable under its first scalar ID, ascending; one entry per variable, however wide.
  std::vector<std::pair<unsigned int, std::uint32_t>> byFirstID_;
  // The variable of each scalar ID, for a design whose IDs stay below kDenseIDs: one
  // lookup per event where a search would take several. Larger designs are searched.
  static constexpr unsigned int kDenseIDs = 1u << 20;
  std::vector<std::uint32_t> varOfID_;
  std::vector<std::uint32_t> dirtyVars_;
  long long time_ = 0;
};

// The common case inline: a declared ID and a valid value. Anything else (an error)
// takes the checked path.
void WVDWdbWriter::writeEventDirect(unsigned int scalarID, Value value) {
  std::uint32_t var = 0, pos = 0;
  if (state_ == State::Events && static_cast<std::uint32_t>(value) <= VALUE_X && locate_(scalarID, var, pos)) {
    setBit_(var, pos, value);
    return;
  }
  writeEventChecked_(scalarID, value);
}

}  // namespace WVDAppInterface
