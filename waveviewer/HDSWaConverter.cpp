#include "waveviewer/HDSWaConverter.h"

#include <cstring>
#include <exception>
#include <iostream>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "waveviewer/HDSWaDataGenerator.h"
#include "waveviewer/HDSWaDefaultData.h"
#include "waveviewer/HDSWaSampleCursor.h"
#include "waveviewer/HDSWaUtils.h"
#include "waveviewer/HDSWaWcfgModel.h"
#include "waveviewer/HDSWaWcfgWriter.h"
#include "waveviewer/HDSWaWdbWriter.h"

// The database, fed sample by sample. The records are read whole before the database
// is opened, so a reading error always wins over a database error; here the database
// is written while the file is read, so a database error is kept (and nothing more
// written) until reading is done, and raised only then.
class HDSWaConverter::DatabaseSink : public HDSWaWfvStream::Sink {
public:
  DatabaseSink(const std::string& wdbPath, const HSTVector<HDSWaAbstractData*>& waves, bool hasTimeTags,
               const std::function<bool()>& stopCheck)
      : view_(waves), writer_(nullptr), hasTimeTags_(hasTimeTags) {
    unsigned int first = 0;
    for (const HDSWaAbstractData* wave : waves) {
      firstIndex_.push_back(first);
      width_.push_back(wave->getWidth());
      if (wave->getWidth() > 0) first += static_cast<unsigned int>(wave->getWidth());
    }
    guard_([&] {
      writer_ = std::make_unique<HDSWaWdbWriter>(wdbPath, &view_);
      writer_->setStopCheck(stopCheck);
    });
    start_();
  }

  void sample(double key, std::uint32_t signal, const HDSWaWfvStream::Value& value) override {
    // A wave without bits is no net or bus of the database.
    const int width = width_[signal];
    if (!stream_ || width <= 0) return;
    guard_([&] {
      const auto w = static_cast<std::size_t>(width);
      value.lowDigits(stream_->digits(key, firstIndex_[signal], width, value.given(w), value.extension()), w);
      stream_->put();
    });
  }
  void block(const HDSWaWfvStream::Handed* samples, std::size_t count, const char* digits) override {
    if (!stream_) return;
    guard_([&] {
      for (std::size_t i = 0; i < count && stream_; ++i) {
        const HDSWaWfvStream::Handed& s = samples[i];
        const long wave = wave_[s.signal];
        if (wave >= 0 && s.text) {
          char* to = stream_->fill(wave, s.key, s.given, s.extension);
          if (s.plain) {
            WVDAppInterface::copyDigits(to, s.textAt(digits), s.given);
          } else if (!HDSWaWfvRules::textDigits(s.textAt(digits), s.given, to)) {
            std::memset(to, 'x', s.given);
          }
        } else if (wave >= 0) {
          stream_->value(wave, s.key, digits + s.at, s.given, s.extension);
        } else if (s.text) {
          HDSWaWfvStream::Sink::block(&s, 1, digits);  // through sample(), as a text value
        } else if (width_[s.signal] > 0) {
          std::memcpy(stream_->digits(s.key, firstIndex_[s.signal], width_[s.signal], s.given, s.extension),
                      digits + s.at, s.given);
          stream_->put();
        }
      }
    });
  }
  // What was written is void: the samples come again from the first.
  void restart() {
    stream_.reset();
    start_();
  }
  // Completes the database, or raises the first error met on the way.
  void finish() {
    if (error_) std::rethrow_exception(error_);
    stream_->finish();
  }

private:
  void start_() {
    if (!writer_) return;
    guard_([&] {
      stream_ = writer_->startStream(hasTimeTags_);
      wave_.clear();
      for (std::size_t i = 0; i < width_.size(); ++i) wave_.push_back(stream_->wave(firstIndex_[i], width_[i]));
    });
  }
  template <typename F>
  void guard_(F&& step) {
    if (error_) return;
    try {
      step();
    } catch (const HEXUserInterrupt&) {
      throw;  // a stop ends the reading too
    } catch (const std::exception&) {
      error_ = std::current_exception();
      stream_.reset();
    }
  }

  HDSWaDefaultData view_;
  std::unique_ptr<HDSWaWdbWriter> writer_;
  std::unique_ptr<HDSWaWdbWriter::Stream> stream_;
  bool hasTimeTags_;
  std::vector<unsigned int> firstIndex_;
  std::vector<int> width_;
  std::vector<long> wave_;  // HDSWaWdbWriter::Stream::wave of each
  std::exception_ptr error_;
};

HDSWaConverter::HDSWaConverter(std::string wfvPath, std::string wdbPath)
    : wfvPath(std::move(wfvPath)), wdbPath(std::move(wdbPath)) {}

HDSWaConverter::~HDSWaConverter() { release_(); }

void HDSWaConverter::release_() {
  // Records that a failed read left without a wave still hold their sample pairs.
  for (std::size_t i = waves.size(); i < waveData.size(); ++i) deleteSamples(*waveData[i]);
  for (HDDspWaveData* record : waveData) delete record;
  for (HDSWaAbstractData* wave : waves) delete wave;
  delete wcfgModel;
  wcfgModel = nullptr;
  waveData.clear();
  waves.clear();
  hasTimeTags = false;
  useFullPathName = true;
  started = false;
}

void HDSWaConverter::report_(const std::string& line) const { std::cerr << line << std::endl; }

void HDSWaConverter::stage_(const char* name) const {
  if (progress) progress(name);
}

void HDSWaConverter::stopIfRequested_() const {
  if (stopCheck && stopCheck()) {
    throw HEXUserInterrupt("The conversion of '" + wfvPath +
                           "' was stopped at the user's request; no file was replaced.");
  }
}

bool HDSWaConverter::begin_() {
  if (started) {
    // Converting again would wrap every record a second time and duplicate the waves.
    report_("This converter has already converted '" + wfvPath +
            "'. Please use a new converter to convert the file again.");
    return false;
  }
  HUTFile wfv(wfvPath);
  if (!wfv.exists() || !wfv.isFile()) {
    report_("Could not find wave data .wfv file. Please check your .wfv file to make sure it is valid.");
    return false;
  }
  return true;
}

// In order: the earlier configuration read and checked; the .wfv read; the database
// and the configuration written to temporary files; both put in place. A failure at
// any step leaves every file as it was.
int HDSWaConverter::convert(bool writeWcfg) {
  if (!begin_()) return -1;
  stopIfRequested_();
  std::string base, parent;
  HUTFile(wfvPath).getBaseName(base);
  HUTFile(wdbPath).getParent(parent);
  const std::string wcfgPath = parent + "/" + base + ".wcfg";
  HUTAtomicFile::Hold outputs({wdbPath, writeWcfg ? wcfgPath : std::string()});
  if (writeWcfg && !readConfiguration_(wcfgPath)) return -1;
  streamed = false;
  recordReason.clear();
  stream.reset();
  int result = -1;
  if (reading == Reading::Records) {
    result = convertRecords_(writeWcfg, base, parent);
  } else {
    stream = std::make_unique<HDSWaWfvStream>(wfvPath);
    if (stream->open()) {
      result = convertStreamed_(writeWcfg, base, parent);
    } else {
      recordReason = "it cannot be mapped into memory (" + stream->reason() + ")";
      stream.reset();
      result = convertRecords_(writeWcfg, base, parent);
    }
  }
  if (result != 0) return -1;
  stopIfRequested_();
  return publish_(outputs, wcfgPath) ? 0 : -1;
}

bool HDSWaConverter::publish_(HUTAtomicFile::Hold& outputs, const std::string& wcfgPath) {
  if (outputs.publish()) return true;
  lastError = outputs.error();
  const bool wcfg = outputs.failedTarget() == wcfgPath;
  report_(std::string("Error when trying to write out the ") + (wcfg ? "wcfg" : "wdb") +
          " file. Please make sure you have permission to write to the wavedata directory.");
  return false;
}

int HDSWaConverter::convertRecords_(bool writeWcfg, const std::string& base, const std::string& parent) {
  started = true;
  stage_("reading");
  // A clock's samples come from its description alone: they are made as they are
  // written rather than held, however many the description claims.
  HDSWaUtils::getDataFromFile(wfvPath, waveData, hasTimeTags, useFullPathName, HDSWaUtils::ClockSamples::Later);
  stopIfRequested_();
  // The waves take the records' samples over: a second copy of the keys would only
  // double the memory of the largest structure of the conversion.
  waves.reserve(waveData.size());
  for (HDDspWaveData* record : waveData) {
    HDSWaDataGenerator* wave = HDSWaDataGenerator::adopt(record);
    waves.push_back(wave);
    if (record->isClock) {
      wave->synthesiseClock(HDSWaUtils::getClkSampleStep(*record, hasTimeTags),
                            HDSWaUtils::getClkSampleCount(*record, hasTimeTags));
    }
  }
  wcfgModel = new HDSWaWcfgModel(waves);

  double total = 0.0;
  const bool written = writeDatabase_(base, parent, total, [this](HDSWaDefaultData& view) {
    HDSWaWdbWriter writer(wdbPath, &view);
    writer.setStopCheck(stopCheck);
    writer.write(hasTimeTags, true);
    writer.getWdbFile();
  });
  return written ? writeConfigurationSteps_(writeWcfg, total) : -1;
}

int HDSWaConverter::convertStreamed_(bool writeWcfg, const std::string& base, const std::string& parent) {
  streamed = true;
  started = true;
  stage_("reading");
  // Progress comes every 1/256 of the file: also where a pass that writes nothing stops.
  stream->setProgress([this](std::uint64_t done, std::uint64_t total) {
    stopIfRequested_();
    if (byteProgress) byteProgress(done, total);
  });
  stream->readDescriptions(waveData, hasTimeTags, useFullPathName);
  waves.reserve(waveData.size());
  for (HDDspWaveData* record : waveData) waves.push_back(HDSWaDataGenerator::adopt(record));
  wcfgModel = new HDSWaWcfgModel(waves);

  auto sink = std::make_unique<DatabaseSink>(wdbPath, waves, hasTimeTags, stopCheck);
  // A file sorted in pieces keeps them beside the database, where room is expected.
  stream->setScratchFolder(parent);
  stream->setSortLimits(sortLimits.first, sortLimits.second);
  stream->setReadAhead(readAhead);
  const HDSWaWfvStream::Pass pass = stream->readSamples(sink.get());
  stream->warnIfCutShort();
  if (pass == HDSWaWfvStream::Pass::NeedsMerge) {
    stage_("merging");
    sink->restart();
    stream->merge(sink.get());
  }
  double total = 0.0;
  const bool written = writeDatabase_(base, parent, total, [&](HDSWaDefaultData&) { sink->finish(); });
  sink.reset();
  return written ? writeConfigurationSteps_(writeWcfg, total) : -1;
}

int HDSWaConverter::writeConfigurationSteps_(bool writeWcfg, double total) {
  if (!writeWcfg) return 0;
  if (total < 0.0) {
    report_("Error when trying to write out the wcfg file. Please check your .wfv file to make sure the data is valid.");
    return -1;
  }
  return writeConfiguration_() ? 0 : -1;
}

bool HDSWaConverter::writeDatabase_(const std::string& base, const std::string& parent, double& total,
                                    const std::function<void(HDSWaDefaultData& view)>& write) {
  HDSWaDefaultData defaultData(waves);
  try {
    stage_("writing database");
    write(defaultData);
    total = defaultData.getTotalSampleCount();
    wcfgModel->setWdbPath(base + ".wdb");
    // The earlier configuration was read before anything else, when a new one is written over it.
    wcfgModel->assignWcfgPath(parent + "/" + base + ".wcfg", earlierWcfg);
    wcfgModel->setTopModules({base});
  } catch (const HEXUserInterrupt&) {
    throw;  // a stop is no failure to write
  } catch (const std::exception& e) {
    lastError = e.what();
    report_("Error when trying to write out the wdb file. Please make sure you have permission to write to the "
            "wavedata directory.");
    return false;
  }
  return true;
}

// An earlier configuration at the target path is read so that the user's settings carry
// over; one that cannot be read stops the conversion before anything is written, and
// is left as it is.
bool HDSWaConverter::readConfiguration_(const std::string& path) {
  try {
    // Only an earlier configuration that is there to read is a stage of its own.
    HUTFile earlier(path);
    if (earlier.exists() && earlier.isFile()) stage_("reading configuration");
    earlierWcfg = HDSWaWcfgModel::readWcfgDocument(path);
  } catch (const std::exception& e) {
    lastError = e.what();
    report_("Error when trying to read the existing wcfg file. Please check that it is a valid wave configuration, "
            "or remove it; it has been left as it is.");
    return false;
  }
  return true;
}

bool HDSWaConverter::writeConfiguration_() {
  try {
    stage_("writing configuration");
    HDSWaWcfgWriter writer(wcfgModel);
    writer.write(hasTimeTags, useFullPathName);
  } catch (const std::exception& e) {
    lastError = e.what();
    report_("Error when trying to write out the wcfg file. Please make sure you have permission to write to the "
            "wavedata directory.");
    return false;
  }
  return true;
}

std::vector<HDSWaWfvStream::SignalStats> HDSWaConverter::getSampleStats() const {
  if (streamed && stream) return stream->getStats();
  std::vector<HDSWaWfvStream::SignalStats> out;
  for (const HDSWaAbstractData* wave : waves) {
    HDSWaWfvStream::SignalStats s;
    for (HDSWaSampleCursor c(*wave); !c.atEnd(); c.next()) {
      if (s.samples++ == 0) s.firstKey = c.key();
      s.lastKey = c.key();
    }
    out.push_back(s);
  }
  return out;
}
