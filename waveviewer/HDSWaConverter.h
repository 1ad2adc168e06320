// Converts one DSP tool .wfv wave data file into the waveform viewer's database
// (.wdb) and wave configuration (.wcfg). The converter owns everything it read and
// built until it is destroyed.
#pragma once

#include <functional>
#include <string>

#include <boost/noncopyable.hpp>

#include "platform/st/HSTVector.h"
#include "waveviewer/HDDspWaveData.h"

class HDSWaAbstractData;
class HDSWaDefaultData;
class HDSWaWcfgModel;

class HDSWaConverter : private boost::noncopyable {
public:
  HDSWaConverter(std::string wfvPath, std::string wdbPath);
  virtual ~HDSWaConverter();

  // 0 on success, -1 on a failure it reports on standard error. Errors of reading the
  // .wfv leave as exceptions, and so does a stop (below). A converter converts once: a
  // second call is refused.
  int convert(bool writeWcfg);

  // How the suite stops a running conversion (the user pressed Stop): `stopRequested`
  // is asked on the converting thread before anything is read, every few thousand
  // samples while the database is written (and, streaming, as the file is read), and
  // once more just before the database is put in place; a check that answers true from
  // another thread, such as [&status] { return status.isStopRequested(); }, is enough.
  // Once it answers true, convert throws HEXUserInterrupt: nothing was replaced, the
  // earlier .wdb and .wcfg are as they were, and no temporary file is left. A request
  // that comes after the database is in place lets the conversion finish, so that the
  // configuration always matches the database beside it.
  void setStopCheck(std::function<bool()> stopRequested) { stopCheck = std::move(stopRequested); }

  // Called with "reading", "writing database", "reading configuration" (an existing
  // .wcfg) and "writing configuration" as each stage begins, for a caller that shows
  // progress or names the file a failure concerns.
  void setProgress(std::function<void(const std::string& stage)> progress) { this->progress = std::move(progress); }

  // What the conversion read and built; valid until the converter is destroyed.
  const HSTVector<HDSWaAbstractData*>& getWaves() const { return waves; }
  HDSWaWcfgModel* getWcfgModel() const { return wcfgModel; }
  bool getHasTimeTags() const { return hasTimeTags; }
  // The text of the exception behind the last failure that convert reported itself;
  // empty when there was none.
  const std::string& getLastError() const { return lastError; }

protected:
  // The steps every way of converting shares, so that each reports a failure in the same words.
  void report_(const std::string& line) const;
  void stage_(const char* name) const;
  // Throws HEXUserInterrupt when the caller asked the conversion to stop.
  void stopIfRequested_() const;
  // False (reported) when the converter has converted before or the .wfv is missing.
  bool begin_();
  // The database step: `write` writes the database over the view of the waves; then
  // the model learns the names of the outputs. `total` is the longest sample count.
  bool writeDatabase_(const std::string& base, const std::string& parent, double& total,
                      const std::function<void(HDSWaDefaultData& view)>& write);
  // The steps after the database: the earlier configuration read, the new one written.
  int writeConfigurationSteps_(bool writeWcfg, double total);
  bool readConfiguration_();
  bool writeConfiguration_();
  // Releases every record, wave and the model, as the destructor does, and takes the
  // converter back to before its first conversion.
  void release_();

  // The fields of the conversion, shared with a converter that reads the file its own way.
  std::string wfvPath;
  std::string wdbPath;
  bool hasTimeTags = false;
  bool useFullPathName = true;
  HSTVector<HDDspWaveData*> waveData;
  HSTVector<HDSWaAbstractData*> waves;
  HDSWaWcfgModel* wcfgModel = nullptr;
  bool started = false;
  std::string lastError;
  std::function<void(const std::string&)> progress;
  std::function<bool()> stopCheck;
};
