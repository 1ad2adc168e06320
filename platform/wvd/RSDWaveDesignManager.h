// The suite's base design manager for waveform databases: it resolves names
// of simulation objects in the databases a configuration refers to. A viewer
// that runs for another program derives its own design manager from it.
#pragma once

#include "platform/wvd/QSDesignManager.h"

namespace RSDData {

class RSDWaveDesignManager : public QS_Model::IDesignManager {
public:
  RSDWaveDesignManager();
  ~RSDWaveDesignManager() override;

  unsigned getCapabilities() const override { return 0; }
  // An object's own name; the flags and the database are for derived managers.
  std::string getObjectName(const QS_Model::IDatabase* database, const SimBridge::IObject* object) const override;
  std::string getObjectName(const QS_Model::IDatabase* database, const SimBridge::IObject* object, bool shortName,
                            bool withRange) const override;
  std::string getObjectText(const QS_Model::IDatabase* database, const SimBridge::IObject* object,
                            bool withRange) const override;
  SimBridge::IObject* getObject(const QS_Model::DbRefList& refs, const std::string& name) const override;
  std::vector<SimBridge::IObject*> getObjects(const QS_Model::DbRefList& refs,
                                              const std::vector<std::string>& names) const override;
  std::vector<SimBridge::IObject*> getObjectsForTcl(const QS_Model::DbRefList& refs,
                                                    const std::string& pattern) const override;
  QS_Model::IDatabase* getDataSourceForNewWcfg(const QS_Model::DbRefList& refs) const override;
  // The base manager has nobody to tell about a selection or a deletion.
  void handleSelection(const QS_Model::IDatabase*, const std::set<SelectedObject>&) const override {}
  void handleDeletion(const QS_Model::IDatabase*, const std::set<SelectedObject>&) override {}
  // The viewer serves this process itself.
  bool isHostRunning() const override { return true; }
};

}  // namespace RSDData
