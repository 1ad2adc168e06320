// The comparison of two wave files, a reference and another: does the other file (an
// HDL simulation's VCD) hold the values the reference (the model's .wfv) holds? Either
// file may be a .wfv (text or binary), a .wdb or any simulator's VCD; both are read as
// streams, side by side, so that memory grows with the signals compared, not with the
// files. Each signal of the reference is matched with one of the other file by name,
// by its last parts (the one nearest the top when several share them) or as mapped,
// and compared as a number of its width and sign at each time either file changes it
// within the reference's time span, or at each rising edge of a clock when one is named
// (a .wfv without time tags counts sample steps instead). The result is one line per
// signal: identical, or the first difference with both values in the signal's radix,
// and the number of differences. wavediff and dspsh's compare_waves only call this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class HDSWaWaveCompare {
public:
  struct Options {
    // Reference signal -> signal of the other file, each given by its name or last parts.
    std::vector<std::pair<std::string, std::string>> map;
    // Only the other file's signals under this scope are matched, named from there on.
    std::string scope;
    // Compare at each rising edge of this clock instead of at each time.
    std::string clock;
    // With a clock: the other file's cycle k + latency against the reference's cycle k.
    long long latency = 0;
    // When set: a VCD file into which both files' compared values are written, one
    // above the other (scopes "ref" and "other"), on the other file's times.
    std::string sideBySide;
  };

  enum class Outcome {
    Identical,
    Different,
    NotFound,       // no signal of the other file matches
    Ambiguous,      // several match equally well
    NotComparable,  // a real number against bits
    NoValue,        // the reference never gives it a value to compare
  };

  struct SignalResult {
    std::string ref;    // the reference signal's name
    std::string other;  // the signal it was compared with (empty when none)
    Outcome outcome = Outcome::NoValue;
    std::uint64_t samples = 0;      // times (or cycles) compared
    std::uint64_t differences = 0;  // of them, those that differ
    std::string at;                 // where the first difference lies
    std::string refValue, otherValue;
    std::string note;  // why it was not compared
  };

  HDSWaWaveCompare(std::string refPath, std::string otherPath, Options options);
  ~HDSWaWaveCompare();
  HDSWaWaveCompare(const HDSWaWaveCompare&) = delete;
  HDSWaWaveCompare& operator=(const HDSWaWaveCompare&) = delete;

  // Reads both files and compares them. Throws HEXError when a file cannot be read
  // (with the place, for a malformed one) or an option names what is not there.
  void run();

  const std::vector<SignalResult>& getResults() const { return results_; }
  // Every reference signal was compared and found identical.
  bool isIdentical() const;
  // What was compared, and how: the report's first line.
  std::string describe() const;
  // The report: describe(), one line per reference signal, and a summary line.
  std::string report() const;

private:
  class Run;

  std::string refPath_;
  std::string otherPath_;
  Options options_;
  std::string how_;
  std::vector<SignalResult> results_;
};
