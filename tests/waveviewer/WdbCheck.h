// Test helpers for the waveform database: waves built from a compact description,
// and a check that a database read back holds every value of every wave at every
// time, and no change that the waves do not have.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/st/HSTVector.h"
#include "platform/wvd/WVDWdbWriter.h"
#include "tests/support/VcdReader.h"
#include "waveviewer/HDDspWaveData.h"
#include "waveviewer/HDSWaDataGenerator.h"
#include "waveviewer/HDSWaSampleCursor.h"

namespace wdbcheck {

// One sample: its event key and its bits, most significant first; an "X" anywhere
// makes the whole sample unknown (the other characters still give its bits).
using Sample = std::pair<double, std::string>;

struct WaveSet {
  std::vector<std::unique_ptr<HDSWaDataGenerator>> owned;
  HSTVector<HDSWaAbstractData*> waves;

  HDSWaDataGenerator& add(const std::string& name, int width, const std::vector<Sample>& samples,
                          double sampleCount = 100.0) {
    HDDspWaveData record;
    record.name = name;
    record.displayName = name;
    record.width = width;
    record.sampleCount = sampleCount;
    record.timeScale = 1.0;
    for (const auto& [key, bits] : samples) {
      auto* pair = new HDDspDataValidPair;
      pair->data.resize(bits.size());
      pair->valid.resize(1, bits.find('X') == std::string::npos);
      for (std::size_t i = 0; i < bits.size(); ++i) pair->data[i] = bits[i] == '1';
      auto& slot = record.samples[key];
      delete slot;
      slot = pair;
    }
    owned.push_back(std::make_unique<HDSWaDataGenerator>(&record));
    waves.push_back(owned.back().get());
    return *owned.back();
  }
};

// The path under which a wave's signal appears in the database.
inline std::string vcdPath(const std::string& name) {
  std::string path;
  std::size_t start = 0;
  const std::size_t last = name.rfind('/');
  if (last != std::string::npos) {
    while (start <= last) {
      std::size_t end = name.find('/', start);
      if (end > start) path += WVDAppInterface::WVDWdbWriter::toVcdName(name.substr(start, end - start), path.empty()) + "/";
      start = end + 1;
    }
  }
  return path + WVDAppInterface::WVDWdbWriter::toVcdName(last == std::string::npos ? name : name.substr(last + 1),
                                                          path.empty());
}

// The database time of an event key, worked out here rather than by the writer: with
// time tags a key is twice a time in nanoseconds, so the nearest picosecond to 500 x
// the key, taken in long double; without, the whole part of the key.
inline long long databaseTime(double key, bool hasTimeTags) {
  if (!hasTimeTags) return static_cast<long long>(key);
  return static_cast<long long>(std::floor(static_cast<long double>(key) * 500.0L + 0.5L));
}

// The value a wave should show from each database time on: the last sample at that time.
inline std::map<long long, std::string> expectedValues(const HDSWaAbstractData& wave, bool hasTimeTags) {
  std::map<long long, std::string> out;
  const auto width = static_cast<std::size_t>(wave.getWidth());
  for (HDSWaSampleCursor c(wave); !c.atEnd(); c.next()) {
    std::string v(width, 'x');
    const HDDspDataValidPair* sample = c.held();
    if (!sample) {
      v.assign(width, '0');
      if (width > 0 && c.high()) v[0] = '1';
    } else if (!sample->valid.empty() && sample->valid.test(0)) {
      for (std::size_t b = 0; b < width; ++b) v[b] = b < sample->data.size() && sample->data.test(b) ? '1' : '0';
    }
    out[databaseTime(c.key(), hasTimeTags)] = v;
  }
  return out;
}

// Every sample of every wave (width 1 or more) is in `vcd` at its time, and the
// database changes no signal at a time where its wave has no sample.
inline void expectHoldsWaves(const VcdFile& vcd, const HSTVector<HDSWaAbstractData*>& waves, bool hasTimeTags) {
  EXPECT_EQ(vcd.timescale, "1ps");
  std::size_t declared = 0;
  for (const HDSWaAbstractData* wave : waves) {
    if (wave->getWidth() < 1) continue;
    ++declared;
    const VcdSignal* signal = vcd.find(vcdPath(wave->getName()));
    ASSERT_NE(signal, nullptr) << "no signal " << vcdPath(wave->getName());
    ASSERT_EQ(signal->width, wave->getWidth()) << signal->path;
    const auto expected = expectedValues(*wave, hasTimeTags);
    long long mismatches = 0;
    for (const auto& [time, value] : expected) {
      if (vcd.valueAt(*signal, time) != value && mismatches++ < 5) {
        ADD_FAILURE() << signal->path << " at " << time << ": " << vcd.valueAt(*signal, time) << ", expected "
                      << value;
      }
    }
    const auto changes = vcd.changes.find(signal->code);
    if (changes == vcd.changes.end()) continue;
    for (const auto& change : changes->second) {
      if (!expected.count(change.first) && mismatches++ < 5) {
        ADD_FAILURE() << signal->path << " changes at " << change.first << " where the wave has no sample";
      }
    }
    EXPECT_EQ(mismatches, 0) << signal->path;
  }
  EXPECT_EQ(vcd.signals.size(), declared);
}

}  // namespace wdbcheck
