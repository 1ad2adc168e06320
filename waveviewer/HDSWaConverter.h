// Converts one DSP tool .wfv wave data file into the waveform viewer's database
// (.wdb) and wave configuration (.wcfg): the single entry point of the wave
// conversion, for the suite and for the wave tools alike. The converter owns
// everything it read and built until it is destroyed.
//
// It streams by default: the file is mapped and its samples go from the file straight
// into the database, while the waves and the configuration model hold only the
// signals' descriptions (so getWaves() gives waves without samples). Memory grows
// with the signals, not with the samples. A caller that wants every sample in memory
// asks for the records (setReading(Reading::Records)); the file is then read into a
// record per signal that holds every sample the file has (a clock's synthesised samples
// are made as they are written, not held). Both ways write the same files byte for
// byte, with the same messages and results. A file that cannot be mapped is read
// into records whatever was asked, and getRecordReason() says why.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/noncopyable.hpp>

#include "platform/st/HSTVector.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/xml/HXMLWInterface.h"
#include "waveviewer/HDDspWaveData.h"
#include "waveviewer/HDSWaWfvStream.h"

class HDSWaAbstractData;
class HDSWaDefaultData;
class HDSWaWcfgModel;

class HDSWaConverter : private boost::noncopyable {
public:
  enum class Reading {
    Stream,   // the samples go from the file into the database (the default)
    Records,  // every sample is read into records first and kept with the waves
  };

  HDSWaConverter(std::string wfvPath, std::string wdbPath);
  virtual ~HDSWaConverter();

  // 0 on success, -1 on a failure it reports on standard error. Errors of reading the
  // .wfv leave as exceptions, and so does a stop (below). A converter converts once: a
  // second call is refused. A conversion that fails replaces no file: an earlier .wcfg
  // is read and checked before anything is written, and the .wdb and the .wcfg are put
  // in place together, only once both are complete.
  int convert(bool writeWcfg);

  // How the suite stops a running conversion (the user pressed Stop): `stopRequested`
  // is asked on the converting thread before anything is read, every few thousand
  // samples while the database is written (and, streaming, as the file is read), and
  // once more just before the outputs are put in place; a check that answers true from
  // another thread, such as [&status] { return status.isStopRequested(); }, is enough.
  // Once it answers true, convert throws HEXUserInterrupt: nothing was replaced, the
  // earlier .wdb and .wcfg are as they were, and no temporary file is left.
  void setStopCheck(std::function<bool()> stopRequested) { stopCheck = std::move(stopRequested); }

  void setReading(Reading reading) { this->reading = reading; }
  Reading getReading() const { return reading; }
  // Tighter bounds on a streamed file whose times go back (HDSWaWfvStream::setSortLimits),
  // for a caller with less memory to spare.
  void setSortLimits(std::size_t maxRuns, std::size_t pieceSamples) {
    sortLimits = {maxRuns, pieceSamples};
  }

  // A streamed file is read on a helper thread while this one writes the database
  // (HDSWaWfvStream::setReadAhead), in blocks of these bounds; none: on this thread
  // alone. Either way the same files, messages and results; the progress, the stop
  // check and every exception still come on the converting thread.
  void setReadAhead(std::optional<HDSWaWfvStream::ReadAhead> readAhead) { this->readAhead = readAhead; }

  // Called with "reading configuration" (an existing .wcfg), "reading", "merging" (a
  // streamed file whose times go back), "writing database" and "writing
  // configuration" as each stage begins, for a caller that shows progress or names
  // the file a failure concerns. A streamed database is written during "reading"
  // and "merging" and completed in "writing database".
  void setProgress(std::function<void(const std::string& stage)> progress) { this->progress = std::move(progress); }
  // Called now and then with the bytes of the .wfv read so far in the current stage
  // (when it streams).
  void setByteProgress(std::function<void(std::uint64_t done, std::uint64_t total)> progress) {
    byteProgress = std::move(progress);
  }

  // What the conversion read and built; valid until the converter is destroyed. When
  // it streamed, the waves hold no samples.
  const HSTVector<HDSWaAbstractData*>& getWaves() const { return waves; }
  HDSWaWcfgModel* getWcfgModel() const { return wcfgModel; }
  bool getHasTimeTags() const { return hasTimeTags; }
  // The text of the exception behind the last failure that convert reported itself;
  // empty when there was none.
  const std::string& getLastError() const { return lastError; }

  // How the last conversion read the file: streamed (in one pass, or merging
  // `getRunCount()` runs of ascending times afterwards, or, when its times go back too
  // often for that, sorting it in getPieceCount() pieces), or into records, and why.
  bool isStreamed() const { return streamed; }
  std::size_t getPieceCount() const { return stream ? stream->getPieceCount() : 0; }
  // Whether the conversion came to reading the .wfv at all.
  bool hasStartedReading() const { return started; }
  std::size_t getRunCount() const { return stream ? stream->getRunCount() : 0; }
  const std::string& getRecordReason() const { return recordReason; }
  // Per wave, its sample count and first and last event keys, as its records would hold them.
  std::vector<HDSWaWfvStream::SignalStats> getSampleStats() const;

private:
  class DatabaseSink;

  void report_(const std::string& line) const;
  void stage_(const char* name) const;
  // Throws HEXUserInterrupt when the caller asked the conversion to stop.
  void stopIfRequested_() const;
  // False (reported) when the converter has converted before or the .wfv is missing.
  bool begin_();
  int convertRecords_(bool writeWcfg, const std::string& base, const std::string& parent);
  int convertStreamed_(bool writeWcfg, const std::string& base, const std::string& parent);
  // The database step: `write` writes the database over the view of the waves; then
  // the model learns the names of the outputs. `total` is the longest sample count.
  bool writeDatabase_(const std::string& base, const std::string& parent, double& total,
                      const std::function<void(HDSWaDefaultData& view)>& write);
  // The earlier configuration at `path` read, before the .wfv.
  bool readConfiguration_(const std::string& path);
  // The steps after the database: the new configuration written.
  int writeConfigurationSteps_(bool writeWcfg, double total);
  bool writeConfiguration_();
  // The files written put in place.
  bool publish_(HUTAtomicFile::Hold& outputs, const std::string& wcfgPath);
  // Releases every record, wave and the model, as the destructor does, and takes the
  // converter back to before its first conversion.
  void release_();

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
  std::function<void(std::uint64_t, std::uint64_t)> byteProgress;
  std::function<bool()> stopCheck;
  Reading reading = Reading::Stream;
  std::pair<std::size_t, std::size_t> sortLimits{HDSWaWfvStream::kMaxRuns, HDSWaWfvStream::kPieceSamples};
  std::optional<HDSWaWfvStream::ReadAhead> readAhead = HDSWaWfvStream::ReadAhead{};
  std::unique_ptr<HDSWaWfvStream> stream;
  bool streamed = false;
  std::string recordReason;
  HXMLWElementPtr earlierWcfg;
};
