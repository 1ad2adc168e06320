// The design manager of the waveform viewer when it runs for the DSP tool: it
// names the database's objects for the viewer, exports the user's selection to
// an .xws file beside the waveform database for the process on the other side,
// and ends the viewer's process once the process that started it has gone.
#pragma once

#include <atomic>
#include <set>
#include <string>

#include "platform/wvd/RSDWaveDesignManager.h"

namespace boost {
class thread;
}

class HDSWaDesignManager : public RSDData::RSDWaveDesignManager {
public:
  // The process-wide instance, created on the first call and never destroyed.
  // Throws std::runtime_error when it cannot be allocated.
  static HDSWaDesignManager* getInstance();

  // Stops and joins the monitor thread before anything of the object goes.
  ~HDSWaDesignManager() override;
  HDSWaDesignManager(const HDSWaDesignManager&) = delete;
  HDSWaDesignManager& operator=(const HDSWaDesignManager&) = delete;

  unsigned getCapabilities() const override { return 0xFFFF; }
  std::string getObjectName(const QS_Model::IDatabase* database, const SimBridge::IObject* object) const override;
  std::string getObjectName(const QS_Model::IDatabase* database, const SimBridge::IObject* object, bool shortName,
                            bool withRange) const override;
  std::string getObjectText(const QS_Model::IDatabase* database, const SimBridge::IObject* object,
                            bool withRange) const override;
  // Writes the selection's names to the database's path with ".xws" in place of
  // its first ".wdb" (the database's path + ".xws" when it has none). A file
  // that cannot be written gets a line on standard output; the viewer goes on.
  void handleSelection(const QS_Model::IDatabase* database, const std::set<SelectedObject>& selection) const override;
  void handleDeletion(const QS_Model::IDatabase*, const std::set<SelectedObject>&) override {}

  QS_Model::IDatabase* getDatabase() { return database; }
  // Neither destroys nor releases the database held before.
  void setDatabase(QS_Model::IDatabase* db) { database = db; }

  // True exactly when signal 0 can be sent to `pid`.
  bool isRunningProcess(int pid);
  // Watches `pid`; the first call starts the monitor thread, later ones change the id it watches.
  // A thread that cannot be started throws boost::thread_resource_error, and a later call tries again.
  void setPPid(int pid);
  // The monitor thread's body: ends the process with status 0 within about
  // five seconds of the watched process's end.
  void monitorParentProcess();

  // The .xws path for a database path.
  static std::string getSelectionFilePath(const std::string& databasePath);

protected:
  HDSWaDesignManager();

private:
  static std::string exportName_(const SelectedObject& entry);
  static std::string quoted_(const std::string& name);

  QS_Model::IDatabase* database = nullptr;
  std::atomic<int> parentPid{0};
  boost::thread* monitorThread = nullptr;
};
