// Converts a .wfv into the same .wdb and .wcfg as HDSWaConverter, byte for byte and
// with the same messages and results, without a record per sample: the file is mapped
// and its samples go from the file (HDSWaWfvStream) straight into the database, while
// the waves and the configuration model hold only the signals' descriptions. Memory
// grows with the signals, not with the samples, and the samples are never freed one by
// one. Where the file cannot be streamed (it cannot be mapped, or its times go back
// too often), it converts through the records as HDSWaConverter does and says why.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "waveviewer/HDSWaConverter.h"
#include "waveviewer/HDSWaWfvStream.h"

class HDSWaStreamConverter : public HDSWaConverter {
public:
  HDSWaStreamConverter(std::string wfvPath, std::string wdbPath);
  ~HDSWaStreamConverter() override;

  // As HDSWaConverter::convert, with the stages "reading" (which also writes the
  // database when the file's times ascend), "merging" (when they do not), "writing
  // database" (completing it), "reading configuration" and "writing configuration".
  int convert(bool writeWcfg);

  // Called now and then with the bytes of the .wfv read so far in the current stage.
  void setByteProgress(std::function<void(std::uint64_t done, std::uint64_t total)> progress) {
    byteProgress = std::move(progress);
  }

  // How the last conversion went: streamed (in one pass, or merging `getRunCount()`
  // runs in a second), or through the records, and why.
  bool isStreamed() const { return streamed; }
  std::size_t getRunCount() const { return stream ? stream->getRunCount() : 0; }
  const std::string& getRecordReason() const { return recordReason; }

  // Per wave, its sample count and first and last event keys, as its records would hold them.
  std::vector<HDSWaWfvStream::SignalStats> getSampleStats() const;

private:
  class DatabaseSink;

  int fallBack_(bool writeWcfg, const std::string& why);

  std::unique_ptr<HDSWaWfvStream> stream;
  std::function<void(std::uint64_t, std::uint64_t)> byteProgress;
  bool streamed = false;
  std::string recordReason;
};
