// Fuzz target: the whole conversion (HDSWaConverter::convert) of a .wfv into a
// throw-away folder, first where no .wcfg exists, then again beside the .wcfg the
// first conversion wrote, so that it is read and merged. A file the reader takes
// must convert: the writers may not refuse what reading accepted, and what they
// wrote must read back: the database's declarations, and a configuration that names
// every declared wave exactly as the database does.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wvd/SimBridgeObject.h"
#include "platform/wvd/WVDWaveDatabase.h"
#include "platform/xml/HXMLWInterface.h"
#include "tests/fuzz/FuzzSupport.h"
#include "waveviewer/HDSWaAbstractData.h"
#include "waveviewer/HDSWaConverter.h"

namespace {

const char* const kOut = "out";

// The outputs read back as the viewer reads them.
void checkOutputs(const std::string& wdb, const std::string& wcfg, const HDSWaConverter& converter) {
  std::unique_ptr<WVDAppInterface::WVDWaveDatabase> db;
  if (!fuzz::accepted([&] { db = WVDAppInterface::WVDWaveDatabase::open(wdb); })) {
    fuzz::finding("the written database cannot be read back");
  }
  HXMLWElementPtr root;
  if (!fuzz::accepted([&] { root = HXMLWInterface::readFromFile(wcfg); })) {
    fuzz::finding("the written configuration cannot be read back");
  }
  const HSTVector<HDSWaAbstractData*>& waves = converter.getWaves();
  std::size_t k = 0;
  for (const HXMLWElementPtr& e : root->getChildList() ? *root->getChildList() : std::vector<HXMLWElementPtr>()) {
    if (std::string(e->getTagName()) != "wvobject") continue;
    if (k >= waves.size()) fuzz::finding("the configuration has more waves than the file");
    const char* name = e->getAttrValue("fp_name");
    // A wave without bits declares nothing in the database.
    if (waves[k]->getWidth() > 0 &&
        (!name || !dynamic_cast<SimBridge::IDataObj*>(db->findObject(name)))) {
      fuzz::finding("configuration wave '" + std::string(name ? name : "") + "' is not in the database");
    }
    ++k;
  }
  if (k != waves.size()) fuzz::finding("the configuration has fewer waves than the file");
}

// One conversion; false when reading refused the file.
bool convert(const std::string& wfv, bool again) {
  const std::string wdb = fuzz::path(std::string(kOut) + "/run1.wdb");
  HDSWaConverter converter(wfv, wdb);
  int result = -1;
  if (!fuzz::accepted([&] { result = converter.convert(true); })) {
    if (again) fuzz::finding("a file converted once is refused the second time");
    return false;
  }
  if (result != 0) {
    fuzz::finding(std::string(again ? "the second" : "the") + " conversion failed after reading the file: " +
                  converter.getLastError());
  }
  checkOutputs(wdb, fuzz::path(std::string(kOut) + "/run1.wcfg"), converter);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::beginInput();
  fuzz::emptyFolder(kOut);
  const std::string wfv = fuzz::writeInput("in/run1.wfv", data, size);
  if (convert(wfv, false)) convert(wfv, true);
  return 0;
}
