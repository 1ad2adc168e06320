// What the wave tools say about a wave data file, per signal and for the whole
// file, in one unit and one wording: picoseconds with time tags (the database's
// times), sample steps without; counts that say which samples were synthesised for
// clocks. wfvinfo and wfv2wdb both fill the facts from what they read and print
// them through here, so that their figures agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HDDspWaveData;
class HDSWaAbstractData;

struct SignalFacts {
  std::string name;  // as the summary shows it
  int width = 0;
  std::string format;  // "clock", "float", "signed", "unsigned fix12_6", ...
  bool isClock = false;  // its samples are synthesised, not read
  std::uint64_t samples = 0;
  double firstKey = 0.0;  // event keys (twice the scaled time) of the first and last sample
  double lastKey = 0.0;
};

struct WaveFileFacts {
  bool hasTimeTags = false;
  std::vector<SignalFacts> signals;
};

SignalFacts signalFacts(const HDDspWaveData& wave);
SignalFacts signalFacts(const HDSWaAbstractData& wave);
// The same from a description whose samples were counted as they streamed by, without records.
SignalFacts signalFacts(const HDDspWaveData& wave, std::uint64_t samples, double firstKey, double lastKey);
SignalFacts signalFacts(const HDSWaAbstractData& wave, std::uint64_t samples, double firstKey, double lastKey);

// An event key as a time in the summary's unit: whole picoseconds exactly as the
// database writes them with time tags, sample steps without.
std::string timeText(double key, bool hasTimeTags);
// "ps" or "sample steps".
std::string timeUnit(bool hasTimeTags);

// The event keys of the first and last sample of the whole file; false when it has none.
bool timeRange(const WaveFileFacts& facts, double& firstKey, double& lastKey);

// One line for the whole file: "8 signals (2 clocks), 1498 samples (598 of them
// synthesised for the clocks), time 0 to 1490000 ps".
std::string fileSummary(const WaveFileFacts& facts);
// The whole report of one file: its summary line after `name`, then one line per signal.
std::string fileReport(const std::string& name, const WaveFileFacts& facts);
