// Fuzz target: the declarations of a waveform database (.wdb, a VCD file) as the
// viewer's stand-in reads an untrusted one (WVDWdbReader), and the database built
// from them (WVDWaveDatabase), with every object looked up by its own name.
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/wvd/SimBridgeObject.h"
#include "platform/wvd/WVDWaveDatabase.h"
#include "platform/wvd/WVDWdbReader.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace WVDAppInterface;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::beginInput();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  WVDWdbHeader header;
  if (!fuzz::accepted([&] { header = WVDWdbReader::readHeader(in, "run1.wdb"); })) return 0;
  for (const WVDWdbVariable& v : header.variables) {
    if (v.width < 1) fuzz::finding("a variable of width " + std::to_string(v.width));
    if (v.scope < -1 || v.scope >= static_cast<int>(header.scopes.size())) fuzz::finding("a variable outside any scope");
  }
  for (std::size_t i = 0; i < header.scopes.size(); ++i) {
    // A scope's parent is declared before it.
    if (header.scopes[i].parent < -1 || header.scopes[i].parent >= static_cast<int>(i)) {
      fuzz::finding("a scope whose parent is not declared before it");
    }
  }
  WVDWaveDatabase db("run1.wdb", header);
  for (SimBridge::IObject* o : db.getObjects()) {
    if (db.findObject(o->getName()) == nullptr) fuzz::finding("the object '" + o->getName() + "' is not found");
  }
  return 0;
}
