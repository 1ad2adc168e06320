// Synthetic DSP wave data: a reproducible set of signals (nets, buses up to 128
// bits, fixed- and floating-point, clocks) and their samples from a seed, written
// as a .wfv file in the text or binary variant. Tests and benchmarks use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct WfvGenSignal {
  std::string name;
  int width = 1;
  int fractionWidth = 0;
  bool isSigned = false;
  bool isFixedPoint = false;
  bool isFloatingPoint = false;
  bool isClock = false;
};

struct WfvGenConfig {
  std::uint64_t seed = 1;
  int signals = 8;                  // clocks included
  int clocks = 1;
  std::uint64_t samples = 1000;     // data samples in total, spread over the non-clock signals in turn
  std::vector<int> widths;          // cycled over the non-clock signals; empty: a mixed set
  bool timeTags = false;
  bool binary = false;
  double unknownRate = 0.01;        // share of samples whose value is unknown
  std::string base = "run";         // the first scope of every name, as the DSP tool writes it
};

// One sample: value bits most significant first, as '0'/'1' characters, or all 'X'.
struct WfvGenSample {
  std::int32_t time;
  std::uint16_t index;
  bool unknown;
  const std::string& bits;
};

class WfvGenerator {
public:
  explicit WfvGenerator(WfvGenConfig config);

  const std::vector<WfvGenSignal>& signals() const { return signals_; }
  const WfvGenConfig& config() const { return config_; }
  // The number of time steps; the largest sample time is steps() - 1. Every non-clock
  // signal has a sample at each step but the last, which holds what is left over.
  std::uint64_t steps() const { return steps_; }
  double clockPeriod() const { return 10.0; }

  // Calls `visit` for every data sample in file order: ascending time, signals in order.
  void forEachSample(const std::function<void(const WfvGenSample&)>& visit) const;

  // Writes the whole file, replacing an earlier one only when complete; false (with
  // the reason in `error`, when given) when it cannot be written.
  bool write(const std::string& path, std::string* error = nullptr) const;

private:
  WfvGenConfig config_;
  std::vector<WfvGenSignal> signals_;
  std::uint64_t steps_ = 0;
  std::uint64_t lastStepSignals_ = 0;
};
