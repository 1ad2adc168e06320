/*
 * Resolves names against the referenced databases in list order, skipping references with no
 * database, so the first database that knows a name wins. Names and texts come straight from the
 * object, and the formatting flags are ignored.
 */
#include "platform/wvd/RSDWaveDesignManager.h"

#include <fnmatch.h>

#include "platform/wvd/SimBridgeObject.h"

namespace RSDData {

RSDWaveDesignManager::RSDWaveDesignManager() = default;

RSDWaveDesignManager::~RSDWaveDesignManager() = default;

std::string RSDWaveDesignManager::getObjectName(const QS_Model::IDatabase*, const SimBridge::IObject* object) const {
  return object ? object->getName() : std::string();
}

// The short-name and range flags have no effect here: the result is always the full name, as the
// two-argument overload gives it.
std::string RSDWaveDesignManager::getObjectName(const QS_Model::IDatabase* database, const SimBridge::IObject* object,
                                                bool, bool) const {
  return getObjectName(database, object);
}

std::string RSDWaveDesignManager::getObjectText(const QS_Model::IDatabase*, const SimBridge::IObject* object,
                                                bool) const {
  return object ? object->getText() : std::string();
}

// For refs [A, B] where both declare "/top/x", A's object is returned; an empty list, or one whose
// databases are all null, gives null.
SimBridge::IObject* RSDWaveDesignManager::getObject(const QS_Model::DbRefList& refs, const std::string& name) const {
  for (const QS_Model::DbRef& ref : refs) {
    if (!ref.database) continue;
    if (SimBridge::IObject* found = ref.database->findObject(name)) return found;
  }
  return nullptr;
}

std::vector<SimBridge::IObject*> RSDWaveDesignManager::getObjects(const QS_Model::DbRefList& refs,
                                                                  const std::vector<std::string>& names) const {
  std::vector<SimBridge::IObject*> out;
  // Names that no database finds are dropped, so the result can be shorter than `names` and its
  // positions do not line up with them.
  for (const std::string& name : names)
    if (SimBridge::IObject* found = getObject(refs, name)) out.push_back(found);
  return out;
}

std::vector<SimBridge::IObject*> RSDWaveDesignManager::getObjectsForTcl(const QS_Model::DbRefList& refs,
                                                                        const std::string& pattern) const {
  std::vector<SimBridge::IObject*> out;
  for (const QS_Model::DbRef& ref : refs) {
    if (!ref.database) continue;
    for (SimBridge::IObject* object : ref.database->getObjects())
      if (::fnmatch(pattern.c_str(), object->getName().c_str(), 0) == 0) out.push_back(object);
  }
  return out;
}

QS_Model::IDatabase* RSDWaveDesignManager::getDataSourceForNewWcfg(const QS_Model::DbRefList& refs) const {
  // The first reference that has a database, whatever its id.
  for (const QS_Model::DbRef& ref : refs)
    if (ref.database) return ref.database;
  return nullptr;
}

}  // namespace RSDData
