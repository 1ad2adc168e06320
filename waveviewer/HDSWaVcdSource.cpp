#include "waveviewer/HDSWaVcdSource.h"

HDSWaVcdSource::HDSWaVcdSource(const std::string& path) : HDSWaWaveSource(Kind::Vcd, path) {}

HDSWaVcdSource::~HDSWaVcdSource() = default;

void HDSWaVcdSource::open(bool) {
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
  watched_.push_back(slot);
  reader_->watch(slot);
}

void HDSWaVcdSource::rewind() { start_(); }

// One time: the item read last is the first of it (or the next time, or the end).
bool HDSWaVcdSource::pull(Visitor& visitor) {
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
