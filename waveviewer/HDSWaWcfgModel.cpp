/*
 * Holds the wave configuration for one conversion: the waves (not owned), one object per wave, the
 * top module names, and a parsed .wcfg found at the target path. createDefaultObjects() rebuilds
 * everything from the waves, and setObjectCount()/setObject() replace the objects afterwards.
 */
#include "waveviewer/HDSWaWcfgModel.h"

#include <algorithm>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "waveviewer/HDSWaAbstractData.h"

HDSWaWcfgModel::HDSWaWcfgModel(HSTVector<HDSWaAbstractData*> d) { createDefaultObjects(d); }

HDSWaWcfgModel::~HDSWaWcfgModel() {
  // Non-virtual on purpose: a derived model is already gone here.
  HDSWaWcfgModel::clear();
  wdbPath.clear();
  wcfgPath.clear();
  wcfgDocument.reset();
}

void HDSWaWcfgModel::clear() {
  topModules.clear();
  objects.clear();
  data.clear();
}

void HDSWaWcfgModel::setWcfgPath(const std::string& path) {
  wcfgPath = path;
  // No file there gives null, so a document read earlier is kept.
  if (HXMLWElementPtr document = readWcfgDocument(path)) wcfgDocument = std::move(document);
}

HXMLWElementPtr HDSWaWcfgModel::readWcfgDocument(const std::string& path) {
  HUTFile file(path);
  if (!file.exists() || !file.isFile()) return nullptr;
  try {
    return HXMLWInterface::readFromFile(path);
  } catch (const HEXAll& e) {
    // The catalogue message says which configuration; the reader's context says where and why.
    ComMsgInputContext where;
    // The reader's own context is preferred; without one, the path and the exception's text stand
    // in.
    if (e.getContext()) {
      where = *e.getContext();
    } else {
      where.file = path;
      where.detail = e.getText();
    }
    throw HEXUserException(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, "dsp",
                                                                   ComMsgMgr::MSG_ERROR, "@39-221@%s", path),
                           where);
  }
}

// Growing adds default objects at the end, shrinking drops the tail, and a negative count empties
// the list.
void HDSWaWcfgModel::setObjectCount(int count) { objects.resize(count < 0 ? 0 : static_cast<std::size_t>(count)); }

void HDSWaWcfgModel::setObject(int index, const HDSWaWcfgObject& object) {
  // `index` must lie below the current object count.
  objects[static_cast<std::size_t>(index)].copy(object);
}

void HDSWaWcfgModel::createDefaultObjects(HSTVector<HDSWaAbstractData*> d) {
  clear();
  data = d;
  for (HDSWaAbstractData* p : data) {
    objects.emplace_back(p);
    std::string n = p->getName();
    std::size_t slash = n.find('/');
    // Only the part before the first '/' counts, so "top/a/b" gives "top"; names without '/' add
    // nothing.
    if (slash == std::string::npos || n.size() < 2) continue;
    std::string top = n.substr(0, slash);
    // Each top module is listed once, in the order first seen.
    if (std::find(topModules.begin(), topModules.end(), top) == topModules.end()) topModules.push_back(top);
  }
  // When no wave has a scope, one fallback name is used.
  if (topModules.empty()) topModules.push_back("brindle_top");
}
