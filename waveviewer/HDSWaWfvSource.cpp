/*
 * Presents a .wfv file as a wave source in one of two ways. For a push pass it streams samples
 * from HDSWaWfvStream through StreamSink. In pull mode, or when the stream cannot open or cannot
 * stream, it reads every signal into records and serves them through a heap ordered by sample key.
 * Both paths convert keys with HDSWaWdbWriter::toDatabaseTime, announce each time before its
 * samples, and pass only watched signals' bits as digit strings in the shared digits_ buffer.
 * describe_ sizes that buffer and watched_ on either path, so open comes before watch, pull and
 * push.
 */
#include "waveviewer/HDSWaWfvSource.h"

#include <cstring>
#include <limits>

#include "waveviewer/HDSWaUtils.h"
#include "waveviewer/HDSWaWdbWriter.h"
#include "waveviewer/HDSWaWfvReader.h"
#include "waveviewer/HDSWaWfvStream.h"

// The stream's samples, handed on with each new database time first.
class HDSWaWfvSource::StreamSink : public HDSWaWfvStream::Sink {
public:
  StreamSink(HDSWaWfvSource& source, Visitor& visitor) : source_(source), visitor_(visitor) {}

  void sample(double key, std::uint32_t signal, const HDSWaWfvStream::Value& value) override {
    const long long t = HDSWaWdbWriter::toDatabaseTime(key, source_.hasTimeTags_);
    // Consecutive samples with the same database time announce it once; started_ makes the first
    // sample announce even when its time is 0.
    if (!started_ || t != time_) {
      started_ = true;
      time_ = t;
      visitor_.time(static_cast<std::uint64_t>(t));
    }
    // The time is announced before this check, so a time holding only unwatched samples still
    // reaches the visitor.
    if (!source_.watched_[signal]) return;
    const auto width = static_cast<std::size_t>(source_.widths_[signal]);
    // describe_ sized digits_ to the widest signal, so any signal's width fits.
    value.digits(source_.digits_.data(), width);
    visitor_.bits(signal, source_.digits_.data());
  }
  // A restarted pass announces its first time again, even if it equals the last one sent.
  void restart() {
    started_ = false;
    visitor_.restart();
  }

private:
  HDSWaWfvSource& source_;
  Visitor& visitor_;
  bool started_ = false;
  long long time_ = 0;
};

HDSWaWfvSource::HDSWaWfvSource(const std::string& path) : HDSWaWaveSource(Kind::Wfv, path) {}

HDSWaWfvSource::~HDSWaWfvSource() = default;

void HDSWaWfvSource::open(bool pull) {
  HDSWaWfvReader::requireFile(path_);
  bool useFullPathName = false;
  // Pull mode always reads records. Otherwise the stream is tried first; if it fails to open, its
  // reason is kept and the records are read instead.
  if (!pull) {
    stream_ = std::make_unique<HDSWaWfvStream>(path_);
    if (stream_->open()) {
      HDDspWaveRecords descriptions;
      stream_->readDescriptions(descriptions.list, hasTimeTags_, useFullPathName);
      describe_(descriptions.list, hasTimeTags_);
      return;
    }
    // The reason is copied before the stream that holds it is destroyed.
    recordReason_ = stream_->reason();
    stream_.reset();
  }
  readRecords_(pull ? "it is read alongside another file" : recordReason_);
}

void HDSWaWfvSource::readRecords_(const std::string& why) {
  recordReason_ = why;
  stream_.reset();
  // Records from an earlier read are deleted before the file is read again; rewind then prepares
  // the heap for pull.
  deleteRecords(records_.list);
  bool useFullPathName = false;
  HDSWaUtils::getDataFromFile(path_, records_.list, hasTimeTags_, useFullPathName);
  describe_(records_.list, hasTimeTags_);
  rewind();
}

void HDSWaWfvSource::describe_(const HSTVector<HDDspWaveData*>& records, bool hasTimeTags) {
  exponent_ = -12;
  steps_ = !hasTimeTags;
  slots_ = static_cast<std::uint32_t>(records.size());
  signals_.clear();
  widths_.clear();
  std::int32_t widest = 1;
  for (std::uint32_t i = 0; i < slots_; ++i) {
    const HDDspWaveData& r = *records[i];
    // widths_ keeps every slot, zero-width ones included, so a slot number indexes it directly;
    // only signals with bits enter signals_.
    widths_.push_back(r.width);
    // A signal without bits is no wave of the database either.
    if (r.width <= 0) continue;
    widest = std::max(widest, r.width);
    Signal s;
    // Leading slashes are dropped: "//top/a" becomes "top/a" with depth 1, and a name of only
    // slashes becomes empty.
    s.name = r.name.substr(r.name.find_first_not_of('/') == std::string::npos ? r.name.size()
                                                                                : r.name.find_first_not_of('/'));
    s.width = static_cast<std::uint32_t>(r.width);
    s.slot = i;
    s.depth = 0;
    for (char c : s.name) s.depth += c == '/';
    s.isSigned = r.isSigned;
    s.signKnown = true;
    s.fraction = r.isFixedPoint || r.isFloatingPoint ? r.fractionWidth : 0;
    s.floatingPoint = r.isFloatingPoint;
    signals_.push_back(std::move(s));
  }
  // watched_ is kept when the slot count is unchanged, so watches survive the re-read that push
  // falls back to.
  if (watched_.size() != slots_) watched_.assign(slots_, false);
  // widest starts at 1, so the buffer is never empty.
  digits_.resize(static_cast<std::size_t>(widest));
}

void HDSWaWfvSource::watch(std::uint32_t slot) {
  if (slot < watched_.size()) watched_[slot] = true;
}

void HDSWaWfvSource::push(Visitor& visitor) {
  if (!stream_) {
    HDSWaWaveSource::push(visitor);
    return;
  }
  StreamSink sink(*this, visitor);
  const HDSWaWfvStream::Pass pass = stream_->readSamples(&sink);
  // On NeedsMerge the visitor is restarted and merge delivers the samples anew. On CannotStream
  // the records are read and the base class's push replays them.
  if (pass == HDSWaWfvStream::Pass::NeedsMerge) {
    sink.restart();
    stream_->merge(&sink);
  } else if (pass == HDSWaWfvStream::Pass::CannotStream) {
    sink.restart();
    readRecords_(stream_->reason());
    HDSWaWaveSource::push(visitor);
    return;
  }
  stream_->warnIfCutShort();
}

void HDSWaWfvSource::rewind() {
  next_.clear();
  heap_.clear();
  for (std::uint32_t i = 0; i < records_.list.size(); ++i) {
    next_.push_back(records_.list[i]->samples.begin());
    // A signal without samples gets no heap entry, so pull never reaches it.
    if (next_[i] != records_.list[i]->samples.end()) heap_.push_back(Head{next_[i]->first, i});
  }
  std::make_heap(heap_.begin(), heap_.end());
}

// The samples of every signal at the smallest key left.
bool HDSWaWfvSource::pull(Visitor& visitor) {
  if (heap_.empty()) return false;
  const double key = heap_.front().key;
  visitor.time(static_cast<std::uint64_t>(HDSWaWdbWriter::toDatabaseTime(key, hasTimeTags_)));
  // Equal keys leave the heap in ascending signal order, because Head breaks ties toward the
  // smaller signal.
  while (!heap_.empty() && heap_.front().key == key) {
    std::pop_heap(heap_.begin(), heap_.end());
    const std::uint32_t i = heap_.back().signal;
    heap_.pop_back();
    // p is taken before the cursor advances; the cursor's next key then goes back into the heap.
    const HDDspDataValidPair& p = *next_[i]->second;
    if (++next_[i] != records_.list[i]->samples.end()) {
      heap_.push_back(Head{next_[i]->first, i});
      std::push_heap(heap_.begin(), heap_.end());
    }
    if (!watched_[i]) continue;
    const auto width = static_cast<std::size_t>(widths_[i]);
    // Valid bit 0 decides the whole value: unknown gives 'x' for every bit, and data bits past
    // p.data's size read as '0'.
    const bool known = !p.valid.empty() && p.valid.test(0);
    for (std::size_t b = 0; b < width; ++b) {
      digits_[b] = !known ? 'x' : b < p.data.size() && p.data.test(b) ? '1' : '0';
    }
    visitor.bits(i, digits_.data());
  }
  return true;
}
