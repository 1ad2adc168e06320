// Writes the wave configuration (.wcfg) of a model: viewer state, database
// reference, one entry per wave with its display properties, and the entries
// of an earlier .wcfg carried over for waves that still exist.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/noncopyable.hpp>

#include "platform/xml/HXMLWriterBase.h"
#include "waveviewer/HDSWaIWcfgObject.h"

class HDSWaIWcfgModel;
class HDSWaWcfgObject;
class HXMLWElement;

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

private:
  struct State;
  void prepare_(State& state);
  void writeHeader_(const State& state, bool noUserUnit, int count);
  void carryOver_(State& state);
  void carryOverObject_(const HXMLWElement& old, const HDSWaWcfgObject& o, const State& state);
  std::string carriedText_(const HXMLWElement& property, const std::string& name, const HDSWaWcfgObject& o) const;
  void writeNewObject_(const HDSWaWcfgObject& o, const State& state, bool useFullPathName);
  void writeDisplayProperties_(const HDSWaWcfgObject& o, const State& state);
  void writeColours_(const HDSWaWcfgObject& o, const State& state);
  void property_(const std::string& name, const std::string& value);

  HDSWaIWcfgModel* model;
};
