#include "waveviewer/HDSWaWcfgWriter.h"

#include <climits>
#include <cmath>
#include <unordered_map>

#include <boost/lexical_cast.hpp>

#include "platform/msg/HEX.h"
#include "platform/wvd/WVDWdbWriter.h"
#include "platform/xml/HXMLWInterface.h"
#include "waveviewer/HDSWaAbstractData.h"
#include "waveviewer/HDSWaIWcfgModel.h"
#include "waveviewer/HDSWaUtils.h"
#include "waveviewer/HDSWaWcfgObject.h"

namespace {

// Colour keys come straight from the input and may be NaN; NaN is ordered after
// every number so that the map keeps a strict order.
struct KeyLess {
  bool operator()(double a, double b) const {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  }
};

std::string dec(long long v) { return boost::lexical_cast<std::string>(v); }

// A wave's width less its fraction width: both come from the input, so the difference
// is taken in 64 bits, where it cannot overflow.
std::string otherWidth(const HDSWaAbstractData& w) {
  return dec(static_cast<long long>(w.getWidth()) - static_cast<long long>(w.getFractionWidth()));
}

// A name as the database declares it (each part in the database's form), so that the
// configuration names what the viewer shows and a later conversion matches the same
// entries again, whatever bytes the name holds.
std::string dbName(const std::string& name) { return WVDAppInterface::WVDWdbWriter::toVcdPath(name); }

// Truncation toward zero that stays defined for time steps outside the int range.
int truncToInt(double s) {
  if (std::isnan(s)) return 0;
  if (s >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (s <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(s);
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const HDSWaAbstractData& wave(const HDSWaWcfgObject& o) { return *o.getProbe(); }

}  // namespace

struct HDSWaWcfgWriter::State {
  std::vector<std::string> names;
  std::map<double, int, KeyLess> colours;
  int minStep = 0;
  bool useColours = false;
};

HDSWaWcfgWriter::HDSWaWcfgWriter(HDSWaIWcfgModel* m) : HXMLWriterBase(m->getWcfgPath()), model(m) {}

HDSWaWcfgWriter::~HDSWaWcfgWriter() { model = nullptr; }

std::string HDSWaWcfgWriter::getRadixName(HDSWaIWcfgObject::RADIX radix) {
  switch (radix) {
    case HDSWaIWcfgObject::RADIX_BINARY: return "BINARYRADIX";
    case HDSWaIWcfgObject::RADIX_HEX: return "HEXRADIX";
    case HDSWaIWcfgObject::RADIX_SIGNED_DEC: return "SIGNEDDECRADIX";
    case HDSWaIWcfgObject::RADIX_UNSIGNED_DEC: return "UNSIGNEDDECRADIX";
    case HDSWaIWcfgObject::RADIX_OCTAL: return "OCTALRADIX";
    case HDSWaIWcfgObject::RADIX_ASCII: return "ASCIIRADIX";
    case HDSWaIWcfgObject::RADIX_DEFAULT: return "HEXRADIX";
    default: return "";
  }
}

void HDSWaWcfgWriter::write(bool noUserUnit, bool useFullPathName) {
  State state;
  int count = model->getObjectCount();
  wrStartTag("wave_config");
  wrStartTag("wave_state");
  prepare_(state);
  writeHeader_(state, noUserUnit, count);
  HXMLWElementPtr old = model->getWcfgDocument();
  if (old && old->getChildList() && count > 0) carryOver_(state);
  for (int i = 0; i < count; ++i) {
    if (state.names[static_cast<std::size_t>(i)].empty()) continue;
    if (auto* o = dynamic_cast<HDSWaWcfgObject*>(model->getObject(i))) writeNewObject_(*o, state, useFullPathName);
  }
  wrEndTag("wave_config");
  finish();
}

// Names are kept by object index (empty for an entry that is not a wave object),
// so that a match in the old file always picks the object of the same index.
void HDSWaWcfgWriter::prepare_(State& state) {
  int count = model->getObjectCount();
  state.names.assign(static_cast<std::size_t>(count < 0 ? 0 : count), std::string());
  for (int i = 0; i < count; ++i) {
    auto* o = dynamic_cast<HDSWaWcfgObject*>(model->getObject(i));
    if (!o) continue;
    // A slot grown with setObjectCount and never set has no wave to describe.
    if (!o->getProbe()) throw HEXAlgException("HDSWaWcfgWriter: object " + std::to_string(i) + " has no wave");
    state.names[static_cast<std::size_t>(i)] = dbName(o->getFullName());
    state.colours.emplace(wave(*o).getSamplePeriod(), i);
    double s = wave(*o).getTimeScale();
    if (state.minStep == 0 || static_cast<double>(state.minStep) > s) state.minStep = truncToInt(s);
  }
  state.minStep = state.minStep > INT_MAX / 2 ? INT_MAX : state.minStep < INT_MIN / 2 ? INT_MIN : state.minStep * 2;
  if (state.colours.size() >= 2) {
    int n = 0;
    for (auto& entry : state.colours) entry.second = n++ % 16;
    state.useColours = true;
  }
}

void HDSWaWcfgWriter::writeHeader_(const State& state, bool noUserUnit, int count) {
  if (!noUserUnit) {
    addAttr("time", dec(state.minStep) + "ps");
    wrStartTag("UserUnit");
    wrEndTag("UserUnit");
  }
  wrEndTag("wave_state");
  wrStartTag("db_ref_list");
  addAttr("path", model->getWdbPath());
  addAttr("id", "1");
  addAttr("type", "auto");
  wrStartTag("db_ref");
  wrStartTag("top_modules");
  for (const std::string& t : model->getTopModules()) {
    addAttr("name", t.empty() ? t : WVDAppInterface::WVDWdbWriter::toVcdName(t));
    wrStartTag("top_module");
    wrEndTag("top_module");
  }
  wrEndTag("top_modules");
  wrEndTag("db_ref");
  wrEndTag("db_ref_list");
  addAttr("size", count);
  wrStartTag("WVObjectSize");
  wrEndTag("WVObjectSize");
}

void HDSWaWcfgWriter::carryOver_(State& state) {
  HXMLWElementPtr root = model->getWcfgDocument();
  // The objects of each name, in index order, so that an old entry finds the first one
  // not taken yet without walking all objects (a file of many waves would take the
  // square of their number).
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::unordered_map<std::string, std::size_t> firstOf;
  std::vector<std::size_t> nextOf(state.names.size(), kNone);
  for (std::size_t k = state.names.size(); k-- > 0;) {
    if (state.names[k].empty()) continue;
    const auto [at, added] = firstOf.emplace(state.names[k], k);
    if (!added) {
      nextOf[k] = at->second;
      at->second = k;
    }
  }
  for (const HXMLWElementPtr& child : *root->getChildList()) {
    if (std::string(child->getTagName()) != "wvobject") continue;
    // An old entry without a name can match no wave and is dropped.
    const char* fpName = child->getAttrValue("fp_name");
    if (!fpName) continue;
    const auto same = firstOf.find(fpName);
    if (same == firstOf.end() || same->second == kNone) continue;
    const std::size_t k = same->second;
    same->second = nextOf[k];
    state.names[k].clear();
    if (auto* found = dynamic_cast<HDSWaWcfgObject*>(model->getObject(static_cast<int>(k)))) {
      carryOverObject_(*child, *found, state);
    }
  }
}

void HDSWaWcfgWriter::carryOverObject_(const HXMLWElement& old, const HDSWaWcfgObject& o, const State& state) {
  for (int a = 0; a < old.getAttrCount(); ++a) addAttr(old.getAttrName(a), old.getAttrValue(old.getAttrName(a)));
  wrStartTag("wvobject");
  if (const auto* children = old.getChildList()) {
    bool hadDisplayName = false;
    bool hadColour = false;
    for (const HXMLWElementPtr& c : *children) {
      for (int a = 0; a < c->getAttrCount(); ++a) addAttr(c->getAttrName(a), c->getAttrValue(c->getAttrName(a)));
      const char* p = c->getAttrValue("name");
      std::string name = p ? p : "";
      hadDisplayName = hadDisplayName || name == "DisplayName";
      hadColour = hadColour || name == "CustomSignalColor";
      wrStartTag("obj_property");
      std::string text = carriedText_(*c, name, o);
      if (!text.empty()) wrString(text);
      wrEndTag("obj_property");
    }
    if (!hadDisplayName) {
      property_("DisplayName", "label");
      property_("label", dbName(o.getDisplayName()));
    }
    // A colour the entry has already (the user's, or one an earlier conversion gave it)
    // stays; another one after it would only be added again at every conversion.
    if (!hadColour) writeColours_(o, state);
  }
  wrEndTag("wvobject");
}

// Names and the number format are recomputed from the wave; everything else is the user's.
std::string HDSWaWcfgWriter::carriedText_(const HXMLWElement& property, const std::string& name,
                                          const HDSWaWcfgObject& o) const {
  const HDSWaAbstractData& w = wave(o);
  if (name == "DisplayName") return "label";
  if (name == "label") return dbName(o.getDisplayName());
  if (name == "ElementShortName") return dbName(o.getElementName());
  if (name == "ObjectShortName") return dbName(o.getObjectName());
  if (name == "radix_realType") {
    if (w.isFloatingPoint()) return "FLOATINGPOINTRADIX";
    if (!w.isFixedPoint()) return getRadixName(o.getRadix());
    return w.isSigned() ? "SIGNEDFIXEDPOINTRADIX" : "UNSIGNEDFIXEDPOINTRADIX";
  }
  if (name == "radix_fractionWidth") return dec(w.getFractionWidth());
  if (name == "radix_otherWidth") return otherWidth(w);
  return property.getText();
}

void HDSWaWcfgWriter::writeNewObject_(const HDSWaWcfgObject& o, const State& state, bool useFullPathName) {
  addAttr("fp_name", dbName(o.getFullName()));
  addAttr("type", o.getType() == HDSWaIWcfgObject::TYPE_LOGIC ? "logic" : "array");
  addAttr("db_ref_id", "1");
  wrStartTag("wvobject");
  property_("DisplayName", useFullPathName ? "FullPathName" : "label");
  property_("ElementShortName", dbName(o.getElementName()));
  property_("ObjectShortName", dbName(o.getObjectName()));
  if (!useFullPathName) property_("label", dbName(o.getDisplayName()));
  writeDisplayProperties_(o, state);
  wrEndTag("wvobject");
}

void HDSWaWcfgWriter::writeDisplayProperties_(const HDSWaWcfgObject& o, const State& state) {
  const HDSWaAbstractData& w = wave(o);
  if (w.isFloatingPoint() || w.isFixedPoint()) {
    bool analog = w.getWidth() < 65;
    property_("Radix", analog ? "REALRADIX" : "BINARYRADIX");
    property_("radix_realType", w.isFloatingPoint() ? "FLOATINGPOINTRADIX"
                                : w.isSigned()      ? "SIGNEDFIXEDPOINTRADIX"
                                                    : "UNSIGNEDFIXEDPOINTRADIX");
    property_("radix_fractionWidth", dec(w.getFractionWidth()));
    property_("radix_otherWidth", otherWidth(w));
    property_("WaveformStyle", analog ? "STYLE_ANALOG" : "STYLE_DIGITAL");
    if (analog) property_("AnalogInterpolation", "ANALOG_INTERPOLATION_HOLD");
    property_("CellHeight", "50");
    writeColours_(o, state);
    return;
  }
  std::string radix = getRadixName(o.getRadix());
  if (radix.empty()) return;
  property_("Radix", radix);
  property_("CellHeight", "50");
  if (state.useColours) {
    writeColours_(o, state);
  } else if (endsWith(o.getFullName(), "/Clock")) {
    property_("CustomSignalColor", "#FFFF00");
    property_("UseCustomSignalColor", "true");
  }
}

void HDSWaWcfgWriter::writeColours_(const HDSWaWcfgObject& o, const State& state) {
  if (!state.useColours) return;
  auto it = state.colours.find(wave(o).getSamplePeriod());
  property_("CustomSignalColor", HDSWaUtils::getWaveColorStr(it == state.colours.end() ? 0 : it->second));
  property_("UseCustomSignalColor", "true");
}

void HDSWaWcfgWriter::property_(const std::string& name, const std::string& value) {
  addAttr("name", name);
  wrStartTag("obj_property");
  wrString(value);
  wrEndTag("obj_property");
}
