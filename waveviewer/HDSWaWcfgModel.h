// The wave configuration built for one conversion: an object per wave in wave
// order, the top modules the waves live in, and an existing .wcfg at the target
// path read in so that the writer can keep the user's settings.
#pragma once

#include <string>
#include <vector>

#include <boost/noncopyable.hpp>

#include "waveviewer/HDSWaIWcfgModel.h"
#include "waveviewer/HDSWaWcfgObject.h"

class HDSWaWcfgModel : public HDSWaIWcfgModel, private boost::noncopyable {
public:
  // The waves are not owned; they must outlive the model's use.
  explicit HDSWaWcfgModel(HSTVector<HDSWaAbstractData*> data);
  ~HDSWaWcfgModel() override;

  std::string getWcfgPath() const override { return wcfgPath; }
  std::string getWdbPath() const override { return wdbPath; }
  std::vector<std::string> getTopModules() const override { return topModules; }
  int getObjectCount() const override { return static_cast<int>(objects.size()); }
  HDSWaIWcfgObject* getObject(int index) override { return &objects[static_cast<std::size_t>(index)]; }
  HXMLWElementPtr getWcfgDocument() const override { return wcfgDocument; }

  void clear() override;
  // Stores the path; a regular file already there is parsed. One that cannot be read
  // throws HEXUserException "@39-221@%s" with the line and the parser's message.
  void setWcfgPath(const std::string& path) override;
  // Stores the path without reading a file there: for a conversion that writes no
  // configuration, or one that read it before (`document`, null when there was none).
  void assignWcfgPath(const std::string& path, HXMLWElementPtr document = nullptr) {
    wcfgPath = path;
    if (document) wcfgDocument = std::move(document);
  }
  // The configuration at `path` parsed, as setWcfgPath reads it: null when no regular
  // file is there; throws as setWcfgPath does when it cannot be read.
  static HXMLWElementPtr readWcfgDocument(const std::string& path);
  void setWdbPath(const std::string& path) override { wdbPath = path; }
  void setTopModules(const std::vector<std::string>& names) override { topModules = names; }
  void setObjectCount(int count) override;
  void setObject(int index, const HDSWaWcfgObject& object) override;
  void createDefaultObjects(HSTVector<HDSWaAbstractData*> data) override;

private:
  HSTVector<HDSWaAbstractData*> data;
  std::string wdbPath;
  std::string wcfgPath;
  std::vector<HDSWaWcfgObject> objects;
  std::vector<std::string> topModules;
  HXMLWElementPtr wcfgDocument;
};
