#include "waveviewer/HDSWaVcdSource.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <stdexcept>
#include <system_error>

namespace {

// Thrown on the helper when the calling thread takes no more blocks.
struct Stopped {};

}  // namespace

// Records what the reader hands out into blocks, each handed over once it is full.
class HDSWaVcdSource::Recorder final : public HDSWaWaveSource::Visitor {
public:
  explicit Recorder(HDSWaVcdSource& source) : source_(source) { fresh_(); }

  void time(std::uint64_t time) override {
    char* r = room_(9);
    r[0] = 'T';
    std::memcpy(r + 1, &time, 8);
  }
  void bits(std::uint32_t slot, const char* digits) override {
    // Called while the reader holds this change: its digits are the reader's.
    const auto n = static_cast<std::uint32_t>(source_.reader_->getDigits().size());
    char* r = room_(9 + std::size_t(n));
    r[0] = 'B';
    std::memcpy(r + 1, &slot, 4);
    std::memcpy(r + 5, &n, 4);
    std::memcpy(r + 9, digits, n);
  }
  void real(std::uint32_t slot, double value) override {
    char* r = room_(13);
    r[0] = 'R';
    std::memcpy(r + 1, &slot, 4);
    std::memcpy(r + 5, &value, 8);
  }
  void restart() override {}

  std::unique_ptr<Block> block;

private:
  // Room for a record of `n` bytes at the end of the block, taken.
  // A block that has no room for the record is handed over first; a record larger
  // than a block gets a block of its own size.
  char* room_(std::size_t n) {
    if (block->used + n > block->size && block->used > 0) {
      source_.push_(std::move(block));
      fresh_();
    }
    Block& b = *block;
    if (n > b.size) {
      b.records.reset(new char[n]);
      b.size = n;
    }
    char* r = b.records.get() + b.used;
    b.used += n;
    return r;
  }
  void fresh_() { block = source_.spareBlock_(); }

  HDSWaVcdSource& source_;
};

HDSWaVcdSource::HDSWaVcdSource(const std::string& path, std::size_t aheadBytes)
    : HDSWaWaveSource(Kind::Vcd, path), aheadBytes_(aheadBytes) {}

HDSWaVcdSource::~HDSWaVcdSource() { stopHelper_(); }

void HDSWaVcdSource::open(bool) {
  stopHelper_();
  start_();
  exponent_ = reader_->getTimeExponent();
  steps_ = false;
  slots_ = reader_->getCodeCount();
  isReal_.assign(slots_, false);
  signals_.clear();
  for (const HDSWaVcdVariable& v : reader_->getVariables()) {
    Signal s;
    s.name = v.path;
    s.width = v.width;
    s.slot = v.code;
    s.depth = v.depth;
    s.real = v.real;
    s.isSigned = v.isSigned;
    s.signKnown = v.isSigned || v.real;
    signals_.push_back(std::move(s));
    isReal_[v.code] = v.real;
  }
}

// A fresh reader at the first change, with the watched codes watched again.
void HDSWaVcdSource::start_() {
  reader_ = std::make_unique<HDSWaVcdReader>(path_);
  reader_->readHeader();
  for (std::uint32_t code : watched_) reader_->watch(code);
  time_ = 0;
  done_ = false;
  primed_ = false;
}

void HDSWaVcdSource::watch(std::uint32_t slot) {
  // The helper owns the reader once it runs.
  if (aheadStarted_) throw std::logic_error("HDSWaVcdSource::watch after the changes are being read");
  watched_.push_back(slot);
  reader_->watch(slot);
}

void HDSWaVcdSource::rewind() {
  stopHelper_();
  start_();
}

bool HDSWaVcdSource::pull(Visitor& visitor) {
  if (aheadBytes_ == 0 || here_) return pullHere_(visitor);
  if (!aheadStarted_) {
    aheadStarted_ = true;
    // The helper starts with the signals that end a program held off, so that they
    // reach the calling thread, as they would without it.
    sigset_t ends, old;
    sigemptyset(&ends);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ends, s);
    ::pthread_sigmask(SIG_BLOCK, &ends, &old);
    try {
      thread_ = std::thread([this] { helper_(); });
    } catch (const std::system_error&) {
      here_ = true;  // no thread to be had: read here
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (here_) return pullHere_(visitor);
  }
  return replay_(visitor);
}

// One time: the item read last is the first of it (or the next time, or the end).
template <typename V>
bool HDSWaVcdSource::pullHere_(V& visitor) {
  if (done_) return false;
  if (!primed_) {
    // The first item is read only now, once every code to be watched is.
    primed_ = true;
    item_ = reader_->next();
    if (item_ == HDSWaVcdReader::Item::Time) {
      time_ = reader_->getTime();
      item_ = reader_->next();
    }
  }
  visitor.time(time_);
  while (item_ == HDSWaVcdReader::Item::Change) {
    const std::uint32_t code = reader_->getCode();
    if (isReal_[code]) {
      visitor.real(code, reader_->getReal());
    } else {
      visitor.bits(code, reader_->getDigits().data());
    }
    item_ = reader_->next();
  }
  if (item_ == HDSWaVcdReader::Item::Time) {
    time_ = reader_->getTime();
    item_ = reader_->next();
  } else {
    done_ = true;
  }
  return true;
}

void HDSWaVcdSource::helper_() {
  try {
    Recorder recorder(*this);
    try {
      while (pullHere_(recorder)) {
      }
    } catch (const Stopped&) {
      throw;
    } catch (...) {
      // The changes read before the error go first, as they would without a helper.
      recorder.block->error = std::current_exception();
    }
    recorder.block->last = true;
    push_(std::move(recorder.block));
  } catch (const Stopped&) {
    // The calling thread takes no more: nothing is left to say.
  } catch (...) {
    // Even the last block could not be handed over: the calling thread learns why.
    std::lock_guard<std::mutex> lock(mutex_);
    lost_ = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  ready_.notify_one();
}

void HDSWaVcdSource::push_(std::unique_ptr<Block> block) {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [this] { return stopped_ || queue_.size() < kAheadBlocks; });
  if (stopped_) throw Stopped();
  queue_.push_back(std::move(block));
  ready_.notify_one();
}

// An empty block to fill: one replayed before, or a new one.
std::unique_ptr<HDSWaVcdSource::Block> HDSWaVcdSource::spareBlock_() {
  std::unique_ptr<Block> b;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      b = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!b) {
    b = std::make_unique<Block>();
    b->size = aheadBytes_;
    b->records.reset(new char[b->size]);  // left uninitialised: records are written before they are read
  }
  b->used = 0;
  b->last = false;
  b->error = nullptr;
  return b;
}

std::unique_ptr<HDSWaVcdSource::Block> HDSWaVcdSource::pop_() {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [this] { return !queue_.empty() || ended_; });
  if (queue_.empty()) {
    // The helper ended without its last block: it could not make one.
    if (lost_) std::rethrow_exception(lost_);
    throw std::runtime_error("the VCD file's reading ended before its end");
  }
  std::unique_ptr<Block> b = std::move(queue_.front());
  queue_.pop_front();
  // The block replayed before this one is filled again, unless it grew for a wide value.
  if (current_ && current_->size == aheadBytes_ && spare_.size() < 2) spare_.push_back(std::move(current_));
  room_.notify_one();
  return b;
}

void HDSWaVcdSource::stopHelper_() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
      room_.notify_one();
    }
    thread_.join();
  }
  queue_.clear();
  spare_.clear();
  stopped_ = false;
  ended_ = false;
  lost_ = nullptr;
  aheadStarted_ = false;
  here_ = false;
  current_.reset();
  at_ = 0;
}

// The changes of the next time, from the blocks the helper read.
bool HDSWaVcdSource::replay_(Visitor& visitor) {
  bool timed = false;
  for (;;) {
    if (!current_ || at_ == current_->used) {
      if (current_ && current_->last) {
        if (current_->error) {
          std::exception_ptr error = current_->error;
          current_->error = nullptr;
          std::rethrow_exception(error);
        }
        return timed;
      }
      current_ = pop_();
      at_ = 0;
      continue;
    }
    const char* r = current_->records.get() + at_;
    std::uint32_t slot = 0;
    if (*r == 'T') {
      if (timed) return true;  // the next time's: left for the next pull
      std::uint64_t time = 0;
      std::memcpy(&time, r + 1, 8);
      at_ += 9;
      timed = true;
      visitor.time(time);
    } else if (*r == 'B') {
      std::uint32_t n = 0;
      std::memcpy(&slot, r + 1, 4);
      std::memcpy(&n, r + 5, 4);
      at_ += 9 + n;
      visitor.bits(slot, r + 9);
    } else {
      double value = 0;
      std::memcpy(&slot, r + 1, 4);
      std::memcpy(&value, r + 5, 8);
      at_ += 13;
      visitor.real(slot, value);
    }
  }
}
