// The viewer model of one live wave configuration: the configuration node
// with its top-level objects and user time unit, the databases it refers to,
// and the design manager that resolves names in them.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "platform/wvd/QSDataObject.h"
#include "platform/wvd/QSDesignManager.h"

namespace QS_Model {

class Configuration {
public:
  int getChildCount() const { return static_cast<int>(children_.size()); }
  // Null outside 0..getChildCount()-1.
  WVDataObject* getChild(int index) const;
  // The user time unit in picoseconds; 0 when none is set.
  long long getUserUnit() const { return userUnit_; }

private:
  friend class WVDAppInterface::WVDWaveConfiguration;
  friend class WVDAppInterface::WVDWaveConfigurationFile;

  std::vector<std::unique_ptr<WVDataObject>> children_;
  long long userUnit_ = 0;
};

class Model {
public:
  Configuration* getConfiguration() { return &configuration_; }
  const Configuration* getConfiguration() const { return &configuration_; }
  // Adds one entry per wave of the configuration, inside groups too: its signal and its name.
  void getObjectSet(std::set<IDesignManager::SelectedObject>& objects) const;
  // Not owned; null when the configuration has none.
  IDesignManager* getDesignManager() const { return designManager_; }
  const DbRefList& getDbRefList() const { return dbRefs_; }

private:
  friend class WVDAppInterface::WVDWaveConfiguration;
  friend class WVDAppInterface::WVDWaveConfigurationFile;

  Configuration configuration_;
  DbRefList dbRefs_;
  IDesignManager* designManager_ = nullptr;
};

}  // namespace QS_Model
