// Fuzz target: a .wfv file read with all its samples (HDSWaUtils::getDataFromFile).
// Beyond the sanitizers it checks what every user of the records relies on: each
// sample has one validity bit and as many value bits as its signal is wide (one for
// a clock), its key is a finite time of 0 or more, and a file read whole can also be
// read for its descriptions alone, with the same descriptions.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "waveviewer/HDSWaUtils.h"

namespace {

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void checkRecord(const HDDspWaveData& w) {
  for (const auto& [key, pair] : w.samples) {
    if (!std::isfinite(key) || key < 0.0) fuzz::finding("sample key " + std::to_string(key) + " of " + w.name);
    if (pair == nullptr) fuzz::finding("no sample under a key of " + w.name);
    if (pair->valid.size() != 1) fuzz::finding("a sample of " + w.name + " without exactly one validity bit");
    // Clock samples are one bit; a data sample of a clock has the clock's width.
    const std::size_t bits = pair->data.size();
    if (bits != static_cast<std::size_t>(w.width) && !(w.isClock && bits == 1)) {
      fuzz::finding("a sample of " + w.name + " has " + std::to_string(bits) + " bits, the signal " +
                    std::to_string(w.width));
    }
  }
}

void checkDescriptions(const std::string& file, const HSTVector<HDDspWaveData*>& waves) {
  std::map<std::string, HDDspWaveProperties*> properties;
  std::map<double, HDDspClockProperties*> clocks;
  if (!fuzz::accepted([&] { HDSWaUtils::getPropertiesFromFile(file, properties, clocks); })) {
    fuzz::finding("the descriptions of a file read whole were refused");
  }
  // The last signal of a name is the one the descriptions keep.
  std::map<std::string, const HDDspWaveData*> last;
  for (const HDDspWaveData* w : waves) last[w->name] = w;
  if (last.size() != properties.size()) fuzz::finding("the descriptions name other signals than the records");
  for (const auto& [name, w] : last) {
    const HDDspWaveProperties* p = properties[name];
    if (p == nullptr || p->width != w->width || p->fractionWidth != w->fractionWidth || p->isClock != w->isClock ||
        p->isSigned != w->isSigned || !same(p->samplePeriod, w->samplePeriod) ||
        !same(p->clockPeriod, w->clockPeriod)) {
      fuzz::finding("the description of " + name + " differs from its record");
    }
  }
  for (auto& entry : properties) delete entry.second;
  for (auto& entry : clocks) delete entry.second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::beginInput();
  const std::string file = fuzz::writeInput("run1.wfv", data, size);
  HSTVector<HDDspWaveData*> waves;
  bool hasTimeTags = false;
  bool useFullPathName = false;
  const bool read =
      fuzz::accepted([&] { HDSWaUtils::getDataFromFile(file, waves, hasTimeTags, useFullPathName); });
  if (read) {
    for (const HDDspWaveData* w : waves) checkRecord(*w);
    checkDescriptions(file, waves);
  }
  // What a refused read appended stays with the caller, samples included.
  deleteRecords(waves);
  return 0;
}
