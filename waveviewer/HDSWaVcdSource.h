// A VCD file (a simulator's dump, or our waveform database) as a source of a wave
// comparison: its variables as signals, named by their scopes, and its value changes a
// time at a time, read as they come (HDSWaVcdReader) so that memory does not grow
// with the file.
//
// The file is read ahead on a helper thread while the comparison takes the changes
// read so far: the helper reads and checks the words of the file and records the
// watched changes into blocks (a few in flight at most, so memory stays bounded); pull
// hands them to the visitor on the calling thread, the same calls in the same order as
// without a helper. An error of the file reaches the caller from the pull that would
// have read it, after the changes before it, as it was raised. The helper holds the
// signals that end a program off, is stopped and joined before the source goes or is
// rewound, and without a thread to be had the file is read on the calling thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "waveviewer/HDSWaVcdReader.h"
#include "waveviewer/HDSWaWaveSource.h"

class HDSWaVcdSource : public HDSWaWaveSource {
public:
  // `aheadBytes`: the size of a block of changes read ahead, handed over when the next
  // change does not fit (a larger change takes a block of its own); 0 reads on the
  // calling thread.
  explicit HDSWaVcdSource(const std::string& path, std::size_t aheadBytes = kAheadBytes);
  ~HDSWaVcdSource() override;

  static constexpr std::size_t kAheadBytes = std::size_t(256) << 10;
  static constexpr std::size_t kAheadBlocks = 4;

  void open(bool pull) override;
  // Before the first pull (or after a rewind).
  void watch(std::uint32_t slot) override;
  bool pull(Visitor& visitor) override;
  void rewind() override;

private:
  struct Block {
    std::unique_ptr<char[]> records;  // 'T' time, 'B' slot count digits, 'R' slot value, one after the other
    std::size_t size = 0;             // bytes of records there is room for
    std::size_t used = 0;             // bytes of records taken
    bool last = false;          // nothing follows it
    std::exception_ptr error;   // after its records, when the file was found wrong
  };
  class Recorder;

  void start_();
  // The recorder of the helper is called without a virtual call.
  template <typename V>
  bool pullHere_(V& visitor);
  void helper_();
  void push_(std::unique_ptr<Block> block);
  std::unique_ptr<Block> pop_();
  std::unique_ptr<Block> spareBlock_();
  void stopHelper_();
  bool replay_(Visitor& visitor);

  std::unique_ptr<HDSWaVcdReader> reader_;
  std::vector<std::uint32_t> watched_;
  std::vector<bool> isReal_;
  std::vector<std::uint32_t> width_;
  HDSWaVcdReader::Item item_ = HDSWaVcdReader::Item::End;
  std::uint64_t time_ = 0;
  bool done_ = false;
  bool primed_ = false;

  // Reading ahead.
  const std::size_t aheadBytes_;
  bool aheadStarted_ = false;
  bool here_ = false;  // no thread could be had
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a block to take
  std::condition_variable room_;   // room for a block, or stop
  std::deque<std::unique_ptr<Block>> queue_;
  // Blocks replayed, to be filled again: their memory stays allocated and warm.
  std::vector<std::unique_ptr<Block>> spare_;
  bool stopped_ = false;
  bool ended_ = false;         // the helper has returned
  std::exception_ptr lost_;    // why it returned without a last block
  std::unique_ptr<Block> current_;  // the block being replayed
  std::size_t at_ = 0;              // in current_->records
};
