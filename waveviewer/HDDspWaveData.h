// The records read from a DSP tool's .wfv wave data file: one per signal, with
// its number format, timing and samples, plus the sample-free descriptions that
// the live property modifier reads.
#pragma once

#include <cstdint>
#include <string>

#include <boost/dynamic_bitset.hpp>

#include "platform/st/HSTMap.h"
#include "platform/st/HSTVector.h"

// The value of one signal at one instant. Bit index 0 of `data` is the most
// significant bit; `valid` holds exactly one bit, 0 when the value is unknown ("X").
struct HDDspDataValidPair {
  boost::dynamic_bitset<unsigned long> data;
  boost::dynamic_bitset<unsigned long> valid;
};

// One signal with its samples, keyed by event key (twice the scaled time).
// The record owns its strings and map but not the pairs: those pass to the wave
// built on it (see deleteSamples for a record that never gets one).
struct HDDspWaveData {
  std::string name;
  std::string displayName;
  std::int32_t width = 0;
  std::int32_t fractionWidth = 0;
  bool isSigned = false;
  bool isFixedPoint = false;
  bool isFloatingPoint = false;
  bool flag6 = false;
  bool flag7 = false;
  bool isClock = false;
  double samplePeriod = 0.0;
  double clockPeriod = 0.0;
  double sampleCount = 0.0;
  double timeScale = 0.0;
  HSTMap<double, HDDspDataValidPair*> samples;
};

// Releases the sample pairs of a record that no wave has taken over, and empties its map.
void deleteSamples(HDDspWaveData& wave);

// Releases records that no wave has taken over, samples included, and empties the list.
void deleteRecords(HSTVector<HDDspWaveData*>& records);

// A list of records read from a file, released with it whatever happened to the read.
struct HDDspWaveRecords {
  HSTVector<HDDspWaveData*> list;
  HDDspWaveRecords() = default;
  HDDspWaveRecords(const HDDspWaveRecords&) = delete;
  HDDspWaveRecords& operator=(const HDDspWaveRecords&) = delete;
  ~HDDspWaveRecords() { deleteRecords(list); }
};

// The description of one signal without samples.
struct HDDspWaveProperties {
  std::int32_t width = 0;
  std::int32_t fractionWidth = 0;
  bool isSigned = false;
  bool isFixedPoint = false;
  bool isFloatingPoint = false;
  bool flag6 = false;
  bool flag7 = false;
  bool isClock = false;
  double samplePeriod = 0.0;
  double clockPeriod = 0.0;
  double timeScale = 0.0;
};

// One distinct clock of a .wfv file.
struct HDDspClockProperties {
  std::string name;
  std::uint32_t index = 0;
  double timeScale = 0.0;
  bool flag = false;
};
