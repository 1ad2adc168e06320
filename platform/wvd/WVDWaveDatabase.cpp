/*
 * Builds, from a parsed header, a tree of scope and signal objects that the viewer's database
 * interface walks and searches. The constructor gives each object its full path as its name and
 * links children to parents through non-owning pointers. It also indexes every object under the
 * stored form of its name, so findObject and learnName let a name from a configuration file reach
 * the same signal even when the database keeps a changed form. The objects live in objects_ and
 * stay valid as long as the database does.
 */
#include "platform/wvd/WVDWaveDatabase.h"

#include "platform/wvd/SimBridgeObject.h"
#include "platform/wvd/WVDWdbReader.h"
#include "platform/wvd/WVDWdbWriter.h"

namespace WVDAppInterface {

namespace {

// Net types give KIND_WIRE, "reg", "logic" and "bit" give KIND_REG, and so on down the list; any
// type not listed, including one in another case such as "Wire", gives KIND_OTHER.
int kindOf(const std::string& type) {
  static const char* const nets[] = {"wire", "tri", "wand", "wor", "triand", "trior", "tri0", "tri1",
                                     "trireg", "supply0", "supply1", "uwire"};
  for (const char* net : nets)
    if (type == net) return SimBridge::KIND_WIRE;
  if (type == "reg" || type == "logic" || type == "bit") return SimBridge::KIND_REG;
  if (type == "integer" || type == "time" || type == "int" || type == "shortint" || type == "longint" ||
      type == "byte") {
    return SimBridge::KIND_INTEGER;
  }
  if (type == "real" || type == "realtime" || type == "shortreal") return SimBridge::KIND_REAL;
  if (type == "event") return SimBridge::KIND_EVENT;
  if (type == "parameter") return SimBridge::KIND_PARAMETER;
  return SimBridge::KIND_OTHER;
}

// The text after the last "/", or the whole name when it has none: "/top/data" gives "data".
std::string lastPart(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// A scope named by its full path from the top ("/top/sub"); the children it lists are owned by the
// database, not by the scope.
class WVDWaveDatabase::Scope : public SimBridge::IObject {
public:
  Scope(std::string type, std::string name, IObject* parent)
      : type_(std::move(type)), name_(std::move(name)), parent_(parent) {}
  int getKindCode() const override { return SimBridge::KIND_SCOPE; }
  std::string getName() const override { return name_; }
  std::string getText() const override { return type_ + " " + name_; }
  IObject* getParent() const override { return parent_; }
  std::vector<IObject*> getChildren() const override { return children_; }
  void addChild(IObject* child) { children_.push_back(child); }

private:
  std::string type_;
  std::string name_;
  IObject* parent_;
  std::vector<IObject*> children_;
};

// A declared variable named by its full path ("/top/data") without its range; type, range and
// width are kept as the header declared them.
class WVDWaveDatabase::Signal : public SimBridge::IDataObj {
public:
  Signal(const WVDWdbVariable& v, std::string name, IObject* parent)
      : type_(v.type), name_(std::move(name)), range_(v.range), width_(v.width), kind_(kindOf(v.type)),
        parent_(parent) {}
  int getKindCode() const override { return kind_; }
  std::string getName() const override { return name_; }
  std::string getText() const override { return getFormattedText(true, true); }
  IObject* getParent() const override { return parent_; }
  std::vector<IObject*> getChildren() const override { return {}; }
  int getBitWidth() const override { return width_; }
  std::string getRange() const override { return range_; }
  // Here the range follows the name directly: the short name of "/top/data" with "[7:0]" gives
  // "data[7:0]".
  std::string getFormattedName(bool shortName, bool withRange) const override {
    std::string out = shortName ? lastPart(name_) : name_;
    return withRange ? out + range_ : out;
  }
  // Here a blank separates the parts, as in "wire /top/data [7:0]"; a signal without a range gets
  // no trailing blank.
  std::string getFormattedText(bool withKind, bool withRange) const override {
    std::string out = withKind ? type_ + " " + name_ : name_;
    return withRange && !range_.empty() ? out + " " + range_ : out;
  }
  void rename(std::string name) { name_ = std::move(name); }

private:
  std::string type_;
  std::string name_;
  std::string range_;
  int width_;
  int kind_;
  IObject* parent_;
};

// The reader adds a scope before any scope it encloses, so each parent index points to an earlier
// entry of `scopes` by the time its child comes.
WVDWaveDatabase::WVDWaveDatabase(std::string fileName, const WVDWdbHeader& header) : fileName_(std::move(fileName)) {
  std::vector<Scope*> scopes;
  for (const WVDWdbScope& s : header.scopes) {
    Scope* parent = s.parent < 0 ? nullptr : scopes[static_cast<std::size_t>(s.parent)];
    // A path is the parent's path, "/" and the declared name: the top "top" gives "/top", and its
    // "sub" gives "/top/sub".
    auto scope = std::make_unique<Scope>(s.type, (parent ? parent->getName() : "") + "/" + s.name, parent);
    if (parent) {
      parent->addChild(scope.get());
    } else {
      // topScopes_ keeps the declared name without the leading "/".
      topScopes_.push_back(s.name);
    }
    scopes.push_back(scope.get());
    objects_.push_back(std::move(scope));
  }
  std::vector<SimBridge::IObject*> signals;
  for (const WVDWdbVariable& v : header.variables) {
    // A variable outside any scope has no parent and is in no children list, but it is still owned
    // and indexed.
    Scope* parent = v.scope < 0 ? nullptr : scopes[static_cast<std::size_t>(v.scope)];
    auto signal = std::make_unique<Signal>(v, (parent ? parent->getName() : "") + "/" + v.name, parent);
    if (parent) parent->addChild(signal.get());
    signals.push_back(signal.get());
    objects_.push_back(std::move(signal));
  }
  // A signal wins over a scope of the same name, and the first of equal names wins.
  for (SimBridge::IObject* signal : signals) byStoredName_.emplace(storedForm(signal->getName()), signal);
  for (Scope* scope : scopes) byStoredName_.emplace(storedForm(scope->getName()), scope);
}

WVDWaveDatabase::~WVDWaveDatabase() = default;

std::unique_ptr<WVDWaveDatabase> WVDWaveDatabase::open(const std::string& path) {
  return std::make_unique<WVDWaveDatabase>(path, WVDWdbReader::readHeaderFile(path));
}

// The lookup goes through storedForm, so "/top/a b", "top/a b" and "/top/a_b" all find the signal
// stored as "/top/a_b".
SimBridge::IObject* WVDWaveDatabase::findObject(const std::string& name) const {
  const auto found = byStoredName_.find(storedForm(name));
  return found == byStoredName_.end() ? nullptr : found->second;
}

// Scopes come first, then signals, each in declaration order; the pointers stay owned by the
// database.
std::vector<SimBridge::IObject*> WVDWaveDatabase::getObjects() const {
  std::vector<SimBridge::IObject*> out;
  out.reserve(objects_.size());
  for (const auto& o : objects_) out.push_back(o.get());
  return out;
}

std::vector<std::string> WVDWaveDatabase::getTopScopeNames() const { return topScopes_; }

// Only a Signal of this database that `name` itself finds is renamed. The index stays keyed by the
// stored form, which both names share, so the old name and the new one still find the signal.
bool WVDWaveDatabase::learnName(SimBridge::IDataObj* signal, const std::string& name) {
  auto* own = dynamic_cast<Signal*>(signal);
  if (!own || findObject(name) != own) return false;
  own->rename(name);
  return true;
}

// For example, "/top/a b/x" gives "top/a_b/x". The leading "/" and the empty parts of "//" are
// dropped, and toVcdName applies its top-level rule only to the first part kept.
std::string WVDWaveDatabase::storedForm(const std::string& name) {
  const auto slash = name.rfind('/');
  std::string out;
  if (slash != std::string::npos) {
    std::size_t start = 0;
    while (start < slash) {
      std::size_t end = name.find('/', start);
      if (end > slash) end = slash;
      if (end > start) out += WVDWdbWriter::toVcdName(name.substr(start, end - start), out.empty()) + "/";
      start = end + 1;
    }
  }
  return out + WVDWdbWriter::toVcdName(slash == std::string::npos ? name : name.substr(slash + 1), out.empty());
}

}  // namespace WVDAppInterface
