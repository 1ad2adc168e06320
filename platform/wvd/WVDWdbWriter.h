// The waveform viewer's database writer. The conversion declares every net and bus
// and then streams value changes through it; the database it produces is an
// IEEE 1364 four-state VCD file that any VCD reader opens.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/ut/HUTAtomicFile.h"

namespace WVDAppInterface {

class WVDWdbWriter {
public:
  // A scalar's value: 0 or 1 for a known bit, 2 for an unknown one ("x").
  enum Value : std::int32_t { VALUE_0 = 0, VALUE_1 = 1, VALUE_X = 2 };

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
  // or 'x' for each. One call for a whole net or bus (the usual case) copies the bits
  // in one go; any other range goes bit by bit, with the same checks.
  void writeEvents(unsigned int scalarID, const char* bits, std::size_t count);
  // The same without copying: the value of the net or bus that is exactly the `count`
  // scalars from scalarID on, for the caller to fill with its `count` digits ('0', '1'
  // or 'x') at the current time before the next call of this writer. Null when no net
  // or bus is exactly those scalars, or before startEventSection: use writeEvents then.
  char* valueToFill(unsigned int scalarID, std::size_t count) {
    std::uint32_t var = 0, pos = 0;
    if (state_ != State::Events || count == 0 || !locate_(scalarID, var, pos) || pos != 0 ||
        static_cast<std::size_t>(vars_[var].width) != count) {
      return nullptr;
    }
    markDirty_(var);
    return &valueOf_(var)[0];
  }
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
  // The printable identifier code of the n-th declared signal (0 -> "!").
  static std::string identifierCode(std::size_t n);

private:
  enum class State { Created, Design, Declared, Events, EventsDone, Finished };

  struct Var {
    std::string name;
    std::string code;
    unsigned int firstID = 0;
    int width = 1;
    int msb = 0;
    int lsb = 0;
    bool isBus = false;
    // Current bits, most significant first; made at the variable's first event, so
    // that a declared width costs nothing until samples fill it.
    std::string value;
    bool dirty = false;  // changed in the current time step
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
  std::string& valueOf_(std::uint32_t var) {
    Var& v = vars_[var];
    if (v.value.empty()) v.value.assign(static_cast<std::size_t>(v.width), 'x');
    return v.value;
  }
  void writeEventChecked_(unsigned int scalarID, Value value);
  void setBit_(std::uint32_t var, std::uint32_t pos, Value value) {
    valueOf_(var)[pos] = "01x"[value];
    markDirty_(var);
  }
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
  std::string buffer_;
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
