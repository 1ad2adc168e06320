/*
 * A tree of named data objects, each holding an ordered list of name/value properties and owned
 * children that point back to their parent. setProperty_ and restoreProperty_ form an undo pair,
 * createFor picks the node type for a signal, and accept dispatches each concrete type to its own
 * visitor method.
 */
#include "platform/wvd/QSDataObject.h"

#include <algorithm>

#include "platform/wvd/SimBridgeObject.h"
#include "platform/xml/HXMLWInterface.h"

namespace QS_Model {

WVDataObject::~WVDataObject() = default;

// This is a linear search that returns the first match, and the pointer stays valid only until
// properties_ next changes.
const std::string* WVDataObject::getProperty(const std::string& name) const {
  for (const WVProperty& p : properties_)
    if (p.name == name) return &p.value;
  return nullptr;
}

WVDataObject* WVDataObject::getChild(int index) const {
  if (index < 0 || index >= getChildCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

// An existing value is moved out, replaced and returned. A new name is appended, and nullopt is
// returned. Passing that result to restoreProperty_ undoes the set.
std::optional<std::string> WVDataObject::setProperty_(const std::string& name, const std::string& value) {
  for (WVProperty& p : properties_) {
    if (p.name == name) {
      std::optional<std::string> old = std::move(p.value);
      p.value = value;
      return old;
    }
  }
  properties_.push_back(WVProperty{name, value, {}});
  return std::nullopt;
}

void WVDataObject::restoreProperty_(const std::string& name, const std::optional<std::string>& old) {
  const auto it = std::find_if(properties_.begin(), properties_.end(), [&](const WVProperty& p) { return p.name == name; });
  // A name that is not present is left alone.
  if (it == properties_.end()) return;
  if (old) {
    it->value = *old;
  } else {
    properties_.erase(it);
  }
}

void WVDataObject::addChild_(std::unique_ptr<WVDataObject> child) {
  // The parent link is set before ownership moves into children_.
  child->parent_ = this;
  children_.push_back(std::move(child));
}

// `signal` must not be null. A real or event kind always becomes WVOtherScalar, whatever its
// width. Otherwise a bit width of 8 gives WVArray, and a width of 1 gives WVLogic.
std::unique_ptr<WVBridgeData> WVBridgeData::createFor(std::string name, SimBridge::IDataObj* signal) {
  const int kind = signal->getKindCode();
  if (kind == SimBridge::KIND_REAL || kind == SimBridge::KIND_EVENT) {
    return std::make_unique<WVOtherScalar>(std::move(name), signal);
  }
  if (signal->getBitWidth() > 1) return std::make_unique<WVArray>(std::move(name), signal);
  return std::make_unique<WVLogic>(std::move(name), signal);
}

// Each concrete type calls the visitor method for its own type.
void WVNull::accept(WVDataObjectVisitor& visitor) { visitor.visitWVNull(*this); }
void WVDivider::accept(WVDataObjectVisitor& visitor) { visitor.visitWVDivider(*this); }
void WVCompound::accept(WVDataObjectVisitor& visitor) { visitor.visitWVCompound(*this); }
void WVVBus::accept(WVDataObjectVisitor& visitor) { visitor.visitWVVBus(*this); }
void WVGroup::accept(WVDataObjectVisitor& visitor) { visitor.visitWVGroup(*this); }
void WVArray::accept(WVDataObjectVisitor& visitor) { visitor.visitWVArray(*this); }
void WVScalar::accept(WVDataObjectVisitor& visitor) { visitor.visitWVScalar(*this); }
void WVLogic::accept(WVDataObjectVisitor& visitor) { visitor.visitWVLogic(*this); }
void WVOtherScalar::accept(WVDataObjectVisitor& visitor) { visitor.visitWVOtherScalar(*this); }

}  // namespace QS_Model
