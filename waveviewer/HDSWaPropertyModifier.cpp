/*
 * Applies a wave property file to a live wave configuration. The public overloads reset the
 * outcome and turn any standard exception into error "@39-320@" and a return of -1, while
 * setProperty_ does the work in a fixed order. It reads the wave and clock records into
 * PropertyRecords, which frees them on every exit, and marks which clocks are already shown. It
 * then adds the missing clocks and walks the configuration's top-level children with the visitor
 * inside one macro. Last, it sets the user unit.
 */
#include "waveviewer/HDSWaPropertyModifier.h"

#include <map>
#include <set>
#include <stdexcept>

#include "platform/msg/ComMsgMgr.h"
#include "platform/wvd/SimBridgeObject.h"
#include "platform/wvd/WVDWaveConfiguration.h"
#include "waveviewer/HDDspWaveData.h"
#include "waveviewer/HDSWaPropertyModifierVisitor.h"
#include "waveviewer/HDSWaUtils.h"

namespace {

using WVDAppInterface::WVDWaveConfiguration;
using SelectedObjects = std::set<QS_Model::IDesignManager::SelectedObject>;

// The records the property reader allocates, released on every way out.
struct PropertyRecords {
  // Both maps own their records: the destructor deletes every value, and deleting a null entry
  // does nothing.
  std::map<std::string, HDDspWaveProperties*> waves;
  // Keyed by time scale, which markClocksPresent matches against a clock wave's timeScale.
  std::map<double, HDDspClockProperties*> clocks;
  PropertyRecords() = default;
  // Copying is deleted so that two objects never delete the same records.
  PropertyRecords(const PropertyRecords&) = delete;
  PropertyRecords& operator=(const PropertyRecords&) = delete;
  ~PropertyRecords() {
    for (auto& w : waves) delete w.second;
    for (auto& c : clocks) delete c.second;
  }
};

// The macro this call opened is closed on every way out, whatever is thrown;
// one the caller had open stays open.
class MacroBracket {
public:
  // The macro opens on construction. After close() has run, open_ is false, so the destructor's
  // call does nothing and endMacro runs at most once.
  explicit MacroBracket(WVDWaveConfiguration& config) : config_(config) { config_.beginMacro(); }
  ~MacroBracket() { close(); }
  MacroBracket(const MacroBracket&) = delete;
  MacroBracket& operator=(const MacroBracket&) = delete;
  void close() {
    if (!open_) return;
    open_ = false;
    config_.endMacro();
  }

private:
  WVDWaveConfiguration& config_;
  bool open_ = true;
};

// Uses the live object's name, or the entry's stored name when it has no object.
std::string nameOf(const QS_Model::IDesignManager::SelectedObject& entry) {
  return entry.object ? entry.object->getName() : entry.name;
}

// Marks the clock records whose clock wave the configuration already shows; returns how many.
std::size_t markClocksPresent(const SelectedObjects& present, PropertyRecords& records) {
  std::size_t count = 0;
  for (const auto& entry : present) {
    const std::string name = nameOf(entry);
    const auto wave = records.waves.find(name);
    // Only a wave that the records mark as a clock counts, and its timeScale selects the clock
    // record.
    if (wave == records.waves.end() || !wave->second || !wave->second->isClock) continue;
    const auto clock = records.clocks.find(wave->second->timeScale);
    // A clock shown twice still counts once, so that a missing one is not taken as present.
    if (clock == records.clocks.end() || !clock->second || clock->second->name != name || clock->second->flag) continue;
    // The flag marks the clock as present, so addMissingClocks passes over it.
    clock->second->flag = true;
    ++count;
  }
  return count;
}

// Collects the design object of each unflagged clock that the design manager finds by name and
// adds them all in one addWave call. Without a manager the list stays empty.
void addMissingClocks(WVDWaveConfiguration& config, const PropertyRecords& records) {
  const QS_Model::Model& model = *config.getQSModel();
  const QS_Model::IDesignManager* manager = model.getDesignManager();
  std::vector<SimBridge::IObject*> objects;
  for (const auto& clock : records.clocks) {
    if (!clock.second || clock.second->flag || !manager) continue;
    SimBridge::IObject* object = manager->getObject(model.getDbRefList(), clock.second->name);
    if (!object) continue;
    const auto* data = dynamic_cast<SimBridge::IDataObj*>(object);
    // A parameter is never added as a clock wave.
    if (data && data->getKindCode() == SimBridge::KIND_PARAMETER) continue;
    objects.push_back(object);
  }
  config.addWave(objects, -1, 0, false, WVDAppInterface::WVDWaveDisplayOption(nullptr, true), nullptr);
}

}  // namespace

// For callers that do not need the counts: the outcome is filled and then dropped.
int HDSWaPropertyModifier::setProperty(WVDWaveConfiguration* config, std::string propertyFile) {
  Outcome outcome;
  return setProperty(config, std::move(propertyFile), outcome);
}

int HDSWaPropertyModifier::setProperty(WVDWaveConfiguration* config, std::string propertyFile, Outcome& outcome) {
  // Reset first, so that a call failing before the walk ends reports zero counts rather than those
  // of an earlier call.
  outcome = Outcome();
  try {
    // A null configuration takes the same error path and return value as any other standard
    // exception.
    if (!config) throw std::invalid_argument("no wave configuration was given");
    return setProperty_(*config, propertyFile, outcome);
  } catch (const std::exception& e) {
    // Only standard exceptions are caught; anything else reaches the caller.
    ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-320@%s%s", propertyFile,
                             std::string(e.what()));
    return -1;
  }
}

int HDSWaPropertyModifier::setProperty_(WVDWaveConfiguration& config, const std::string& propertyFile,
                                        Outcome& outcome) {
  QS_Model::Model& model = *config.getQSModel();
  const QS_Model::Configuration& node = *model.getConfiguration();
  PropertyRecords records;
  const long long userUnit = HDSWaUtils::getPropertiesFromFile(propertyFile, records.waves, records.clocks);
  SelectedObjects present;
  model.getObjectSet(present);
  // Each record is marked at most once, so fewer marks than records means a clock is missing. For
  // example, 3 clock records with 2 shown gives 2 < 3, and the third is added.
  if (markClocksPresent(present, records) < records.clocks.size()) addMissingClocks(config, records);
  {
    MacroBracket macro(config);
    HDSWaPropertyModifierVisitor visitor(&config, records.waves, records.clocks);
    for (int i = 0; i < node.getChildCount(); ++i) {
      if (QS_Model::WVDataObject* child = node.getChild(i)) child->accept(visitor);
    }
    // Closed explicitly so that the macro ends before the counts are read and before the user unit
    // is set outside it.
    macro.close();
    outcome.waves = visitor.getWaveCount();
    outcome.described = visitor.getDescribedCount();
  }
  // Set only for a positive unit that differs from the configuration's own.
  if (userUnit > 0 && userUnit != node.getUserUnit()) config.setUserUnit(userUnit);
  return 0;
}
