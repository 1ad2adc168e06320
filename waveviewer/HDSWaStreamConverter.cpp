#include "waveviewer/HDSWaStreamConverter.h"

#include <exception>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "waveviewer/HDSWaAbstractData.h"
#include "waveviewer/HDSWaDataGenerator.h"
#include "waveviewer/HDSWaDefaultData.h"
#include "waveviewer/HDSWaWcfgModel.h"
#include "waveviewer/HDSWaWdbWriter.h"

// The database, fed sample by sample. The record conversion reads the whole file
// before it opens the database, so a reading error always wins over a database error;
// here the database is written while the file is read, so a database error is kept
// (and nothing more written) until reading is done, and raised only then.
class HDSWaStreamConverter::DatabaseSink : public HDSWaWfvStream::Sink {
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
      value.digits(stream_->digits(key, firstIndex_[signal], width), static_cast<std::size_t>(width));
      stream_->put();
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
    if (writer_) guard_([&] { stream_ = writer_->startStream(hasTimeTags_); });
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
  std::exception_ptr error_;
};

HDSWaStreamConverter::HDSWaStreamConverter(std::string wfvPath, std::string wdbPath)
    : HDSWaConverter(std::move(wfvPath), std::move(wdbPath)) {}

HDSWaStreamConverter::~HDSWaStreamConverter() = default;

int HDSWaStreamConverter::fallBack_(bool writeWcfg, const std::string& why) {
  release_();
  stream.reset();
  streamed = false;
  recordReason = why;
  return HDSWaConverter::convert(writeWcfg);
}

int HDSWaStreamConverter::convert(bool writeWcfg) {
  // A second conversion and a missing file are refused as the record conversion refuses them.
  if (started) return HDSWaConverter::convert(writeWcfg);
  if (!begin_()) return -1;
  stopIfRequested_();
  stream = std::make_unique<HDSWaWfvStream>(wfvPath);
  if (!stream->open()) return fallBack_(writeWcfg, "it cannot be mapped into memory (" + stream->reason() + ")");
  streamed = true;
  std::string base, parent;
  HUTFile(wfvPath).getBaseName(base);
  HUTFile(wdbPath).getParent(parent);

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
  const HDSWaWfvStream::Pass pass = stream->readSamples(sink.get());
  if (pass == HDSWaWfvStream::Pass::CannotStream) {
    const std::string why = stream->reason();
    sink.reset();
    return fallBack_(writeWcfg, why);
  }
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

std::vector<HDSWaWfvStream::SignalStats> HDSWaStreamConverter::getSampleStats() const {
  if (streamed && stream) return stream->getStats();
  std::vector<HDSWaWfvStream::SignalStats> out;
  for (const HDSWaAbstractData* wave : waves) {
    HDSWaWfvStream::SignalStats s;
    const auto& samples = wave->getSamples();
    s.samples = samples.size();
    if (!samples.empty()) {
      s.firstKey = samples.begin()->first;
      s.lastKey = samples.rbegin()->first;
    }
    out.push_back(s);
  }
  return out;
}
