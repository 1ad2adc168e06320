/*
 * Wraps one wave record as an HDSWaAbstractData by copying its type fields and taking its
 * time-keyed sample pairs, which the destructor deletes. Either constructor or adopt fills it, and
 * adopt moves the record's map instead of copying it. getData walks the held samples and any
 * synthesised clock through HDSWaSampleCursor, giving one bit's times, values and valid flags.
 */
#include "waveviewer/HDSWaDataGenerator.h"

#include <memory>

#include "waveviewer/HDSWaSampleCursor.h"

HDSWaDataGenerator::HDSWaDataGenerator(HDDspWaveData* wave) { initDataType(wave); }

HDSWaDataGenerator::HDSWaDataGenerator(std::string& name, std::string& displayName, int width, int fractionWidth,
                                       bool isSigned, bool isFixedPoint, bool isFloatingPoint, bool flag6,
                                       bool flag7, bool isClock, double samplePeriod, double clockPeriod,
                                       double sampleCount, double timeScale,
                                       HSTMap<double, HDDspDataValidPair*>& samples)
    : name_(name),
      displayName_(displayName),
      width_(width),
      fractionWidth_(fractionWidth),
      isSigned_(isSigned),
      isFixedPoint_(isFixedPoint),
      isFloatingPoint_(isFloatingPoint),
      flag6_(flag6),
      flag7_(flag7),
      isClock_(isClock),
      samplePeriod_(samplePeriod),
      clockPeriod_(clockPeriod),
      sampleCount_(sampleCount),
      timeScale_(timeScale),
      samples_(samples) {}

HDSWaDataGenerator::~HDSWaDataGenerator() {
  // Every pair in the map is deleted here, including pairs whose pointers initDataType copied from
  // a record; the record's own map is not touched.
  for (auto& entry : samples_) delete entry.second;
}

HDSWaDataGenerator* HDSWaDataGenerator::adopt(HDDspWaveData* wave) {
  // Should initDataType throw, the unique_ptr deletes the generator; its map is still empty then,
  // so no pair is deleted by it.
  std::unique_ptr<HDSWaDataGenerator> generator(new HDSWaDataGenerator());
  if (!wave) return generator.release();
  // The map is set aside while the other fields are copied, so that it is never copied;
  // should copying fail, the record gets its samples back.
  HSTMap<double, HDDspDataValidPair*> samples;
  samples.swap(wave->samples);
  try {
    generator->initDataType(wave);
  } catch (...) {
    wave->samples.swap(samples);
    throw;
  }
  generator->samples_.swap(samples);
  return generator.release();
}

void HDSWaDataGenerator::initDataType(HDDspWaveData* wave) {
  if (!wave) return;
  name_ = wave->name;
  displayName_ = wave->displayName;
  width_ = wave->width;
  fractionWidth_ = wave->fractionWidth;
  isSigned_ = wave->isSigned;
  isFixedPoint_ = wave->isFixedPoint;
  isFloatingPoint_ = wave->isFloatingPoint;
  flag6_ = wave->flag6;
  flag7_ = wave->flag7;
  isClock_ = wave->isClock;
  samplePeriod_ = wave->samplePeriod;
  clockPeriod_ = wave->clockPeriod;
  sampleCount_ = wave->sampleCount;
  timeScale_ = wave->timeScale;
  // Only the pointers are copied, not the pairs, so afterwards the record and the generator point
  // at the same pairs.
  samples_ = wave->samples;
}

void HDSWaDataGenerator::getData(int bitIndex, HDDspTimeDataPair& out) const {
  // With nothing to walk, `out` is left as it was rather than cleared.
  if (samples_.empty() && clock_.count == 0) return;
  out.times.clear();
  out.values.clear();
  out.valids.clear();
  // Reserving held samples plus synthesised clock samples up front keeps the three vectors from
  // reallocating while the cursor walks.
  const std::size_t n = samples_.size() + static_cast<std::size_t>(clock_.count);
  out.times.reserve(n);
  out.values.reserve(n);
  out.valids.reserve(n);
  // A negative bitIndex becomes a huge size_t here; the bitIndex >= 0 test below runs first, so it
  // never reaches test(). For example, bitIndex 5 on a 3-bit sample gives 0.
  const auto bit = static_cast<std::size_t>(bitIndex);
  for (HDSWaSampleCursor c(*this); !c.atEnd(); c.next()) {
    out.times.push_back(c.key());
    if (const HDDspDataValidPair* pair = c.held()) {
      // A sample with fewer bits than asked for (a short text value) reads as 0, never past its bits.
      out.values.push_back(bitIndex >= 0 && bit < pair->data.size() && pair->data.test(bit));
      // Only bit 0 of the valid mask counts, and an empty mask reads as invalid.
      out.valids.push_back(!pair->valid.empty() && pair->valid.test(0));
    } else {
      // A synthesised clock sample: its most significant bit is the level, the others 0.
      out.values.push_back(bitIndex == 0 && c.high());
      out.valids.push_back(true);
    }
  }
}
