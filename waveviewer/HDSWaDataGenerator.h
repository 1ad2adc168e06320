// A wave over one record read from a .wfv. It takes over the record's sample
// pairs: the record keeps pointers to them, the generator releases them.
#pragma once

#include <string>

#include <boost/noncopyable.hpp>

#include "waveviewer/HDDspWaveData.h"
#include "waveviewer/HDSWaAbstractData.h"

class HDSWaDataGenerator : public HDSWaAbstractData, private boost::noncopyable {
public:
  explicit HDSWaDataGenerator(HDDspWaveData* wave);
  HDSWaDataGenerator(std::string& name, std::string& displayName, int width, int fractionWidth, bool isSigned,
                     bool isFixedPoint, bool isFloatingPoint, bool flag6, bool flag7, bool isClock,
                     double samplePeriod, double clockPeriod, double sampleCount, double timeScale,
                     HSTMap<double, HDDspDataValidPair*>& samples);
  ~HDSWaDataGenerator() override;

  // A wave over `wave` like the first constructor, but the sample map moves into the
  // wave rather than being copied: the record is left with an empty map. For a caller
  // that has no further use for the record's samples, this halves the memory of the
  // largest structure of a conversion and skips copying it.
  static HDSWaDataGenerator* adopt(HDDspWaveData* wave);

  // Copies every field and the sample map (same pairs, same keys) of `wave`; nothing for null.
  void initDataType(HDDspWaveData* wave);

  std::string getName() const override { return name_; }
  std::string getDisplayName() const override { return displayName_; }
  int getWidth() const override { return width_; }
  int getFractionWidth() const override { return fractionWidth_; }
  bool isSigned() const override { return isSigned_; }
  bool isFixedPoint() const override { return isFixedPoint_; }
  bool isFloatingPoint() const override { return isFloatingPoint_; }
  bool getFlag6() const override { return flag6_; }
  bool getFlag7() const override { return flag7_; }
  bool isClock() const override { return isClock_; }
  double getSamplePeriod() const override { return samplePeriod_; }
  double getClockPeriod() const override { return clockPeriod_; }
  double getSampleCount() const override { return sampleCount_; }
  double getTimeScale() const override { return timeScale_; }
  void getData(int bitIndex, HDDspTimeDataPair& out) const override;
  const HSTMap<double, HDDspDataValidPair*>& getSamples() const override { return samples_; }
  SynthesisedClock getSynthesisedClock() const override { return clock_; }

  // For a clock read without its synthesised samples: `count` of them at multiples of
  // `step`, made as they are asked for (getData, HDSWaSampleCursor) instead of held.
  void synthesiseClock(double step, std::int64_t count) { clock_ = SynthesisedClock{step, count}; }

private:
  HDSWaDataGenerator() = default;

  std::string name_;
  std::string displayName_;
  int width_ = 0;
  int fractionWidth_ = 0;
  bool isSigned_ = false;
  bool isFixedPoint_ = false;
  bool isFloatingPoint_ = false;
  bool flag6_ = false;
  bool flag7_ = false;
  bool isClock_ = false;
  double samplePeriod_ = 0.0;
  double clockPeriod_ = 0.0;
  double sampleCount_ = 0.0;
  double timeScale_ = 0.0;
  HSTMap<double, HDDspDataValidPair*> samples_;
  SynthesisedClock clock_;
};
