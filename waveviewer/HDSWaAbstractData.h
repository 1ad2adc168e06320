// One wave as the rest of the conversion sees it: its name, number format,
// timing, and the samples of any one of its bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "platform/st/HSTMap.h"

struct HDDspDataValidPair;

// Every sample of one scalar (one bit of a wave), in time order.
struct HDDspTimeDataPair {
  std::vector<double> times;                     // event keys, ascending
  boost::dynamic_bitset<unsigned long> values;   // bit k: the value at times[k]
  boost::dynamic_bitset<unsigned long> valids;   // bit k: 1 when the sample at times[k] is known
};

class HDSWaAbstractData {
public:
  virtual ~HDSWaAbstractData() = default;

  virtual std::string getName() const = 0;
  virtual std::string getDisplayName() const = 0;
  virtual int getWidth() const = 0;
  virtual int getFractionWidth() const = 0;
  virtual bool isSigned() const = 0;
  virtual bool isFixedPoint() const = 0;
  virtual bool isFloatingPoint() const = 0;
  virtual bool getFlag6() const = 0;
  virtual bool getFlag7() const = 0;
  virtual bool isClock() const = 0;
  virtual double getSamplePeriod() const = 0;
  virtual double getClockPeriod() const = 0;
  virtual double getSampleCount() const = 0;
  virtual double getTimeScale() const = 0;
  // Fills `out` with the samples of bit `bitIndex` (0 = most significant).
  virtual void getData(int bitIndex, HDDspTimeDataPair& out) const = 0;

  // All samples of the wave at once, keyed by event key, so that a writer can walk
  // them a single time for all bits instead of once per bit. A clock that synthesises
  // its samples as they are needed holds here only the samples the file gave it.
  virtual const HSTMap<double, HDDspDataValidPair*>& getSamples() const = 0;

  // The samples a clock makes as they are asked for rather than holding them:
  // `count` of them, sample k one bit high for even k and low for odd k, at event key
  // k x `step`; a sample of getSamples() at the same key stands in place of one.
  // HDSWaSampleCursor walks both together. A count of 0 for any other wave.
  struct SynthesisedClock {
    double step = 0.0;
    std::int64_t count = 0;
  };
  virtual SynthesisedClock getSynthesisedClock() const { return {}; }
};
