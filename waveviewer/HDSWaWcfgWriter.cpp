#include "waveviewer/HDSWaWcfgWriter.h"

#include <climits>
#include <cmath>
#include <functional>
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

// A name the object shows, in the form the database declares it. The object gives a
// bus its range after the name unless the name holds one already; the database maps
// a name's brackets and colons away and declares the range apart, so the range then
// follows the mapped name all the same. A display name other than the full name lacks
// the first scopes: its first part is not at the top of the hierarchy.
std::string shownAsDeclared(const HDSWaWcfgObject& o, const std::string& name, const std::string& shown) {
  const std::string range = o.getType() == HDSWaIWcfgObject::TYPE_ARRAY
                                ? "[" + dec(static_cast<long long>(wave(o).getWidth()) - 1) + ":0]"
                                : "";
  const bool fromTop = name == o.getFullName();
  if (shown == name || shown == name + range) return WVDAppInterface::WVDWdbWriter::toVcdPath(name, fromTop) + range;
  return WVDAppInterface::WVDWdbWriter::toVcdPath(shown, fromTop);
}

}  // namespace

// What the configuration of a model holds, worked out once: the names of its waves as
// the database declares them, their colours and the smallest time step; then its
// entries, one at a time.
class HDSWaWcfgWriter::Entries {
public:
  explicit Entries(HDSWaIWcfgModel& model);
  int minStep() const { return minStep_; }
  int count() const { return static_cast<int>(names_.size()); }
  void forEach(bool useFullPathName, const std::function<void(const Entry&)>& visit);

private:
  void carryOver_(const std::function<void(const Entry&)>& visit);
  void carried_(const HXMLWElement& old, const HDSWaWcfgObject& o);
  std::string carriedText_(const HXMLWElement& property, const std::string& name, const HDSWaWcfgObject& o) const;
  void new_(const HDSWaWcfgObject& o, bool useFullPathName);
  void displayProperties_(const HDSWaWcfgObject& o);
  void addColours_(const HDSWaWcfgObject& o);
  void property_(const std::string& name, const std::string& value);

  HDSWaIWcfgModel& model_;
  // By object index: the name, empty for an entry that is not a wave object, and
  // emptied when an old entry takes the object.
  std::vector<std::string> names_;
  std::map<double, int, KeyLess> colours_;
  int minStep_ = 0;
  bool useColours_ = false;
  // The entry being made; one object, so that its storage serves every entry.
  Entry entry_;
};

HDSWaWcfgWriter::Entries::Entries(HDSWaIWcfgModel& model) : model_(model) {
  const int count = model_.getObjectCount();
  names_.assign(static_cast<std::size_t>(count < 0 ? 0 : count), std::string());
  for (int i = 0; i < count; ++i) {
    auto* o = dynamic_cast<HDSWaWcfgObject*>(model_.getObject(i));
    if (!o) continue;
    // A slot grown with setObjectCount and never set has no wave to describe.
    if (!o->getProbe()) throw HEXAlgException("HDSWaWcfgWriter: object " + std::to_string(i) + " has no wave");
    names_[static_cast<std::size_t>(i)] = dbName(o->getFullName());
    colours_.emplace(wave(*o).getSamplePeriod(), i);
    double s = wave(*o).getTimeScale();
    if (minStep_ == 0 || static_cast<double>(minStep_) > s) minStep_ = truncToInt(s);
  }
  minStep_ = minStep_ > INT_MAX / 2 ? INT_MAX : minStep_ < INT_MIN / 2 ? INT_MIN : minStep_ * 2;
  if (colours_.size() >= 2) {
    int n = 0;
    for (auto& entry : colours_) entry.second = n++ % 16;
    useColours_ = true;
  }
}

void HDSWaWcfgWriter::Entries::forEach(bool useFullPathName, const std::function<void(const Entry&)>& visit) {
  HXMLWElementPtr old = model_.getWcfgDocument();
  if (old && old->getChildList() && count() > 0) carryOver_(visit);
  for (int i = 0; i < count(); ++i) {
    if (names_[static_cast<std::size_t>(i)].empty()) continue;
    if (auto* o = dynamic_cast<HDSWaWcfgObject*>(model_.getObject(i))) {
      entry_.index = i;
      new_(*o, useFullPathName);
      visit(entry_);
    }
  }
}

void HDSWaWcfgWriter::Entries::carryOver_(const std::function<void(const Entry&)>& visit) {
  HXMLWElementPtr root = model_.getWcfgDocument();
  // The objects of each name, in index order, so that an old entry finds the first one
  // not taken yet without walking all objects (a file of many waves would take the
  // square of their number).
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::unordered_map<std::string, std::size_t> firstOf;
  std::vector<std::size_t> nextOf(names_.size(), kNone);
  for (std::size_t k = names_.size(); k-- > 0;) {
    if (names_[k].empty()) continue;
    const auto [at, added] = firstOf.emplace(names_[k], k);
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
    names_[k].clear();
    if (auto* found = dynamic_cast<HDSWaWcfgObject*>(model_.getObject(static_cast<int>(k)))) {
      entry_.index = static_cast<int>(k);
      carried_(*child, *found);
      visit(entry_);
    }
  }
}

// Attributes are taken by position, never looked up by name: an entry of many
// attributes costs their number, not its square.
void HDSWaWcfgWriter::Entries::carried_(const HXMLWElement& old, const HDSWaWcfgObject& o) {
  entry_.attributes.clear();
  entry_.properties.clear();
  for (int a = 0; a < old.getAttrCount(); ++a) entry_.attributes.emplace_back(old.getAttrName(a), old.getAttrValueAt(a));
  const auto* children = old.getChildList();
  if (!children) return;
  bool hadDisplayName = false;
  bool hadColour = false;
  for (const HXMLWElementPtr& c : *children) {
    Property p;
    for (int a = 0; a < c->getAttrCount(); ++a) p.attributes.emplace_back(c->getAttrName(a), c->getAttrValueAt(a));
    const std::string name = p.name();
    hadDisplayName = hadDisplayName || name == "DisplayName";
    hadColour = hadColour || name == "CustomSignalColor";
    p.text = carriedText_(*c, name, o);
    entry_.properties.push_back(std::move(p));
  }
  if (!hadDisplayName) {
    property_("DisplayName", "label");
    property_("label", shownAsDeclared(o, wave(o).getDisplayName(), o.getDisplayName()));
  }
  // A colour the entry has already (the user's, or one an earlier conversion gave it)
  // stays; another one after it would only be added again at every conversion.
  if (!hadColour) addColours_(o);
}

// Names and the number format are recomputed from the wave; everything else is the user's.
std::string HDSWaWcfgWriter::Entries::carriedText_(const HXMLWElement& property, const std::string& name,
                                                   const HDSWaWcfgObject& o) const {
  const HDSWaAbstractData& w = wave(o);
  if (name == "DisplayName") return "label";
  if (name == "label") return shownAsDeclared(o, w.getDisplayName(), o.getDisplayName());
  if (name == "ElementShortName") return shownAsDeclared(o, o.getFullName(), o.getElementName());
  if (name == "ObjectShortName") return shownAsDeclared(o, o.getFullName(), o.getObjectName());
  if (name == "radix_realType") {
    if (w.isFloatingPoint()) return "FLOATINGPOINTRADIX";
    if (!w.isFixedPoint()) return getRadixName(o.getRadix());
    return w.isSigned() ? "SIGNEDFIXEDPOINTRADIX" : "UNSIGNEDFIXEDPOINTRADIX";
  }
  if (name == "radix_fractionWidth") return dec(w.getFractionWidth());
  if (name == "radix_otherWidth") return otherWidth(w);
  return property.getText();
}

void HDSWaWcfgWriter::Entries::new_(const HDSWaWcfgObject& o, bool useFullPathName) {
  entry_.attributes = {{"fp_name", dbName(o.getFullName())},
                       {"type", o.getType() == HDSWaIWcfgObject::TYPE_LOGIC ? "logic" : "array"},
                       {"db_ref_id", "1"}};
  entry_.properties.clear();
  property_("DisplayName", useFullPathName ? "FullPathName" : "label");
  property_("ElementShortName", shownAsDeclared(o, o.getFullName(), o.getElementName()));
  property_("ObjectShortName", shownAsDeclared(o, o.getFullName(), o.getObjectName()));
  if (!useFullPathName) property_("label", shownAsDeclared(o, wave(o).getDisplayName(), o.getDisplayName()));
  displayProperties_(o);
}

void HDSWaWcfgWriter::Entries::displayProperties_(const HDSWaWcfgObject& o) {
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
    addColours_(o);
    return;
  }
  std::string radix = getRadixName(o.getRadix());
  if (radix.empty()) return;
  property_("Radix", radix);
  property_("CellHeight", "50");
  if (useColours_) {
    addColours_(o);
  } else if (endsWith(o.getFullName(), "/Clock")) {
    property_("CustomSignalColor", "#FFFF00");
    property_("UseCustomSignalColor", "true");
  }
}

void HDSWaWcfgWriter::Entries::addColours_(const HDSWaWcfgObject& o) {
  if (!useColours_) return;
  auto it = colours_.find(wave(o).getSamplePeriod());
  property_("CustomSignalColor", HDSWaUtils::getWaveColorStr(it == colours_.end() ? 0 : it->second));
  property_("UseCustomSignalColor", "true");
}

void HDSWaWcfgWriter::Entries::property_(const std::string& name, const std::string& value) {
  entry_.properties.push_back(Property{{{"name", name}}, value});
}

std::string HDSWaWcfgWriter::Property::name() const {
  for (const auto& a : attributes)
    if (a.first == "name") return a.second;
  return "";
}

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

void HDSWaWcfgWriter::forEachEntry(HDSWaIWcfgModel& model, bool useFullPathName,
                                   const std::function<void(const Entry&)>& visit) {
  Entries(model).forEach(useFullPathName, visit);
}

void HDSWaWcfgWriter::write(bool noUserUnit, bool useFullPathName) {
  Entries entries(*model);
  wrStartTag("wave_config");
  wrStartTag("wave_state");
  writeHeader_(entries.minStep(), noUserUnit, model->getObjectCount());
  entries.forEach(useFullPathName, [this](const Entry& e) { writeEntry_(e); });
  wrEndTag("wave_config");
  finish();
}

void HDSWaWcfgWriter::writeHeader_(int minStep, bool noUserUnit, int count) {
  if (!noUserUnit) {
    addAttr("time", dec(minStep) + "ps");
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
    addAttr("name", t.empty() ? t : WVDAppInterface::WVDWdbWriter::toVcdName(t, true));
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

void HDSWaWcfgWriter::writeEntry_(const Entry& entry) {
  for (const auto& a : entry.attributes) addAttr(a.first, a.second);
  wrStartTag("wvobject");
  for (const Property& p : entry.properties) {
    for (const auto& a : p.attributes) addAttr(a.first, a.second);
    wrStartTag("obj_property");
    // An empty text leaves the element empty.
    if (!p.text.empty()) wrString(p.text);
    wrEndTag("obj_property");
  }
  wrEndTag("wvobject");
}
