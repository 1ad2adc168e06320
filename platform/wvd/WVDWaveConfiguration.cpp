/*
 * Keeps one configuration's object tree and a single-step undo. Each change method opens a step,
 * records a Change that holds what is needed to revert it, and closes the step.
 * beginMacro/endMacro move the same depth counter, so changes inside a macro share one step. When
 * the outermost step closes having recorded changes, that step replaces lastStep_, and undo
 * reverts it in reverse order. insert_ and register_ keep objects_, the set used to check that
 * objects passed in belong here.
 */
#include "platform/wvd/WVDWaveConfiguration.h"

#include <algorithm>

#include "platform/msg/HEX.h"
#include "platform/wvd/SimBridgeObject.h"
#include "platform/wvd/WVDWaveDatabase.h"

namespace WVDAppInterface {

// Without task options, added waves get no properties; isDefault is only stored.
WVDWaveDisplayOption::WVDWaveDisplayOption(const WVDTaskOptions* taskOptions, bool isDefault)
    : properties_(taskOptions ? taskOptions->properties : std::vector<std::pair<std::string, std::string>>()),
      isDefault_(isDefault) {}

WVDWaveConfiguration::WVDWaveConfiguration(std::unique_ptr<WVDWaveDatabase> database)
    : database_(std::move(database)) {
  if (!database_) throw HEXAlgException("WVDWaveConfiguration: no database");
  // Starting with the configuration's own manager, and falling back to it in setDesignManager,
  // keeps the model's design manager from being null.
  model_.designManager_ = &ownManager_;
  // A single reference with id 1: readTopModules_ overwrites element 0 and the saver writes id
  // "1", both relying on this entry.
  model_.dbRefs_.push_back(QS_Model::DbRef{1, database_.get(), database_->getTopScopeNames()});
}

// The objects go before the database their waves point into.
WVDWaveConfiguration::~WVDWaveConfiguration() { model_.configuration_.children_.clear(); }

void WVDWaveConfiguration::setDesignManager(QS_Model::IDesignManager* manager) {
  model_.designManager_ = manager ? manager : &ownManager_;
}

void WVDWaveConfiguration::beginMacro() { openStep_(); }

void WVDWaveConfiguration::endMacro() { closeStep_(); }

void WVDWaveConfiguration::openStep_() {
  // Only the outermost open clears pending changes; a nested open only deepens, so a setUserUnit
  // inside a macro adds to the macro's step.
  if (macroDepth_++ == 0) currentStep_.clear();
}

// A step that changed nothing leaves the last one to be taken back.
void WVDWaveConfiguration::closeStep_() {
  if (macroDepth_ == 0) return;
  // Example: beginMacro takes the depth to 1, setUserUnit opens to 2 and closes to 1, and endMacro
  // closes to 0 and moves the recorded change into lastStep_.
  if (--macroDepth_ == 0 && !currentStep_.empty()) {
    lastStep_ = std::move(currentStep_);
    currentStep_.clear();
  }
}

bool WVDWaveConfiguration::undo() {
  if (!canUndo()) return false;
  // Reverse order matters when one property changed twice in a step: original to red to blue
  // reverts blue to red, then red to the original.
  for (auto it = lastStep_.rbegin(); it != lastStep_.rend(); ++it) revert_(*it);
  lastStep_.clear();
  return true;
}

void WVDWaveConfiguration::revert_(const Change& change) {
  switch (change.kind) {
    case Change::Kind::Property: change.object->restoreProperty_(change.name, change.oldValue); break;
    case Change::Kind::UserUnit: model_.configuration_.userUnit_ = change.oldUnit; break;
    case Change::Kind::Added: removeTopLevel_(change.object); break;
  }
}

void WVDWaveConfiguration::setUserUnit(long long unit) {
  // Setting the unit it already has records nothing, so it does not replace the last undo step.
  if (unit == getUserUnit()) return;
  openStep_();
  Change change{Change::Kind::UserUnit};
  change.oldUnit = getUserUnit();
  currentStep_.push_back(change);
  model_.configuration_.userUnit_ = unit;
  closeStep_();
}

void WVDWaveConfiguration::addWave(const std::vector<SimBridge::IObject*>& objects, int position, int, bool,
                                   const WVDWaveDisplayOption& option, HDGUIStatus*) {
  std::vector<SimBridge::IDataObj*> signals;
  for (SimBridge::IObject* object : objects) {
    if (!object) continue;
    if (auto* signal = dynamic_cast<SimBridge::IDataObj*>(object)) {
      signals.push_back(signal);
      continue;
    }
    // For a scope, only its direct children that are signals are taken; nested scopes are not
    // entered.
    for (SimBridge::IObject* child : object->getChildren())
      if (auto* signal = dynamic_cast<SimBridge::IDataObj*>(child)) signals.push_back(signal);
  }
  const int count = model_.configuration_.getChildCount();
  // A position that is negative or past the end appends: with 3 top-level objects, position 7
  // becomes row 3.
  int row = position < 0 || position > count ? count : position;
  openStep_();
  for (SimBridge::IDataObj* signal : signals) {
    auto wave = QS_Model::WVBridgeData::createFor(signal->getName(), signal);
    // These properties are set before insertion and recorded in no Change; undoing the addition
    // removes the wave together with them.
    for (const auto& p : option.getProperties()) wave->setProperty_(p.first, p.second);
    Change change{Change::Kind::Added};
    // row++ keeps the signals in order: adding x and y at row 1 puts x at 1 and y at 2.
    change.object = insert_(nullptr, row++, std::move(wave));
    currentStep_.push_back(change);
  }
  closeStep_();
}

void WVDWaveConfiguration::setProperties(const std::vector<QS_Model::WVDataObject*>& objects,
                                         const PropertyList& properties) {
  // Every object is checked before anything changes, so a throw leaves both the tree and the undo
  // state untouched.
  for (const QS_Model::WVDataObject* object : objects) {
    if (!objects_.count(object)) {
      throw HEXAlgException("setProperties: the object '" + (object ? object->getName() : std::string("(null)")) +
                            "' is not part of this wave configuration");
    }
  }
  openStep_();
  for (QS_Model::WVDataObject* object : objects) {
    for (const auto& p : properties) {
      std::optional<std::string> old = object->setProperty_(p.first, p.second);
      // A property that already held this value records nothing; a new property records an empty
      // oldValue, so reverting it removes the property.
      if (old && *old == p.second) continue;
      Change change{Change::Kind::Property};
      change.object = object;
      change.name = p.first;
      change.oldValue = std::move(old);
      currentStep_.push_back(std::move(change));
    }
  }
  closeStep_();
}

QS_Model::WVDataObject* WVDWaveConfiguration::insert_(QS_Model::WVDataObject* parent, int position,
                                                      std::unique_ptr<QS_Model::WVDataObject> object) {
  QS_Model::WVDataObject* raw = object.get();
  // Registered before ownership moves, together with everything it already holds.
  register_(*raw);
  if (parent) {
    parent->addChild_(std::move(object));
    return raw;
  }
  auto& children = model_.configuration_.children_;
  // Same rule as addWave: a negative or too large position appends at the end.
  const auto at = position < 0 || static_cast<std::size_t>(position) > children.size()
                      ? children.end()
                      : children.begin() + position;
  children.insert(at, std::move(object));
  return raw;
}

void WVDWaveConfiguration::register_(const QS_Model::WVDataObject& object) {
  objects_.insert(&object);
  for (int i = 0; i < object.getChildCount(); ++i) register_(*object.getChild(i));
}

void WVDWaveConfiguration::removeTopLevel_(QS_Model::WVDataObject* object) {
  auto& children = model_.configuration_.children_;
  const auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == object; });
  // An object that is not at the top level is left in place.
  if (it == children.end()) return;
  objects_.erase(object);
  children.erase(it);
}

}  // namespace WVDAppInterface
