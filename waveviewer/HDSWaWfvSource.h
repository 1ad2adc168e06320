// A DSP tool's .wfv wave data file as a source of a wave comparison, timed as its
// waveform database would be (picoseconds with time tags, half sample steps without),
// so that a .wfv and the .wdb converted from it compare as identical. Read for one
// pass, it streams from the mapped file (HDSWaWfvStream) with memory that does not grow
// with the samples; read a time at a time, or where it cannot be streamed, its samples
// are read into records first.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "waveviewer/HDDspWaveData.h"
#include "waveviewer/HDSWaWaveSource.h"

class HDSWaWfvStream;

class HDSWaWfvSource : public HDSWaWaveSource {
public:
  explicit HDSWaWfvSource(const std::string& path);
  ~HDSWaWfvSource() override;

  void open(bool pull) override;
  void watch(std::uint32_t slot) override;
  bool pull(Visitor& visitor) override;
  void push(Visitor& visitor) override;
  void rewind() override;

  // Whether the samples were read into records, and why.
  bool readIntoRecords() const { return !stream_; }
  const std::string& getRecordReason() const { return recordReason_; }

private:
  class StreamSink;

  void describe_(const HSTVector<HDDspWaveData*>& records, bool hasTimeTags);
  void readRecords_(const std::string& why);

  std::unique_ptr<HDSWaWfvStream> stream_;
  HDDspWaveRecords records_;
  std::string recordReason_;
  bool hasTimeTags_ = false;
  std::vector<std::int32_t> widths_;
  std::vector<bool> watched_;
  std::vector<char> digits_;
  // Reading the records a time at a time: each signal's next sample, and the signals
  // by the key of that sample, the smallest on top.
  struct Head {
    double key;
    std::uint32_t signal;
    bool operator<(const Head& o) const { return key != o.key ? key > o.key : signal > o.signal; }
  };
  std::vector<HSTMap<double, HDDspDataValidPair*>::const_iterator> next_;
  std::vector<Head> heap_;
};
