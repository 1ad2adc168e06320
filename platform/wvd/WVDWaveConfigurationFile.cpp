/*
 * Reads a wave configuration file into a WVDWaveConfiguration and writes one back. Loader walks
 * the root's elements: the user unit and top modules go into the model, each wvobject becomes a
 * tree of data objects appended at the top level, and any element it does not take is kept as an
 * extra. Saver writes the model in a fixed order, reusing each object's kept file attributes where
 * there are any so a read file is written back as read, then writes the kept extras. Without a
 * configuration path, load shows every signal of the database. parseTime turns texts such as
 * "20ps" into picoseconds.
 */
#include "platform/wvd/WVDWaveConfigurationFile.h"

#include <climits>
#include <filesystem>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTFileUtils.h"
#include "platform/wvd/SimBridgeObject.h"
#include "platform/wvd/WVDWaveConfiguration.h"
#include "platform/wvd/WVDWaveDatabase.h"
#include "platform/xml/HXMLWInterface.h"
#include "platform/xml/HXMLWriterBase.h"

namespace WVDAppInterface {

namespace {

using QS_Model::WVDataObject;

// An absent attribute gives an empty string.
std::string attr(const HXMLWElement& e, const char* name) {
  const char* value = e.getAttrValue(name);
  return value ? value : "";
}

QS_Model::WVAttributes attributesOf(const HXMLWElement& e) {
  QS_Model::WVAttributes out;
  // Keeps the element's attribute order, so a saved element lists its attributes as the file did.
  for (int i = 0; i < e.getAttrCount(); ++i) out.emplace_back(e.getAttrName(i), e.getAttrValue(e.getAttrName(i)));
  return out;
}

// Text of only spaces, tabs and line breaks, or none at all, counts as blank and is not written
// back.
bool isBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

[[noreturn]] void failRead(const std::string& path, const std::string& why) {
  throw HEXUserException("Cannot read the wave configuration '" + path + "': " + why);
}

// The database as the saved file should name it: relative to the folder the file lands in.
std::string databaseReference(const std::string& wdbPath, const std::string& wcfgPath) {
  namespace fs = std::filesystem;
  // On a filesystem error it falls back: to the path as given if the database path cannot be made
  // absolute, or to the absolute database path if the target cannot.
  std::error_code ec;
  std::string db = fs::absolute(wdbPath, ec).string();
  if (ec) return wdbPath;
  const fs::path target = fs::weakly_canonical(fs::absolute(wcfgPath, ec), ec);
  if (ec) return db;
  // db is rewritten against the folder that will hold the saved file.
  HUTFileUtils::makeRelativeToPath(target.parent_path().string(), db);
  return db;
}

}  // namespace

// Holds the configuration being filled and the file path, which is used only in error messages.
class WVDWaveConfigurationFile::Loader {
public:
  Loader(WVDWaveConfiguration& config, std::string path) : config_(config), path_(std::move(path)) {}

  void load(const HXMLWElement& root) {
    // Any root other than wave_config is refused with a HEXUserException that names the file.
    if (std::string(root.getTagName()) != "wave_config") {
      failRead(path_, std::string("it is not a wave configuration (its root element is '") + root.getTagName() + "').");
    }
    const auto* children = root.getChildList();
    if (!children) return;
    for (const HXMLWElementPtr& child : *children) {
      const std::string tag = child->getTagName();
      if (tag == "wave_state") {
        readState_(*child);
      } else if (tag == "db_ref_list") {
        readTopModules_(*child);
      } else if (tag == "wvobject") {
        // Each top-level wvobject is appended in file order and registered with everything it
        // holds.
        config_.insert_(nullptr, -1, readObject_(*child));
      } else if (tag != "WVObjectSize") {
        config_.fileExtras_.push_back(child);
      }
    }
  }

private:
  void readState_(const HXMLWElement& state) {
    if (!state.getChildList()) return;
    for (const HXMLWElementPtr& child : *state.getChildList()) {
      // Only a UserUnit with a time attribute is read; every other child, including a UserUnit
      // without time, is kept and written back inside wave_state.
      if (std::string(child->getTagName()) != "UserUnit" || !child->getAttrValue("time")) {
        config_.fileStateExtras_.push_back(child);
        continue;
      }
      long long unit = 0;
      const std::string time = attr(*child, "time");
      // A bad time fails the whole load; with several readable UserUnit elements, the last one
      // wins.
      if (!WVDWaveConfigurationFile::parseTime(time, unit)) {
        failRead(path_, "the user unit '" + time + "' is not a time such as 20ps.");
      }
      config_.model_.configuration_.userUnit_ = unit;
    }
  }

  // The configuration shows one database: the first reference's top modules are its.
  void readTopModules_(const HXMLWElement& list) {
    if (!list.getChildList()) return;
    for (const HXMLWElementPtr& ref : *list.getChildList()) {
      if (std::string(ref->getTagName()) != "db_ref" || !ref->getChildList()) continue;
      std::vector<std::string> names;
      for (const HXMLWElementPtr& modules : *ref->getChildList()) {
        if (std::string(modules->getTagName()) != "top_modules" || !modules->getChildList()) continue;
        for (const HXMLWElementPtr& m : *modules->getChildList())
          if (std::string(m->getTagName()) == "top_module") names.push_back(attr(*m, "name"));
      }
      // The first db_ref that has child elements replaces the top scopes set by the constructor,
      // even with an empty list; later db_refs are ignored.
      config_.model_.dbRefs_[0].topModules = names;
      return;
    }
  }

  std::unique_ptr<WVDataObject> makeObject_(const HXMLWElement& e) {
    const std::string type = attr(e, "type");
    const std::string name = attr(e, "fp_name");
    // Groups, virtual buses and dividers need no signal; any other type, including an unknown or
    // missing one, is looked up by fp_name.
    if (type == "group") return std::make_unique<QS_Model::WVGroup>(name);
    if (type == "virtualbus") return std::make_unique<QS_Model::WVVBus>(name);
    if (type == "divider") return std::make_unique<QS_Model::WVDivider>(name);
    WVDWaveDatabase& db = config_.getDatabase();
    auto* signal = dynamic_cast<SimBridge::IDataObj*>(name.empty() ? nullptr : db.findObject(name));
    // An empty name, an unknown name or a scope becomes a WVNull, so the entry is still written
    // back.
    if (!signal) return std::make_unique<QS_Model::WVNull>(name);
    db.learnName(signal, name);
    return QS_Model::WVBridgeData::createFor(name, signal);
  }

  std::unique_ptr<WVDataObject> readObject_(const HXMLWElement& e) {
    std::unique_ptr<WVDataObject> object = makeObject_(e);
    object->fileAttributes_ = attributesOf(e);
    // Only groups and virtual buses take nested wvobjects; under any other object they are kept as
    // raw extras and written back unchanged.
    const bool holdsObjects = dynamic_cast<QS_Model::WVGroup*>(object.get()) || dynamic_cast<QS_Model::WVVBus*>(object.get());
    if (!e.getChildList()) return object;
    for (const HXMLWElementPtr& child : *e.getChildList()) {
      const std::string tag = child->getTagName();
      if (tag == "obj_property") {
        // Properties keep their file order and all their attributes, and are appended without
        // checks, so a repeated name stays repeated.
        object->properties_.push_back(QS_Model::WVProperty{attr(*child, "name"), child->getText(), attributesOf(*child)});
      } else if (tag == "wvobject" && holdsObjects) {
        object->addChild_(readObject_(*child));
      } else {
        object->fileExtras_.push_back(child);
      }
    }
    return object;
  }

  WVDWaveConfiguration& config_;
  std::string path_;
};

// Writes through an HXMLWriterBase opened on the target path; save ends by calling finish.
class WVDWaveConfigurationFile::Saver {
public:
  explicit Saver(const std::string& path) : out_(path) {}

  // Written order: wave_state, db_ref_list, WVObjectSize, the objects, then top-level extras; kept
  // wave_state extras always follow the UserUnit.
  void save(const WVDWaveConfiguration& config) {
    const QS_Model::Model& model = *config.getQSModel();
    const QS_Model::Configuration& node = *model.getConfiguration();
    out_.wrStartTag("wave_config");
    out_.wrStartTag("wave_state");
    // A zero unit writes no UserUnit, which reading back leaves at 0; a unit of 20000 is written
    // as "20000ps". Attributes are added before the start tag they belong to.
    if (node.getUserUnit() != 0) {
      out_.addAttr("time", std::to_string(node.getUserUnit()) + "ps");
      out_.wrStartTag("UserUnit");
      out_.wrEndTag("UserUnit");
    }
    for (const HXMLWElementPtr& e : config.fileStateExtras_) element_(*e);
    out_.wrEndTag("wave_state");
    databaseReference_(config);
    // size counts top-level objects only, not the objects inside groups.
    out_.addAttr("size", node.getChildCount());
    out_.wrStartTag("WVObjectSize");
    out_.wrEndTag("WVObjectSize");
    for (int i = 0; i < node.getChildCount(); ++i) object_(*node.getChild(i));
    for (const HXMLWElementPtr& e : config.fileExtras_) element_(*e);
    out_.wrEndTag("wave_config");
    out_.finish();
  }

private:
  void databaseReference_(const WVDWaveConfiguration& config) {
    out_.wrStartTag("db_ref_list");
    out_.addAttr("path", databaseReference(config.getDatabase().getFileName(), out_.getPath()));
    out_.addAttr("id", "1");
    out_.addAttr("type", "auto");
    out_.wrStartTag("db_ref");
    out_.wrStartTag("top_modules");
    // Uses the reference that the constructor creates.
    for (const std::string& name : config.getQSModel()->getDbRefList()[0].topModules) {
      out_.addAttr("name", name);
      out_.wrStartTag("top_module");
      out_.wrEndTag("top_module");
    }
    out_.wrEndTag("top_modules");
    out_.wrEndTag("db_ref");
    out_.wrEndTag("db_ref_list");
  }

  void attributes_(const QS_Model::WVAttributes& attributes) {
    for (const auto& a : attributes) out_.addAttr(a.first, a.second);
  }

  void object_(const WVDataObject& o) {
    // Objects added in this session have no file attributes and get the three defaults; read
    // objects are written with exactly what the file had, so a WVNull read with type "foo" is
    // saved as "foo", not "other".
    if (o.getFileAttributes().empty()) {
      attributes_({{"fp_name", o.getName()}, {"type", o.getTypeWord()}, {"db_ref_id", "1"}});
    } else {
      attributes_(o.getFileAttributes());
    }
    out_.wrStartTag("wvobject");
    for (const QS_Model::WVProperty& p : o.getProperties()) {
      // A property with no file attributes is written with its name only; one that was read reuses
      // its own attributes, which include its name.
      if (p.fileAttributes.empty()) {
        out_.addAttr("name", p.name);
      } else {
        attributes_(p.fileAttributes);
      }
      out_.wrStartTag("obj_property");
      // An empty value gives an element with no text.
      if (!p.value.empty()) out_.wrString(p.value);
      out_.wrEndTag("obj_property");
    }
    for (int i = 0; i < o.getChildCount(); ++i) object_(*o.getChild(i));
    for (const HXMLWElementPtr& e : o.getFileExtras()) element_(*e);
    out_.wrEndTag("wvobject");
  }

  // Writes a kept element back as it was read: its attributes, its text if not blank, then its
  // children recursively.
  void element_(const HXMLWElement& e) {
    attributes_(attributesOf(e));
    out_.wrStartTag(e.getTagName());
    if (!isBlank(e.getText())) out_.wrString(e.getText());
    if (const auto* children = e.getChildList())
      for (const HXMLWElementPtr& c : *children) element_(*c);
    out_.wrEndTag(e.getTagName());
  }

  HXMLWriterBase out_;
};

std::unique_ptr<WVDWaveConfiguration> WVDWaveConfigurationFile::load(const std::string& wdbPath,
                                                                     const std::string& wcfgPath) {
  return load(WVDWaveDatabase::open(wdbPath), wcfgPath);
}

std::unique_ptr<WVDWaveConfiguration> WVDWaveConfigurationFile::load(std::unique_ptr<WVDWaveDatabase> database,
                                                                     const std::string& wcfgPath) {
  auto config = std::make_unique<WVDWaveConfiguration>(std::move(database));
  // Without a configuration file, every signal of the database becomes a top-level wave in
  // declaration order; scopes add nothing.
  if (wcfgPath.empty()) {
    for (SimBridge::IObject* object : config->getDatabase().getObjects()) {
      if (auto* signal = dynamic_cast<SimBridge::IDataObj*>(object)) {
        config->insert_(nullptr, -1, QS_Model::WVBridgeData::createFor(signal->getName(), signal));
      }
    }
    return config;
  }
  // If reading fails with an exception, it propagates and the partly filled configuration is
  // destroyed with `config`.
  Loader(*config, wcfgPath).load(*HXMLWInterface::readFromFile(wcfgPath));
  return config;
}

void WVDWaveConfigurationFile::save(const WVDWaveConfiguration& config, const std::string& path) {
  Saver(path).save(config);
}

// Accepts an optional '-', decimal digits, optional spaces, then exactly one unit out of fs, ps,
// ns, us, ms and s: "20ps" gives 20, "3 ns" gives 3000, and "20" or "20 sec" give false.
// picoseconds is written only on success.
bool WVDWaveConfigurationFile::parseTime(const std::string& text, long long& picoseconds) {
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  const std::size_t digits = i;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Rejects a digit that could take value*10+9 past LLONG_MAX.
    if (value > (LLONG_MAX - 9) / 10) return false;
    value = value * 10 + (text[i] - '0');
  }
  if (i == digits) return false;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::string unit = text.substr(i);
  static const std::pair<const char*, long long> scales[] = {
      {"ps", 1}, {"ns", 1000}, {"us", 1000000}, {"ms", 1000000000}, {"s", 1000000000000}};
  long long ps = 0;
  if (unit == "fs") {
    // A value in fs must be a whole number of picoseconds: 2000fs gives 2, while 2500fs fails.
    if (value % 1000 != 0) return false;
    ps = value / 1000;
  } else {
    bool known = false;
    for (const auto& s : scales) {
      if (unit != s.first) continue;
      // Example: 10000000s would be 1e19 ps, above LLONG_MAX (about 9.22e18), so it fails.
      if (value > LLONG_MAX / s.second) return false;
      ps = value * s.second;
      known = true;
    }
    if (!known) return false;
  }
  // The sign is applied after scaling: "-5ns" gives -5000.
  picoseconds = negative ? -ps : ps;
  return true;
}

}  // namespace WVDAppInterface
