// An open waveform database as the viewer holds it: the scopes and signals a
// .wdb declares, with their hierarchical names, kinds and widths. Only the
// declarations are read; the value changes stay in the file.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/wvd/QSDatabase.h"

namespace SimBridge {
class IDataObj;
}

namespace WVDAppInterface {

struct WVDWdbHeader;

class WVDWaveDatabase : public QS_Model::IDatabase {
public:
  // The objects that `header` declares, for the database file `fileName`.
  WVDWaveDatabase(std::string fileName, const WVDWdbHeader& header);
  ~WVDWaveDatabase() override;
  WVDWaveDatabase(const WVDWaveDatabase&) = delete;
  WVDWaveDatabase& operator=(const WVDWaveDatabase&) = delete;

  // Reads the declarations of the database file `path`; throws HEXUserException
  // naming the file when it cannot be read.
  static std::unique_ptr<WVDWaveDatabase> open(const std::string& path);

  std::string getFileName() const override { return fileName_; }
  SimBridge::IObject* findObject(const std::string& name) const override;
  std::vector<SimBridge::IObject*> getObjects() const override;

  // The names of the top-level scopes, in declaration order.
  std::vector<std::string> getTopScopeNames() const;
  // A database file keeps only a changed form of some names (a blank becomes
  // "_"); a configuration file keeps the design's own. The signal takes `name`
  // when it has that stored form; false, and nothing changes, otherwise.
  bool learnName(SimBridge::IDataObj* signal, const std::string& name);

  // The form the database stores a hierarchical name in: the non-empty scope
  // parts and the last part, each as the database writer writes names, joined by "/".
  static std::string storedForm(const std::string& name);

private:
  class Scope;
  class Signal;

  std::string fileName_;
  std::vector<std::unique_ptr<SimBridge::IObject>> objects_;
  std::vector<std::string> topScopes_;
  std::unordered_map<std::string, SimBridge::IObject*> byStoredName_;
};

}  // namespace WVDAppInterface
