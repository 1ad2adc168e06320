// Reading ahead of the database: one pass of a .wfv stream runs on a helper thread
// while the calling thread writes what it read. The helper reads, checks and orders the
// samples as the stream always does and turns each value into its digits, a block of
// samples at a time; the calling thread hands every sample to its sink and every
// progress report to its callback, in the order the pass made them. So the two halves
// of a conversion share the machine's cores, and everything the caller sees (the sink,
// the progress and the stop check behind it, the exceptions) still happens on the
// calling thread. A few blocks are in flight at most: memory stays bounded.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/wvd/WVDWdbWriter.h"
#include "waveviewer/HDSWaWfvStream.h"

class HDSWaSampleHandoff {
  struct Block;

public:
  class Packer;
  using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;
  using Pass = std::function<HDSWaWfvStream::Pass(Packer& ahead, const Progress& progress)>;

  // `widths`: the signals' widths, as many digits as a value of each takes.
  // `stable`: bytes that stay in place as long as the pass (the mapped file): a text
  // value among them is handed over where it is, not copied.
  HDSWaSampleHandoff(const std::vector<std::int32_t>& widths, const HDSWaWfvStream::ReadAhead& limits,
                     std::string_view stable = std::string_view());
  ~HDSWaSampleHandoff();
  HDSWaSampleHandoff(const HDSWaSampleHandoff&) = delete;
  HDSWaSampleHandoff& operator=(const HDSWaSampleHandoff&) = delete;

  // Runs `pass` on a helper thread, with a sink and a progress callback of its own that
  // fill the blocks; meanwhile hands the samples to `sink` and the reports to `progress`
  // (when set) here. Returns the pass's result once every sample is handed on, or
  // rethrows its exception after the samples it handed out before it. An exception of
  // the sink or the progress here stops the helper, which is joined before it leaves.
  // Without a thread to be had, the pass runs here, into a packer that hands each block
  // on as it is full.
  HDSWaWfvStream::Pass run(const Pass& pass, HDSWaWfvStream::Sink& sink, const Progress& progress);

  // The helper's sink: fills the block being made, and queues it once it is full, or
  // when a progress report has to go with what came before it. Its sample() is here,
  // for the stream to call it without a virtual call.
  class Packer final : public HDSWaWfvStream::Sink {
  public:
    explicit Packer(HDSWaSampleHandoff& handoff);
    [[gnu::always_inline]] void sample(double key, std::uint32_t signal, const HDSWaWfvStream::Value& value) override {
      Block& b = *block_;
      HDSWaWfvStream::Handed& s = b.samples[b.count++];
      s.key = key;
      s.signal = signal;
      s.at = static_cast<std::uint32_t>(b.used);
      // A wave without bits has no digits, and no net or bus takes it.
      const std::int32_t width = widths_[signal];
      const auto w = static_cast<std::size_t>(width);
      if (width > 0 && value.kind_ == HDSWaWfvStream::Value::Kind::Text && value.size_ == w) {
        // Its characters, for the writer to turn into digits: where they are when they
        // stay there, else copied.
        s.extension = '0';
        s.text = true;
        s.plain = value.plain_;
        s.given = static_cast<std::uint32_t>(w);
        const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(value.raw_) - stableBegin_;
        if (from < stableSize_ && w <= stableSize_ - from) {
          s.chars = value.raw_;
        } else {
          s.chars = nullptr;
          if (b.used + w > b.capacity) grow_(b, w);
          WVDAppInterface::copyDigits(b.digits.get() + b.used, value.raw_, w);
          b.used += w;
        }
      } else {
        s.extension = value.extension();
        s.text = false;
        s.plain = false;
        s.chars = nullptr;
        s.given = 0;
        if (width > 0) {
          if (b.used + w > b.capacity) grow_(b, w);
          char* const to = b.digits.get() + b.used;
          const std::size_t given = value.wholeBinary_(w) ? value.binaryShortest_(to, w) : value.shortest(to, w);
          b.used += given;
          s.given = static_cast<std::uint32_t>(given);
        }
      }
      if (b.count == samplesLimit_ || b.used >= bytesLimit_) send_(true);
    }
    void progress(std::uint64_t done, std::uint64_t total);
    // What is left, once the pass has ended.
    void flush();

  private:
    static void grow_(Block& b, std::size_t n);
    void send_(bool more);

    HDSWaSampleHandoff& handoff_;
    const std::vector<std::int32_t>& widths_;
    const std::size_t samplesLimit_;
    const std::size_t bytesLimit_;
    const std::uintptr_t stableBegin_;
    const std::uintptr_t stableSize_;
    std::unique_ptr<Block> block_;
  };

private:
  // What the helper hands over: `count` samples, each with its digits, and then perhaps
  // a progress report.
  struct Block {
    std::vector<HDSWaWfvStream::Handed> samples;  // room for limits.samples
    std::size_t count = 0;
    std::unique_ptr<char[]> digits;
    std::size_t used = 0;
    std::size_t capacity = 0;
    bool hasProgress = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
  };
  // Thrown on the helper when the calling thread no longer takes blocks.
  struct Stopped {};

  std::unique_ptr<Block> freeBlock_();
  // Helper side: waits for room and queues the block; throws Stopped when the caller stopped.
  void push_(std::unique_ptr<Block> block);
  // Calling side: the next block, waiting for it; null once the pass has ended and
  // every block is taken.
  std::unique_ptr<Block> pop_();
  void recycle_(std::unique_ptr<Block> block);
  void hand_(const Block& block, HDSWaWfvStream::Sink& sink, const Progress& progress) const;
  void helper_(const Pass& pass);
  // Tells the helper to stop and waits for it to end.
  void stop_();

  const std::vector<std::int32_t>& widths_;
  HDSWaWfvStream::ReadAhead limits_;
  const std::string_view stable_;
  std::mutex mutex_;
  std::condition_variable ready_;  // blocks to take, or the pass has ended
  std::condition_variable room_;   // room for blocks, or the calling thread stopped
  bool callerWaits_ = false;
  bool helperWaits_ = false;
  std::deque<std::unique_ptr<Block>> queue_;
  std::vector<std::unique_ptr<Block>> spare_;
  bool stopped_ = false;  // the calling thread takes no more blocks
  bool ended_ = false;    // the pass has ended, with result_ or error_
  HDSWaWfvStream::Pass result_ = HDSWaWfvStream::Pass::Complete;
  std::exception_ptr error_;
  std::thread thread_;
  // Without a helper (no thread to be had): blocks go straight to these.
  HDSWaWfvStream::Sink* direct_ = nullptr;
  const Progress* directProgress_ = nullptr;
};
