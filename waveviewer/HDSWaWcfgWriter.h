// Writes the wave configuration (.wcfg) of a model: viewer state, database
// reference, one entry per wave with its display properties, and the entries
// of an earlier .wcfg carried over for waves that still exist.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/noncopyable.hpp>

#include "platform/xml/HXMLWriterBase.h"
#include "waveviewer/HDSWaIWcfgObject.h"

class HDSWaIWcfgModel;

class HDSWaWcfgWriter : public HXMLWriterBase, private boost::noncopyable {
public:
  // Writes to the model's .wcfg path; the model is not owned.
  explicit HDSWaWcfgWriter(HDSWaIWcfgModel* model);
  ~HDSWaWcfgWriter() override;

  // Writes the whole document and puts it in place of any earlier file. On an
  // exception the earlier file is left untouched.
  void write(bool noUserUnit, bool useFullPathName);
  bool isFragment() const override { return false; }

  static std::string getRadixName(HDSWaIWcfgObject::RADIX radix);

  // One "obj_property" of an entry: its attributes ("name" first) and its text.
  struct Property {
    Attributes attributes;
    std::string text;
    // The value of the attribute "name"; empty when it has none.
    std::string name() const;
  };
  // One "wvobject" of the configuration: the model object it shows, its attributes
  // and its properties, as write() puts them out.
  struct Entry {
    int index = 0;
    Attributes attributes;
    std::vector<Property> properties;
  };
  // The entries of the configuration `model` gives, in the order write() writes them
  // (those carried over from the earlier file first, then the new ones), handed to
  // `visit` one at a time; nothing is written. What a viewer's own file made from the
  // same model shows, without writing and reading back a configuration.
  static void forEachEntry(HDSWaIWcfgModel& model, bool useFullPathName, const std::function<void(const Entry&)>& visit);

private:
  class Entries;
  void writeHeader_(int minStep, bool noUserUnit, int count);
  void writeEntry_(const Entry& entry);

  HDSWaIWcfgModel* model;
};
