// The viewer model's view of an open waveform database: its file and the
// simulation objects it declares, found by name.
#pragma once

#include <string>
#include <vector>

namespace SimBridge {
class IObject;
}

namespace QS_Model {

class IDatabase {
public:
  virtual ~IDatabase() = default;

  // The path of the waveform database file.
  virtual std::string getFileName() const = 0;
  // The object of that hierarchical name, a signal before a scope of the same
  // name; null when there is none. Names are compared in the form the database
  // stores them, so "/top/x" and "top/x" find the same signal.
  virtual SimBridge::IObject* findObject(const std::string& name) const = 0;
  // Every scope, then every signal, each in declaration order.
  virtual std::vector<SimBridge::IObject*> getObjects() const = 0;
};

// A configuration's reference to a database it shows waves of.
struct DbRef {
  int id = 1;
  IDatabase* database = nullptr;  // not owned
  std::vector<std::string> topModules;
};
using DbRefList = std::vector<DbRef>;

}  // namespace QS_Model
