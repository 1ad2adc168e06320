// The in-memory wave configuration that the .wcfg writer turns into a file:
// one object per wave, the database and configuration paths, the top modules,
// and the parsed earlier .wcfg whose user settings are carried over.
#pragma once

#include <string>
#include <vector>

#include "platform/st/HSTVector.h"
#include "platform/xml/HXMLWInterface.h"

class HDSWaAbstractData;
class HDSWaIWcfgObject;
class HDSWaWcfgObject;

class HDSWaIWcfgModel {
public:
  virtual std::string getWcfgPath() const = 0;
  virtual std::string getWdbPath() const = 0;
  virtual std::vector<std::string> getTopModules() const = 0;
  virtual int getObjectCount() const = 0;
  // Points into the model; valid until the object list next changes. No range check.
  virtual HDSWaIWcfgObject* getObject(int index) = 0;
  // The parsed earlier .wcfg at the configuration path; null when none was read.
  virtual HXMLWElementPtr getWcfgDocument() const = 0;
  virtual ~HDSWaIWcfgModel() = default;
  virtual void clear() = 0;
  virtual void setWcfgPath(const std::string& path) = 0;
  virtual void setWdbPath(const std::string& path) = 0;
  virtual void setTopModules(const std::vector<std::string>& names) = 0;
  virtual void setObjectCount(int count) = 0;
  virtual void setObject(int index, const HDSWaWcfgObject& object) = 0;
  virtual void createDefaultObjects(HSTVector<HDSWaAbstractData*> data) = 0;
};
