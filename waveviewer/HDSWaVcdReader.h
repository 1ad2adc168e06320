// Reads a VCD file (value change dump) the way simulators write it, GHDL and Icarus
// Verilog among them, and the way our waveform database (.wdb) is written: first the
// declarations, then the value changes one at a time, in file order. Only the values of
// the identifier codes a caller watches are taken; all others are checked and passed
// over, so memory grows with the variables declared, never with the length of the file.
// Input that breaks the format is refused with "@39-431@" and the place: the line, what
// was read there, what was expected and what was found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/msg/ComMsgInputContext.h"

class HDSWaWfvInput;

// One declared variable.
struct HDSWaVcdVariable {
  std::string path;         // its scopes and its name, joined with '/': "filt_tb/dut/din"
  std::string type;         // as declared: "wire", "reg", "integer", "real", ...
  std::uint32_t width = 1;  // bits; 64 for a real
  std::uint32_t code = 0;   // its identifier code, numbered: names that share a code share the number
  std::uint32_t depth = 0;  // scopes above it
  bool real = false;        // "real" or "realtime": its values are numbers, not bits
  bool isSigned = false;    // "integer": a signed number
};

class HDSWaVcdReader {
public:
  // The widest variable accepted, in bits, as for wave data files.
  static constexpr std::uint32_t kMaxWidth = 1u << 20;

  enum class Item {
    Time,    // a later time begins: getTime()
    Change,  // a watched code changed: getCode(), then getDigits() or getReal()
    End,     // the end of the file
  };

  // Opens `path`; throws "@39-430@%s" unless it is a regular file that opens.
  explicit HDSWaVcdReader(const std::string& path);
  ~HDSWaVcdReader();
  HDSWaVcdReader(const HDSWaVcdReader&) = delete;
  HDSWaVcdReader& operator=(const HDSWaVcdReader&) = delete;

  // Reads the declarations, up to and including "$enddefinitions $end".
  void readHeader();
  const std::vector<HDSWaVcdVariable>& getVariables() const { return vars_; }
  std::uint32_t getCodeCount() const { return static_cast<std::uint32_t>(codes_.size()); }
  // The time unit is 10^getTimeExponent() seconds: -15 for 1 fs, -8 for 10 ns. A file
  // without "$timescale" counts in nanoseconds.
  int getTimeExponent() const { return timeExponent_; }

  // From now on, next() reports the changes of code `code`.
  void watch(std::uint32_t code);

  // The next time or watched change. Times only grow: a time stamp equal to the current
  // time is passed over, one below it refused. Changes before the first time stamp
  // happen at time 0.
  Item next();
  std::uint64_t getTime() const { return time_; }
  std::uint32_t getCode() const { return changeCode_; }
  // The value of a change of a bit variable: as many digits as the variable is wide,
  // the most significant first, each '0', '1' or 'x' (x, z and the unknown states of
  // VHDL's std_logic, U, W and -, are all 'x'; its weak L and H are 0 and 1). A value
  // written with fewer digits is extended as the format says: with 0 before a 0 or 1,
  // with x before an x or z. Valid until the next call.
  std::string_view getDigits() const { return {digitsAt_, digitCount_}; }
  // The value of a change of a real variable.
  double getReal() const { return real_; }

  const std::string& getPath() const { return path_; }
  // The line of the word read last: the place of the latest time or change.
  std::uint64_t getLine() const;

private:
  struct CodeInfo {
    std::uint32_t width = 1;
    bool real = false;
    bool watched = false;
  };
  struct FastSlot {
    std::uint64_t key = 0;  // the code packed with its length; 0: free
    std::uint32_t code = 0;
  };

  bool refill_();
  bool skipBlanks_();
  bool nextToken_(std::string_view& token);
  [[gnu::always_inline]] inline int quickChange_();
  std::string_view requireToken_(const char* what);
  std::string keywordText_(std::string_view keyword);
  void readTimescale_();
  void readScope_();
  void readVar_();
  std::uint32_t declareCode_(std::string_view code, const HDSWaVcdVariable& v);
  void buildFastIndex_();
  [[gnu::always_inline]] inline bool findCode_(std::string_view code, std::uint32_t& index) const;
  std::uint32_t codeOf_(std::string_view code, const char* what);
  bool readTime_(std::string_view token);
  bool scalarChange_(std::string_view token);
  bool vectorChange_(std::string_view token);
  bool realChange_(std::string_view token);
  void keyword_(std::string_view token);
  [[noreturn]] void fail_(std::string field, std::string expected, std::string found,
                          std::string detail = std::string()) const;

  std::string path_;
  std::unique_ptr<HDSWaWfvInput> in_;
  std::string_view chunk_;  // the bytes read and not yet taken, from pos_ on
  std::size_t pos_ = 0;
  std::string carry_;       // a word that ran over the end of a chunk
  std::uint64_t line_ = 1;  // the line of the next byte
  std::uint64_t wordLine_ = 0;
  bool atEnd_ = false;

  std::vector<HDSWaVcdVariable> vars_;
  std::vector<CodeInfo> codes_;
  std::unordered_map<std::string, std::uint32_t> codeIndex_;
  static constexpr std::uint32_t kNoCode = 0xFFFFFFFFu;
  std::vector<std::uint32_t> direct_;  // codes of one byte, then of two bytes
  std::vector<FastSlot> fast_;
  unsigned fastBits_ = 0;
  std::vector<std::string> scopes_;
  int timeExponent_ = -9;

  std::uint64_t time_ = 0;
  bool timeSeen_ = false;
  int openBlock_ = 0;  // inside $dumpvars, $dumpall, $dumpon or $dumpoff
  std::uint32_t changeCode_ = 0;
  std::vector<char> digits_;
  const char* digitsAt_ = nullptr;  // digits_, or the value where it stands in the chunk
  std::size_t digitCount_ = 0;
  double real_ = 0.0;
};
