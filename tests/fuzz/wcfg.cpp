// Fuzz target: an existing wave configuration (.wcfg) loaded as a conversion loads
// it (HDSWaWcfgModel::setWcfgPath through HXMLWInterface::readFromFile) and merged
// into a new one written over it (HDSWaWcfgWriter). A file that loads must give a
// written file that loads again, with exactly one entry per wave, each named as
// the database names it, whatever the old file carried over.
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/wvd/WVDWdbWriter.h"
#include "platform/xml/HXMLWInterface.h"
#include "tests/fuzz/FuzzSupport.h"
#include "waveviewer/HDSWaDataGenerator.h"
#include "waveviewer/HDSWaWcfgModel.h"
#include "waveviewer/HDSWaWcfgWriter.h"

namespace {

struct FixedWave {
  const char* name;
  int width;
  int fractionWidth;
  bool isSigned, isFixedPoint, isFloatingPoint, isClock;
  double samplePeriod;
};

// One wave of each kind the writer tells apart, named as the seed files name them.
const FixedWave kWaves[] = {
    {"/run1/clk", 1, 0, false, false, false, true, std::numeric_limits<double>::infinity()},
    {"/run1/top/acc", 16, 14, true, true, false, false, 1.0},
    {"/run1/top/u1/level", 64, 0, true, false, true, false, 2.0},
    {"/run1/top/count", 8, 0, false, false, false, false, 1.0},
    {"/run1/top/my sig", 1, 0, false, false, false, false, 1.0},
    {"/run1/top/wide", 65, 3, false, true, false, false, 4.0},
    {"/run1/Clock", 1, 0, false, false, false, false, 1.0},
};

class Waves {
public:
  Waves() {
    for (const FixedWave& w : kWaves) {
      std::string name = w.name;
      std::string display = name.substr(std::string("/run1/").size());
      HSTMap<double, HDDspDataValidPair*> samples;
      list.push_back(new HDSWaDataGenerator(name, display, w.width, w.fractionWidth, w.isSigned, w.isFixedPoint,
                                            w.isFloatingPoint, false, false, w.isClock, w.samplePeriod, 10.0, 100.0,
                                            1.0, samples));
    }
  }
  ~Waves() {
    for (HDSWaAbstractData* w : list) delete w;
  }
  HSTVector<HDSWaAbstractData*> list;
};

void checkWritten(const std::string& path, const HSTVector<HDSWaAbstractData*>& waves) {
  HXMLWElementPtr root;
  if (!fuzz::accepted([&] { root = HXMLWInterface::readFromFile(path); })) {
    fuzz::finding("the written configuration cannot be read back");
  }
  std::map<std::string, int> entries;
  int total = 0;
  if (const auto* children = root->getChildList()) {
    for (const HXMLWElementPtr& e : *children) {
      if (std::string(e->getTagName()) != "wvobject") continue;
      ++total;
      const char* name = e->getAttrValue("fp_name");
      ++entries[name ? name : ""];
    }
  }
  if (total != static_cast<int>(waves.size())) {
    fuzz::finding("the written configuration has " + std::to_string(total) + " entries for " +
                  std::to_string(waves.size()) + " waves");
  }
  for (const HDSWaAbstractData* w : waves) {
    const std::string name = WVDAppInterface::WVDWdbWriter::toVcdPath(w->getName());
    if (entries[name] != 1) fuzz::finding("the wave '" + name + "' is not written exactly once");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::beginInput();
  const std::string path = fuzz::writeInput("out/run1.wcfg", data, size);
  Waves waves;
  HDSWaWcfgModel model(waves.list);
  model.setWdbPath("run1.wdb");
  if (!fuzz::accepted([&] { model.setWcfgPath(path); })) return 0;
  model.setTopModules({"run1"});
  // The writer's two switches, taken from the input so that every combination is reached.
  const bool noUserUnit = size % 2 != 0;
  const bool useFullPathName = size % 4 >= 2;
  if (!fuzz::accepted([&] { HDSWaWcfgWriter(&model).write(noUserUnit, useFullPathName); })) {
    fuzz::finding("a configuration that loaded cannot be merged");
  }
  checkWritten(path, waves.list);
  return 0;
}
