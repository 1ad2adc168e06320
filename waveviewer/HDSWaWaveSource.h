// One of the two files a wave comparison reads, seen the same way whatever its format
// (a DSP tool's .wfv, our .wdb, a simulator's VCD): its signals, then its value changes
// in time order, the changes of one time together. Every source can be read a time at a
// time (pull); a .wfv streamed from its mapped file hands all its changes out in one go
// instead (push), and the comparison reads the other file alongside as they come.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HDSWaWaveSource {
public:
  struct Signal {
    std::string name;          // its scopes and name joined with '/', without a leading '/'
    std::uint32_t width = 1;   // bits
    std::uint32_t slot = 0;    // its values; names that share one (a VCD's shared codes) share the slot
    std::uint32_t depth = 0;   // scopes above it
    bool real = false;         // its values are numbers, not bits
    bool isSigned = false;
    bool signKnown = false;    // false for a VCD vector, whose file says nothing of a sign
    std::int32_t fraction = 0; // fraction bits of a fixed-point number
    bool floatingPoint = false;
  };

  // Receives the changes.
  class Visitor {
  public:
    virtual ~Visitor() = default;
    // The changes that follow happen at `time`; each call gives a later time than the
    // one before, or the same one again.
    virtual void time(std::uint64_t time) = 0;
    // `digits`: as many as the slot's signals are wide, '0', '1' or 'x', the most
    // significant first.
    virtual void bits(std::uint32_t slot, const char* digits) = 0;
    virtual void real(std::uint32_t slot, double value) = 0;
    // What was handed out so far is void: the changes start again from the first time.
    virtual void restart() = 0;
  };

  enum class Kind { Wfv, Vcd };

  virtual ~HDSWaWaveSource() = default;
  HDSWaWaveSource(const HDSWaWaveSource&) = delete;
  HDSWaWaveSource& operator=(const HDSWaWaveSource&) = delete;

  // The source for `path`, by what it holds: a VCD for a name ending in .vcd or .wdb or
  // a file whose first word is a '$' keyword, else a .wfv. Throws "@39-430@%s" unless
  // `path` is a regular file.
  static std::unique_ptr<HDSWaWaveSource> create(const std::string& path);

  // Reads the declarations. With `pull`, every change can then be read through pull();
  // without, push() may be the only way (memory then stays bounded for a .wfv).
  virtual void open(bool pull) = 0;
  // From now on the changes of `slot` are handed out.
  virtual void watch(std::uint32_t slot) = 0;
  // The changes of the next time: false when none are left.
  virtual bool pull(Visitor& visitor) = 0;
  // Every change, from the first time on.
  virtual void push(Visitor& visitor) {
    while (pull(visitor)) {
    }
  }
  // After open(true): pull() starts again from the first time.
  virtual void rewind() = 0;

  Kind getKind() const { return kind_; }
  const std::string& getPath() const { return path_; }
  const std::vector<Signal>& getSignals() const { return signals_; }
  std::uint32_t getSlotCount() const { return slots_; }
  // Its times count units of 10^getTimeExponent() seconds; a .wfv counts as its
  // waveform database does, in picoseconds (-12).
  int getTimeExponent() const { return exponent_; }
  // A .wfv without time tags: its times are sample steps, two units to a step (the
  // database's half steps).
  bool isInSteps() const { return steps_; }
  // A time of this source as a report gives it: "175 ns", "sample step 17.5".
  std::string timeText(std::uint64_t time) const;

protected:
  HDSWaWaveSource(Kind kind, std::string path) : kind_(kind), path_(std::move(path)) {}

  Kind kind_;
  std::string path_;
  std::vector<Signal> signals_;
  std::uint32_t slots_ = 0;
  int exponent_ = -12;
  bool steps_ = false;
};
