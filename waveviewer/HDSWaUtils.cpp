/*
 * Reads a .wfv file through HDSWaWfvReader into HDDspWaveData records, whose sample maps own each
 * value pair as a raw pointer until deleteSamples or deleteRecords frees it. getDataFromFile runs
 * readDescriptions first, which appends one empty record per signal and checks every clock's
 * count. It can then add synthesised clock samples, and finally fills the records sample by
 * sample. getPropertiesFromFile reads only the descriptions, into property maps whose entries it
 * also owns. The rest are helpers over wave lists, signal names and colours.
 */
#include "waveviewer/HDSWaUtils.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/replace.hpp>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "waveviewer/HDSWaAbstractData.h"
#include "waveviewer/HDSWaWfvReader.h"
#include "waveviewer/HDSWaWfvRules.h"

// Each pair is deleted before the map is cleared, so no pointer to freed memory stays behind in
// the record.
void deleteSamples(HDDspWaveData& wave) {
  for (auto& entry : wave.samples) delete entry.second;
  wave.samples.clear();
}

// A record's samples are freed before the record itself, and the list ends empty.
void deleteRecords(HSTVector<HDDspWaveData*>& records) {
  for (HDDspWaveData* record : records) {
    deleteSamples(*record);
    delete record;
  }
  records.clear();
}

namespace {

// For example, base "top" gives "/top/".
std::string stripPrefix(const std::string& base) { return "/" + base + "/"; }

// The number format and timing of a signal description, into a record or a property set.
template <typename Record>
void setFormat(Record& r, const HDSWaWfvSignal& s) {
  r.width = s.width;
  r.fractionWidth = s.fractionWidth;
  r.isSigned = s.flags[0];
  r.isFixedPoint = s.flags[1];
  r.isFloatingPoint = s.flags[2];
  r.flag6 = s.flags[3];
  r.flag7 = s.flags[4];
  r.isClock = s.flags[5];
  r.samplePeriod = s.samplePeriod;
  r.clockPeriod = s.clockPeriod;
  r.timeScale = s.timeScale;
}

}  // namespace

int HDSWaUtils::getDataFromFile(std::string path, HSTVector<HDDspWaveData*>& waves, bool& hasTimeTags,
                                bool& useFullPathName, ClockSamples clockSamples) {
  HDSWaWfvReader::requireFile(path);
  std::string base;
  HUTFile(path).getBaseName(base);

  HDSWaWfvReader reader(path);
  hasTimeTags = false;
  // New records go after any already in `waves`, so samples are indexed from `first`.
  const std::size_t first = waves.size();
  // A file that another program cut or rewrote while it was read is refused as such,
  // whatever reading made of it, as the streaming conversion refuses it.
  try {
    readDescriptions(reader, base, waves, hasTimeTags, useFullPathName);
    // Clock samples go in before the file's samples, so a file sample at the same key replaces the
    // synthesised one.
    for (std::size_t i = first; i < waves.size() && clockSamples == ClockSamples::InRecords; ++i) {
      if (waves[i]->isClock) getClkSample(waves[i], hasTimeTags);
    }
    HDDspWaveData** records = waves.data() + first;
    HDSWaWfvSample sample;
    while (reader.nextSample(sample)) {
      HDDspWaveData& wave = *records[sample.signal];
      // The key is twice the sample's time: time 5 gives key 10. Hinting at the end is cheap while
      // times ascend.
      auto it = wave.samples.emplace_hint(wave.samples.end(), 2.0 * sample.time, nullptr);
      delete it->second;  // a sample already under this key is replaced
      it->second = reader.newPair(sample);
    }
  } catch (...) {
    reader.requireUnchanged();
    throw;
  }
  reader.requireUnchanged();
  // This comes only after the unchanged check has passed.
  reader.warnIfCutShort();
  return 1;
}

int HDSWaUtils::getPropertiesFromFile(std::string path, std::map<std::string, HDDspWaveProperties*>& properties,
                                      std::map<double, HDDspClockProperties*>& clocks) {
  HDSWaWfvReader::requireFile(path);
  HDSWaWfvReader reader(path);
  const HDSWaWfvHeader header = reader.readHeader();
  // Counts clocks in the order they are read, so a clock later replaced by one of the same time
  // scale still uses up a number.
  std::uint32_t clockCounter = 0;
  for (long i = 0; i < header.count; ++i) {
    const HDSWaWfvSignal s = reader.readSignal(false);
    auto* p = new HDDspWaveProperties;
    setFormat(*p, s);
    HDDspWaveProperties*& slot = properties[s.name];
    delete slot;  // a later signal of the same name replaces the earlier one
    slot = p;
    if (p->isClock) {
      auto* clock = new HDDspClockProperties{s.name, clockCounter++, s.timeScale, false};
      // One clock is kept per time scale, and the later one wins.
      HDDspClockProperties*& clockSlot = clocks[s.timeScale];
      delete clockSlot;
      clockSlot = clock;
    }
  }
  // When exactly one time scale has a clock, its index is set to 2, whatever the counter gave it.
  if (clocks.size() == 1) clocks.begin()->second->index = 2;
  return 2000;
}

std::vector<HDSWaWfvSignal> HDSWaUtils::readDescriptions(HDSWaWfvReader& reader, const std::string& base,
                                                        HSTVector<HDDspWaveData*>& waves, bool& hasTimeTags,
                                                        bool& useFullPathName) {
  const std::string prefix = stripPrefix(base);
  const HDSWaWfvHeader header = reader.readHeader();
  useFullPathName = header.useFullPathName;
  hasTimeTags = header.hasTimeTags;

  const std::size_t first = waves.size();
  std::vector<HDSWaWfvSignal> signals;
  signals.reserve(static_cast<std::size_t>(header.count));
  for (long i = 0; i < header.count; ++i) {
    signals.push_back(reader.readSignal(true));
    const HDSWaWfvSignal& s = signals.back();
    auto* wave = new HDDspWaveData;
    waves.push_back(wave);
    wave->name = s.name;
    // The first "/base/" is removed: "/top/a/b" with base "top" shows as "a/b".
    wave->displayName = boost::algorithm::erase_first_copy(wave->name, prefix);
    setFormat(*wave, s);
    // This value is provisional. Once prepareSamples has run, each record takes its count and time
    // scale from `signals`.
    wave->sampleCount = HDSWaWfvRules::sampleCountOf(s.sampleCount, s.clockPeriod, hasTimeTags);
  }
  reader.prepareSamples(signals);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    HDDspWaveData* wave = waves[first + i];
    wave->sampleCount = signals[i].sampleCount;
    wave->timeScale = signals[i].timeScale;
  }
  for (std::size_t i = first; i < waves.size(); ++i) {
    // Called only for its check; it throws when a clock would need too many samples.
    if (waves[i]->isClock) getClkSampleCount(*waves[i], hasTimeTags);
  }
  return signals;
}

int HDSWaUtils::getClkSampleCount(const HDDspWaveData& wave, bool hasTimeTags) {
  const double halfSteps = HDSWaWfvRules::clockHalfSteps(wave.sampleCount, wave.clockPeriod, hasTimeTags);
  // The count is a 32-bit int; a larger one cannot be made and is refused, not wrapped.
  if (halfSteps > double(INT_MAX)) {
    ComMsgInputContext where;
    where.field = "synthesised samples of clock '" + ComMsgInputContext::shown(wave.name) + "'";
    where.expected = "at most " + std::to_string(INT_MAX);
    char found[32];
    std::snprintf(found, sizeof found, "%.10g", halfSteps);
    where.found = found;
    throw HEXError(
        ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-164@"),
        where);
  }
  // The cast truncates: 7.9 half steps gives 7 samples.
  return static_cast<int>(halfSteps);
}

double HDSWaUtils::getClkSampleStep(const HDDspWaveData& wave, bool hasTimeTags) {
  // With time tags the step is the clock period scaled by the time scale, so period 4 and scale
  // 0.5 give 2. Without them it is the time scale alone.
  return hasTimeTags ? wave.clockPeriod * wave.timeScale : wave.timeScale;
}

void HDSWaUtils::getClkSample(HDDspWaveData* wave, bool hasTimeTags) {
  const double step = getClkSampleStep(*wave, hasTimeTags);
  const int n = getClkSampleCount(*wave, hasTimeTags);
  for (int k = 0; k < n; ++k) {
    auto* pair = new HDDspDataValidPair;
    // Even k is high and odd k is low: with step 2, keys 0, 2 and 4 hold 1, 0 and 1.
    pair->data.resize(1, k % 2 == 0);
    pair->valid.resize(1, true);
    // A sample already at this key is deleted and replaced.
    auto it = wave->samples.emplace_hint(wave->samples.end(), k * step, nullptr);
    delete it->second;
    it->second = pair;
  }
}

int HDSWaUtils::getCoreIndex(HSTVector<HDSWaAbstractData*> waves, HDSWaAbstractData* wave) {
  // A linear search over a copy of the list; a wave that is not in it throws.
  const auto it = std::find(waves.begin(), waves.end(), wave);
  if (it == waves.end()) throw HEXAlgException("Invalid core passed to getCoreIndex");
  return static_cast<int>(it - waves.begin());
}

unsigned int HDSWaUtils::getTotalWidth(HSTVector<HDSWaAbstractData*> waves) {
  unsigned int total = 0;
  // The sum of every wave's width, each cast to unsigned.
  for (HDSWaAbstractData* wave : waves) total += static_cast<unsigned int>(wave->getWidth());
  return total;
}

unsigned int HDSWaUtils::getTotalScalarCount(HSTVector<HDSWaAbstractData*> waves) {
  return getTotalWidth(std::move(waves));
}

std::string HDSWaUtils::_getWaveformSignalName(std::string name, std::string base) {
  const std::string p = stripPrefix(base);
  // Only the part after the prefix is rewritten, and the prefix is put back unchanged.
  // "/top/a.b(1)" with base "top" gives "/top/a_b\(1)\".
  std::string r = boost::algorithm::erase_first_copy(name, p);
  boost::algorithm::replace_all(r, "/", "-");
  boost::algorithm::replace_all(r, ".", "_");
  boost::algorithm::replace_all(r, "(", "\\(");
  boost::algorithm::replace_all(r, ")", ")\\");
  return p + r;
}

std::string HDSWaUtils::getWaveColorStr(int index) {
  static const char* const colours[16] = {"#00FF00", "#00FFFF", "#FFFF00", "#FAAFBE", "#00FF7F", "#008080",
                                          "#FFD700", "#FF00FF", "#008000", "#0000FF", "#D2691E", "#800080",
                                          "#808000", "#808080", "#A52A2A", "#800000"};
  // Any index outside 0..15 gets the first colour.
  return index >= 0 && index < 16 ? colours[index] : colours[0];
}
