// Converting one .wfv the way the wave tools do: the outputs named and checked before
// anything is written, the samples streamed into the database (or read into records),
// and the GTKWave save file opened on the whole time range. wfv2wdb and dspsh's
// convert_wave_data both run this, so that they name, refuse and write the same files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/WaveSummary.h"

class HDSWaConverter;

struct WaveConversionRequest {
  std::string input;
  // Empty: beside the input, named after it. An existing folder, or a name ending in
  // '/': in that folder, named after the input.
  std::string database;
  bool wcfg = true;
  bool gtkw = false;
  bool noStream = false;  // through records of every sample (HDSWaConverter::Reading::Records)
  // The caller's option that writes the database only, named where a misnamed database is refused.
  std::string databaseOnlyOption;
};

class WaveConversion {
public:
  // Names the outputs and refuses the request (UsageError) before anything is written:
  // an empty or misnamed database, an output that is the input or another output
  // (under any name or link), an output that is a device, pipe or socket, a save file
  // that cannot name the database.
  explicit WaveConversion(WaveConversionRequest request);
  ~WaveConversion();
  WaveConversion(const WaveConversion&) = delete;
  WaveConversion& operator=(const WaveConversion&) = delete;

  const WaveConversionRequest& request() const { return request_; }
  const std::string& database() const { return request_.database; }
  const std::string& wcfgPath() const { return wcfg_; }
  const std::string& gtkwPath() const { return gtkw_; }
  // The files a successful run writes, database first.
  std::vector<std::string> outputs() const;

  // Called as each stage begins ("reading", "writing database", ..., "writing save file").
  void setStageListener(std::function<void(const std::string& stage)> listener);
  void setByteProgress(std::function<void(std::uint64_t done, std::uint64_t total)> progress);
  // Asked now and then while the conversion runs (HDSWaConverter::setStopCheck): when it
  // answers true, run() fails with stopped() true and no output replaced.
  void setStopCheck(std::function<bool()> stopRequested);

  // Converts and writes the save file, and puts the outputs in place together once all
  // are written. False on failure, with every output left as it was: failedFile() and
  // failure() say which file and why (the reason's first line, then any place in a file
  // it names).
  bool run();
  const std::string& failedFile() const { return failedFile_; }
  const std::string& failure() const { return failure_; }
  // Whether the failure was a stop asked for through the stop check.
  bool stopped() const { return stopped_; }
  // Whether the conversion itself came to an end (successful or not) rather than
  // stopping at an error of reading.
  bool converted() const { return converted_; }
  // Whether the input was read at all: run() refuses some failures before.
  bool began() const { return began_; }
  // What the converter said on standard error about a successful conversion: notes and warnings.
  const std::string& notes() const { return notes_; }
  // What was converted: valid after a successful run.
  const WaveFileFacts& facts() const { return facts_; }
  // The converter: how it read the file (streamed, its runs, why not), once it ran.
  const HDSWaConverter& converter() const { return *converter_; }

  // The file the named stage works on.
  std::string fileOfStage(const std::string& stage) const;

private:
  bool convert_();
  bool fail_(const std::string& text);
  bool outOfMemory_();
  static std::string doing_(const std::string& stage);
  bool writeSaveFile_();

  WaveConversionRequest request_;
  std::string wcfg_;
  std::string gtkw_;
  std::unique_ptr<HDSWaConverter> converter_;
  std::function<void(const std::string&)> listener_;
  std::string stage_;
  std::string failedFile_;
  std::string failure_;
  std::string notes_;
  WaveFileFacts facts_;
  bool converted_ = false;
  bool stopped_ = false;
  bool began_ = false;
};
