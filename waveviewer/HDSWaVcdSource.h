// A VCD file (a simulator's dump, or our waveform database) as a source of a wave
// comparison: its variables as signals, named by their scopes, and its value changes a
// time at a time, read as they come (HDSWaVcdReader) so that memory does not grow
// with the file.
#pragma once

#include <memory>
#include <string>

#include "waveviewer/HDSWaVcdReader.h"
#include "waveviewer/HDSWaWaveSource.h"

class HDSWaVcdSource : public HDSWaWaveSource {
public:
  explicit HDSWaVcdSource(const std::string& path);
  ~HDSWaVcdSource() override;

  void open(bool pull) override;
  void watch(std::uint32_t slot) override;
  bool pull(Visitor& visitor) override;
  void rewind() override;

private:
  void start_();

  std::unique_ptr<HDSWaVcdReader> reader_;
  std::vector<std::uint32_t> watched_;
  std::vector<bool> isReal_;
  HDSWaVcdReader::Item item_ = HDSWaVcdReader::Item::End;
  std::uint64_t time_ = 0;
  bool done_ = false;
  bool primed_ = false;
};
