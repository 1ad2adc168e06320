// The objects of a live wave configuration as the viewer's model holds them:
// waves bridged to the database's signals, groups and virtual buses that hold
// other objects, dividers, and entries whose signal the database lacks. Each
// carries its display properties; a visitor walks them by kind.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

class HXMLWElement;

namespace SimBridge {
class IDataObj;
}

namespace WVDAppInterface {
class WVDWaveConfiguration;
class WVDWaveConfigurationFile;
}  // namespace WVDAppInterface

namespace QS_Model {

class WVDataObjectVisitor;

using WVAttributes = std::vector<std::pair<std::string, std::string>>;

// One display property. A property read from a configuration file keeps the
// attributes of its element ("name" among them), so that saving writes them back.
struct WVProperty {
  std::string name;
  std::string value;
  WVAttributes fileAttributes;
};

class WVDataObject {
public:
  virtual ~WVDataObject();
  WVDataObject(const WVDataObject&) = delete;
  WVDataObject& operator=(const WVDataObject&) = delete;

  virtual void accept(WVDataObjectVisitor& visitor) = 0;
  // The word a configuration file's "type" attribute gives this kind of object.
  virtual std::string getTypeWord() const = 0;

  // The full name, as the configuration file (and the DSP tool) writes it.
  const std::string& getName() const { return name_; }
  // The value of the display property `name`; null when the object does not have it.
  const std::string* getProperty(const std::string& name) const;
  const std::vector<WVProperty>& getProperties() const { return properties_; }

  // Objects held by a group or virtual bus, in order; a wave holds none.
  int getChildCount() const { return static_cast<int>(children_.size()); }
  // Null outside 0..getChildCount()-1.
  WVDataObject* getChild(int index) const;
  WVDataObject* getParent() const { return parent_; }

  // What a configuration file said about the object beyond its properties: the
  // attributes of its element, in order, and child elements of other kinds.
  const WVAttributes& getFileAttributes() const { return fileAttributes_; }
  const std::vector<boost::shared_ptr<HXMLWElement>>& getFileExtras() const { return fileExtras_; }

protected:
  explicit WVDataObject(std::string name) : name_(std::move(name)) {}

private:
  // Objects change only through their configuration, which keeps the undo of each change.
  friend class WVDAppInterface::WVDWaveConfiguration;
  friend class WVDAppInterface::WVDWaveConfigurationFile;

  // Sets `name` to `value` (a new property goes last); returns the value it had.
  std::optional<std::string> setProperty_(const std::string& name, const std::string& value);
  // Puts back what setProperty_ returned: the old value, or no property at all.
  void restoreProperty_(const std::string& name, const std::optional<std::string>& old);
  void addChild_(std::unique_ptr<WVDataObject> child);

  std::string name_;
  std::vector<WVProperty> properties_;
  std::vector<std::unique_ptr<WVDataObject>> children_;
  WVDataObject* parent_ = nullptr;
  WVAttributes fileAttributes_;
  std::vector<boost::shared_ptr<HXMLWElement>> fileExtras_;
};

// An entry whose signal the database does not have; kept so that nothing of the file is lost.
class WVNull : public WVDataObject {
public:
  explicit WVNull(std::string name) : WVDataObject(std::move(name)) {}
  void accept(WVDataObjectVisitor& visitor) override;
  std::string getTypeWord() const override { return "other"; }
};

class WVDivider : public WVDataObject {
public:
  explicit WVDivider(std::string name) : WVDataObject(std::move(name)) {}
  void accept(WVDataObjectVisitor& visitor) override;
  std::string getTypeWord() const override { return "divider"; }
};

class WVCompound : public WVDataObject {
public:
  explicit WVCompound(std::string name) : WVDataObject(std::move(name)) {}
  void accept(WVDataObjectVisitor& visitor) override;
  std::string getTypeWord() const override { return "compound"; }
};

// A bus the user made of other objects.
class WVVBus : public WVDataObject {
public:
  explicit WVVBus(std::string name) : WVDataObject(std::move(name)) {}
  void accept(WVDataObjectVisitor& visitor) override;
  std::string getTypeWord() const override { return "virtualbus"; }
};

class WVGroup : public WVDataObject {
public:
  explicit WVGroup(std::string name) : WVDataObject(std::move(name)) {}
  void accept(WVDataObjectVisitor& visitor) override;
  std::string getTypeWord() const override { return "group"; }
};

// A wave shown from a signal of the database.
class WVBridgeData : public WVDataObject {
public:
  // The signal the wave shows (not owned; the database lives as long as the configuration).
  SimBridge::IDataObj* getBridgedObject() const { return object_; }
  // The kind of wave that shows `signal`: WVArray for a vector, WVOtherScalar for
  // a real or an event, WVLogic for any other single bit.
  static std::unique_ptr<WVBridgeData> createFor(std::string name, SimBridge::IDataObj* signal);

protected:
  WVBridgeData(std::string name, SimBridge::IDataObj* object) : WVDataObject(std::move(name)), object_(object) {}

private:
  SimBridge::IDataObj* object_;
};

class WVArray : public WVBridgeData {
public:
  WVArray(std::string name, SimBridge::IDataObj* object) : WVBridgeData(std::move(name), object) {}
  void accept(WVDataObjectVisitor& visitor) override;
  std::string getTypeWord() const override { return "array"; }
};

class WVScalar : public WVBridgeData {
public:
  WVScalar(std::string name, SimBridge::IDataObj* object) : WVBridgeData(std::move(name), object) {}
  void accept(WVDataObjectVisitor& visitor) override;
  std::string getTypeWord() const override { return "scalar"; }
};

class WVLogic : public WVScalar {
public:
  WVLogic(std::string name, SimBridge::IDataObj* object) : WVScalar(std::move(name), object) {}
  void accept(WVDataObjectVisitor& visitor) override;
  std::string getTypeWord() const override { return "logic"; }
};

class WVOtherScalar : public WVScalar {
public:
  WVOtherScalar(std::string name, SimBridge::IDataObj* object) : WVScalar(std::move(name), object) {}
  void accept(WVDataObjectVisitor& visitor) override;
  std::string getTypeWord() const override { return "other"; }
};

// Walks objects by kind; every visit does nothing unless a visitor overrides it.
class WVDataObjectVisitor {
public:
  virtual ~WVDataObjectVisitor() = default;
  virtual void visitWVDataObject(WVDataObject&) {}
  virtual void visitWVNull(WVNull&) {}
  virtual void visitWVDivider(WVDivider&) {}
  virtual void visitWVCompound(WVCompound&) {}
  virtual void visitWVVBus(WVVBus&) {}
  virtual void visitWVGroup(WVGroup&) {}
  virtual void visitWVArray(WVArray&) {}
  virtual void visitWVScalar(WVScalar&) {}
  virtual void visitWVLogic(WVLogic&) {}
  virtual void visitWVOtherScalar(WVOtherScalar&) {}
  virtual void visitWVBridgeData(WVBridgeData&) {}
};

}  // namespace QS_Model
