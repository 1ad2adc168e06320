/*
 * Reads and checks an IP catalogue XML file into shared, read-only core definitions. load() parses
 * the file, requires an IPCatalog root and turns each Core child into an HACGCoreDef through
 * readCore. readCore reads all parameters with readParam before any port with readPort, because a
 * port's width may name an integer parameter of the same core. Every breach throws
 * HEXDataException through invalid(), so load() returns a catalogue only when the whole file
 * passed. get() keeps one loaded catalogue per file path behind a mutex, and parseInteger is the
 * one number reader used for ranges, defaults, widths and later parameter values.
 */
#include "platform/acg/HACGCatalog.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTEnv.h"
#include "platform/xml/HXMLWInterface.h"

const char* const HACGCatalog::PATH_VARIABLE = "DSPPLUGIN_IP_CATALOG";

namespace {

// Every failed check of the catalogue ends here, with a message naming the file and the reason.
[[noreturn]] void invalid(const std::string& path, const std::string& why) {
  throw HEXDataException("The IP catalogue '" + path + "' is not valid: " + why);
}

// A missing attribute reads as empty, so optional fields such as Description and Default need no
// null check.
std::string attr(const HXMLWElement& e, const char* name) {
  const char* v = e.getAttrValue(name);
  return v ? v : "";
}

// An empty attribute counts as missing; `where` names the element in the message so a bad entry
// can be found in the file.
std::string required(const HXMLWElement& e, const char* name, const std::string& path, const std::string& where) {
  const char* v = e.getAttrValue(name);
  if (!v || !*v) invalid(path, where + " has no " + name + ".");
  return v;
}

// Only direct children with exactly this tag are returned, in document order; an element without a
// child list yields none.
std::vector<HXMLWElementPtr> children(const HXMLWElement& e, const std::string& tag) {
  std::vector<HXMLWElementPtr> out;
  if (const auto* list = e.getChildList())
    for (const auto& c : *list)
      if (tag == c->getTagName()) out.push_back(c);
  return out;
}

HACGParamDef readParam(const HXMLWElement& e, const std::string& path, const std::string& core) {
  HACGParamDef p;
  p.name = required(e, "Name", path, "a parameter of " + core);
  const std::string where = "the parameter " + p.name + " of " + core;
  const std::string type = required(e, "Type", path, where);
  // For example, Min="1" Max="64" is kept, while Min="64" Max="1" or Min="01" is refused, the
  // latter because parseInteger rejects a leading zero.
  if (type == "integer") {
    p.kind = HACGParamDef::INTEGER;
    if (!HACGCatalog::parseInteger(required(e, "Min", path, where), p.min) ||
        !HACGCatalog::parseInteger(required(e, "Max", path, where), p.max) || p.min > p.max)
      invalid(path, where + " has no valid range.");
  } else if (type == "choice") {
    p.kind = HACGParamDef::CHOICE;
    // The Choice texts keep their catalogue order, which describeLegalValues shows; the set only
    // serves to find a duplicate or an empty choice.
    for (const auto& c : children(e, "Choice")) p.choices.push_back(c->getText());
    std::set<std::string> unique(p.choices.begin(), p.choices.end());
    if (p.choices.empty() || unique.size() != p.choices.size() || unique.count(""))
      invalid(path, where + " needs distinct, non-empty choices.");
  } else {
    invalid(path, where + " has the unknown type '" + type + "'.");
  }
  // The default is checked after the kind is set, since accepts() depends on it; a missing Default
  // is empty, which neither kind accepts, so every parameter needs one.
  p.defaultValue = attr(e, "Default");
  if (!p.accepts(p.defaultValue)) invalid(path, "the default of " + where + " is not one of its legal values.");
  return p;
}

HACGPortDef readPort(const HXMLWElement& e, const HACGCoreDef& core, const std::string& path) {
  HACGPortDef port;
  port.name = required(e, "Name", path, "a port of " + core.id.toString());
  const std::string where = "the port " + port.name + " of " + core.id.toString();
  const std::string dir = required(e, "Direction", path, where);
  if (dir != "in" && dir != "out") invalid(path, where + " has the unknown direction '" + dir + "'.");
  port.output = dir == "out";
  port.width = required(e, "Width", path, where);
  long long width = 0;
  // A width can stand for a parameter only when that parameter is an integer whose minimum is at
  // least 1, so each value it may take is a positive width. For example, Width="N" passes when N
  // ranges 1 to 64; if N ranges 0 to 64 or is a choice, "N" must instead read as a positive
  // number, and it does not.
  const int param = core.findParam(port.width);
  const bool byParam = param >= 0 && core.params[static_cast<std::size_t>(param)].kind == HACGParamDef::INTEGER &&
                       core.params[static_cast<std::size_t>(param)].min >= 1;
  if (!byParam && !(HACGCatalog::parseInteger(port.width, width) && width >= 1))
    invalid(path, where + " has a width that is neither a positive number nor a positive integer parameter.");
  return port;
}

// Ports are read only after every parameter, so readPort can find any parameter a width names.
std::shared_ptr<const HACGCoreDef> readCore(const HXMLWElement& e, const std::string& path) {
  auto core = std::make_shared<HACGCoreDef>();
  core->id = HACGVersionedIdentifier(attr(e, "Vendor"), attr(e, "Library"), attr(e, "Name"), attr(e, "Version"));
  if (!core->id.isValid()) invalid(path, "a core has an incomplete identity '" + core->id.toString() + "'.");
  core->description = attr(e, "Description");
  for (const auto& p : children(e, "Parameter")) {
    HACGParamDef def = readParam(*p, path, core->id.toString());
    // Duplicate parameter names are refused, so findParam always points at the one parameter of
    // that name.
    if (core->findParam(def.name) >= 0)
      invalid(path, core->id.toString() + " has the parameter " + def.name + " twice.");
    core->params.push_back(std::move(def));
  }
  for (const auto& p : children(e, "Port")) core->ports.push_back(readPort(*p, *core, path));
  return core;
}

}  // namespace

bool HACGParamDef::accepts(const std::string& value) const {
  if (kind == CHOICE) return std::find(choices.begin(), choices.end(), value) != choices.end();
  long long v = 0;
  return HACGCatalog::parseInteger(value, v) && v >= min && v <= max;
}

// Choices are joined in catalogue order, e.g. choices Auto and Logic give "one of Auto, Logic".
std::string HACGParamDef::describeLegalValues() const {
  if (kind == INTEGER) return "an integer from " + std::to_string(min) + " to " + std::to_string(max);
  std::string out = "one of ";
  for (std::size_t i = 0; i < choices.size(); ++i) out += (i ? ", " : "") + choices[i];
  return out;
}

int HACGCoreDef::findParam(const std::string& name) const {
  for (std::size_t i = 0; i < params.size(); ++i)
    if (params[i].name == name) return static_cast<int>(i);
  return -1;
}

// Accepts an optional leading '-' followed by 1 to 18 digits without a leading zero; "-0" is
// refused, so each value has one spelling. For example, "-12" gives -12, while "012", "+5", " 5"
// and "-0" give false. On false `value` is left as it was, which portWidth_ relies on.
bool HACGCatalog::parseInteger(const std::string& text, long long& value) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  // Eighteen digits always fit; nothing in a catalogue needs more.
  if (digits.empty() || digits.size() > 18) return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  if (digits.size() > 1 && digits[0] == '0') return false;
  if (negative && digits == "0") return false;
  value = std::stoll(digits);
  if (negative) value = -value;
  return true;
}

// An empty variable counts as unset.
std::string HACGCatalog::getPath() {
  const char* path = HUTEnv::getEnv(PATH_VARIABLE);
  return path && *path ? std::string(path) : getShippedPath();
}

// The path is read on every call, so changing the variable between calls selects another cached
// catalogue. The lock covers both the map and the load, so one file is never loaded by two threads
// at once. load() runs before emplace, so a load that throws inserts nothing and the next call
// tries again.
std::shared_ptr<const HACGCatalog> HACGCatalog::get() {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const HACGCatalog>> loaded;
  const std::string path = getPath();
  std::lock_guard<std::mutex> lock(mutex);
  auto it = loaded.find(path);
  if (it == loaded.end()) it = loaded.emplace(path, load(path)).first;
  return it->second;
}

std::shared_ptr<const HACGCatalog> HACGCatalog::load(const std::string& path) {
  HXMLWElementPtr root;
  try {
    // A read failure from the XML layer is rethrown as HEXDataException, so callers of get() and
    // load() catch one type.
    root = HXMLWInterface::readFromFile(path);
  } catch (const HEXAll& e) {
    throw HEXDataException("The IP catalogue cannot be read. " + e.getText());
  }
  if (std::string(root->getTagName()) != "IPCatalog") invalid(path, "its root element is not IPCatalog.");
  auto catalog = std::make_shared<HACGCatalog>();
  catalog->path_ = path;
  for (const auto& c : children(*root, "Core")) {
    std::shared_ptr<const HACGCoreDef> core = readCore(*c, path);
    // A core identity may appear only once, so findCore has a single answer.
    if (catalog->findCore(core->id)) invalid(path, core->id.toString() + " is listed twice.");
    catalog->cores_.push_back(std::move(core));
  }
  return catalog;
}

// A linear search by the identity's equality; null when no core matches.
std::shared_ptr<const HACGCoreDef> HACGCatalog::findCore(const HACGVersionedIdentifier& id) const {
  for (const auto& c : cores_)
    if (c->id == id) return c;
  return nullptr;
}
