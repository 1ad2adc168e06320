// Fuzz target: the signal descriptions of a .wfv file without its samples
// (HDSWaUtils::getPropertiesFromFile), as the live property modifier reads them.
#include <cstdint>
#include <map>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "waveviewer/HDSWaUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::beginInput();
  const std::string file = fuzz::writeInput("run1.wfv", data, size);
  std::map<std::string, HDDspWaveProperties*> properties;
  std::map<double, HDDspClockProperties*> clocks;
  const bool read = fuzz::accepted([&] { HDSWaUtils::getPropertiesFromFile(file, properties, clocks); });
  if (read) {
    if (properties.empty()) fuzz::finding("a file was read without a signal");
    for (const auto& [key, clock] : clocks) {
      if (clock == nullptr || key != clock->timeScale) fuzz::finding("a clock is kept under another time scale");
    }
    if (clocks.size() == 1 && clocks.begin()->second->index != 2) fuzz::finding("the only clock has no index 2");
  }
  // What a refused read entered stays with the caller.
  for (auto& entry : properties) delete entry.second;
  for (auto& entry : clocks) delete entry.second;
  return 0;
}
