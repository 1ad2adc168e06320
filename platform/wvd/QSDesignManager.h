// The viewer model's design manager: the object through which the viewer
// resolves names of simulation objects and reports what the user selected or
// deleted. The suite's base implementation is RSDData::RSDWaveDesignManager.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/wvd/QSDatabase.h"

namespace QS_Model {

class IDesignManager {
public:
  // One selected entry: the simulation object and the name the viewer shows for it.
  struct SelectedObject {
    SimBridge::IObject* object = nullptr;
    std::string name;
    // By name, then by object, so that a selection is walked in name order.
    bool operator<(const SelectedObject& other) const {
      return name != other.name ? name < other.name : std::less<SimBridge::IObject*>()(object, other.object);
    }
  };

  virtual ~IDesignManager() = default;

  // What the viewer may ask of this design manager, one bit per capability.
  virtual unsigned getCapabilities() const = 0;
  virtual std::string getObjectName(const IDatabase* database, const SimBridge::IObject* object) const = 0;
  // For a signal: its last part only when `shortName`, with its range when `withRange`.
  virtual std::string getObjectName(const IDatabase* database, const SimBridge::IObject* object, bool shortName,
                                    bool withRange) const = 0;
  virtual std::string getObjectText(const IDatabase* database, const SimBridge::IObject* object,
                                    bool withRange) const = 0;
  // The object of that name in the referenced databases, the first found; null when none has it.
  virtual SimBridge::IObject* getObject(const DbRefList& refs, const std::string& name) const = 0;
  // The objects of the names that are found, in the order of `names`.
  virtual std::vector<SimBridge::IObject*> getObjects(const DbRefList& refs,
                                                      const std::vector<std::string>& names) const = 0;
  // Every object whose name matches the Tcl glob pattern (*, ?, [chars], \x).
  virtual std::vector<SimBridge::IObject*> getObjectsForTcl(const DbRefList& refs, const std::string& pattern) const = 0;
  // The database a new configuration shows, null when there is none.
  virtual IDatabase* getDataSourceForNewWcfg(const DbRefList& refs) const = 0;
  virtual void handleSelection(const IDatabase* database, const std::set<SelectedObject>& selection) const = 0;
  virtual void handleDeletion(const IDatabase* database, const std::set<SelectedObject>& deleted) = 0;
  // Whether the process the viewer serves is still there.
  virtual bool isHostRunning() const = 0;
};

}  // namespace QS_Model
