#include "waveviewer/HDSWaSampleHandoff.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <system_error>

HDSWaSampleHandoff::Packer::Packer(HDSWaSampleHandoff& handoff)
    : handoff_(handoff),
      widths_(handoff.widths_),
      samplesLimit_(handoff.limits_.samples),
      bytesLimit_(handoff.limits_.bytes),
      stableBegin_(reinterpret_cast<std::uintptr_t>(handoff.stable_.data())),
      stableSize_(handoff.stable_.size()),
      block_(handoff.freeBlock_()) {}

void HDSWaSampleHandoff::Packer::progress(std::uint64_t done, std::uint64_t total) {
  block_->hasProgress = true;
  block_->done = done;
  block_->total = total;
  send_(true);
}

void HDSWaSampleHandoff::Packer::flush() {
  if (block_ && (block_->count > 0 || block_->hasProgress)) send_(false);
}

// Room for `n` more digits. A block's digits stay below 4 GiB: it ends at limits.bytes
// (at most 1 GiB), and a value has at most HDSWaWfvRules::kMaxWidth of them.
void HDSWaSampleHandoff::Packer::grow_(Block& b, std::size_t n) {
  const std::size_t grown = std::max(b.used + n, 2 * b.capacity);
  std::unique_ptr<char[]> bigger(new char[grown]);
  if (b.used) std::memcpy(bigger.get(), b.digits.get(), b.used);
  b.digits = std::move(bigger);
  b.capacity = grown;
}

void HDSWaSampleHandoff::Packer::send_(bool more) {
  handoff_.push_(std::move(block_));
  if (more) block_ = handoff_.freeBlock_();
}

HDSWaSampleHandoff::HDSWaSampleHandoff(const std::vector<std::int32_t>& widths,
                                       const HDSWaWfvStream::ReadAhead& limits, std::string_view stable)
    : widths_(widths), limits_(limits), stable_(stable) {
  limits_.samples = std::clamp<std::size_t>(limits_.samples, 1, std::size_t(1) << 24);
  limits_.bytes = std::clamp<std::size_t>(limits_.bytes, 1, std::size_t(1) << 30);
  limits_.blocks = std::max<std::size_t>(limits_.blocks, 1);
}

HDSWaSampleHandoff::~HDSWaSampleHandoff() { stop_(); }

std::unique_ptr<HDSWaSampleHandoff::Block> HDSWaSampleHandoff::freeBlock_() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      std::unique_ptr<Block> b = std::move(spare_.back());
      spare_.pop_back();
      return b;
    }
  }
  auto b = std::make_unique<Block>();
  b->samples.resize(limits_.samples);
  return b;
}

// Each side that finds nothing to do sleeps until half the blocks are there to take,
// or half the room is free again: a wait and a wake-up for several blocks, not for each.
void HDSWaSampleHandoff::push_(std::unique_ptr<Block> block) {
  if (direct_) {
    hand_(*block, *direct_, *directProgress_);
    recycle_(std::move(block));
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (queue_.size() >= limits_.blocks) {
    helperWaits_ = true;
    room_.wait(lock, [this] { return stopped_ || queue_.size() <= limits_.blocks / 2; });
    helperWaits_ = false;
  }
  if (stopped_) throw Stopped();
  queue_.push_back(std::move(block));
  if (callerWaits_ && queue_.size() >= (limits_.blocks + 1) / 2) ready_.notify_one();
}

std::unique_ptr<HDSWaSampleHandoff::Block> HDSWaSampleHandoff::pop_() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (queue_.empty()) {
    callerWaits_ = true;
    ready_.wait(lock, [this] { return queue_.size() >= (limits_.blocks + 1) / 2 || ended_; });
    callerWaits_ = false;
  }
  if (queue_.empty()) return nullptr;
  std::unique_ptr<Block> b = std::move(queue_.front());
  queue_.pop_front();
  if (helperWaits_ && queue_.size() <= limits_.blocks / 2) room_.notify_one();
  return b;
}

void HDSWaSampleHandoff::recycle_(std::unique_ptr<Block> block) {
  block->count = 0;
  block->used = 0;
  block->hasProgress = false;
  std::lock_guard<std::mutex> lock(mutex_);
  spare_.push_back(std::move(block));
}

void HDSWaSampleHandoff::hand_(const Block& block, HDSWaWfvStream::Sink& sink, const Progress& progress) const {
  if (block.count > 0) sink.block(block.samples.data(), block.count, block.digits.get());
  if (block.hasProgress && progress) progress(block.done, block.total);
}

void HDSWaSampleHandoff::helper_(const Pass& pass) {
  HDSWaWfvStream::Pass result = HDSWaWfvStream::Pass::Complete;
  std::exception_ptr error;
  try {
    Packer packer(*this);
    try {
      const Progress report = [&packer](std::uint64_t done, std::uint64_t total) { packer.progress(done, total); };
      result = pass(packer, report);
    } catch (const Stopped&) {
      throw;
    } catch (...) {
      // The samples read before the error go first, as they would without a helper.
      error = std::current_exception();
    }
    packer.flush();
  } catch (const Stopped&) {
    // The calling thread takes no more: nothing is left to say.
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  result_ = result;
  error_ = error;
  ready_.notify_one();
}

void HDSWaSampleHandoff::stop_() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    room_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

HDSWaWfvStream::Pass HDSWaSampleHandoff::run(const Pass& pass, HDSWaWfvStream::Sink& sink,
                                             const Progress& progress) {
  // The helper starts with the signals that end a program held off, so that they reach
  // the calling thread, as they would without it.
  sigset_t ends, old;
  sigemptyset(&ends);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ends, s);
  ::pthread_sigmask(SIG_BLOCK, &ends, &old);
  try {
    thread_ = std::thread([this, &pass] { helper_(pass); });
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // No thread to be had: the pass runs here, each block handed on as it is full.
    direct_ = &sink;
    directProgress_ = &progress;
    Packer packer(*this);
    const Progress report = [&packer](std::uint64_t done, std::uint64_t total) { packer.progress(done, total); };
    HDSWaWfvStream::Pass result = HDSWaWfvStream::Pass::Complete;
    try {
      result = pass(packer, report);
    } catch (...) {
      packer.flush();  // the samples read before the error go first
      throw;
    }
    packer.flush();
    return result;
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  struct Stop {
    HDSWaSampleHandoff& handoff;
    ~Stop() { handoff.stop_(); }
  } stop{*this};
  while (std::unique_ptr<Block> block = pop_()) {
    hand_(*block, sink, progress);
    recycle_(std::move(block));
  }
  stop_();
  if (error_) std::rethrow_exception(error_);
  return result_;
}
