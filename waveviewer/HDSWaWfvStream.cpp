#include "waveviewer/HDSWaWfvStream.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <type_traits>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTMappedFile.h"
#include "platform/ut/HUTScratchFile.h"
#include "waveviewer/HDSWaSampleHandoff.h"
#include "waveviewer/HDSWaUtils.h"

namespace {

// Progress is reported every 1/256 of the file, but not more often than every 64 KiB.
constexpr std::uint64_t kReportShare = 256;
constexpr std::uint64_t kReportAtLeast = std::uint64_t(64) << 10;
// The pages a pass has read are given back every few megabytes (shared among the
// places it reads at once), an eighth of that behind where it reads: its resident
// memory stays small however large the file.
constexpr std::uint64_t kReleaseEvery = std::uint64_t(8) << 20;
constexpr std::uint64_t kReleaseAtLeast = std::uint64_t(64) << 10;
// A piece also ends once it spans this many bytes of the file.
constexpr std::uint64_t kPieceBytes = std::uint64_t(64) << 20;
// The fewest bytes a sample takes in a file ("0 0 1" and its line end): the most samples
// a number of bytes can hold.
constexpr std::uint64_t kLeastSampleBytes = 6;
// A sample in the scratch file: its key, signal, whether it is text and known, the size
// of its value, then the value as the file holds it.
constexpr std::size_t kPieceSampleHead = 8 + 4 + 1 + 4;

}  // namespace

// The std heap keeps its largest element on top: "a after b" puts the smallest key on
// top, and among equal keys the lowest rank.
class HDSWaWfvStream::HeapOrder {
public:
  bool operator()(const Head& a, const Head& b) const { return a.key != b.key ? a.key > b.key : a.rank > b.rank; }
};

HDSWaWfvStream::HDSWaWfvStream(std::string path) : path_(std::move(path)) {}

HDSWaWfvStream::~HDSWaWfvStream() = default;

bool HDSWaWfvStream::open() {
  map_ = std::make_unique<HUTMappedFile>(path_);
  if (!map_->open()) {
    reason_ = map_->error();
    return false;
  }
  // A file the system makes up as it is read (under /proc) says it has no bytes.
  if (map_->size() == 0) {
    reason_ = "the file reports a size of 0 bytes";
    return false;
  }
  reader_ = std::make_unique<HDSWaWfvReader>(path_, map_->data(), map_->size());
  return true;
}

std::uint64_t HDSWaWfvStream::getFileSize() const { return map_ ? map_->size() : 0; }

// A file that another program cut or rewrote while it was read is refused as such,
// whatever reading made of the bytes that were no longer there.
template <typename F>
auto HDSWaWfvStream::guarded_(F&& pass) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      pass();
      if (map_->hasChanged()) failChanged_();
    } else {
      auto result = pass();
      if (map_->hasChanged()) failChanged_();
      return result;
    }
  } catch (...) {
    if (map_->hasChanged()) failChanged_();
    throw;
  }
}

void HDSWaWfvStream::failChanged_() const { reader_->failChanged(map_->wasCut()); }

void HDSWaWfvStream::readDescriptions(HSTVector<HDDspWaveData*>& records, bool& hasTimeTags, bool& useFullPathName) {
  std::string base;
  HUTFile(path_).getBaseName(base);
  const std::size_t first = records.size();
  hasTimeTags = false;
  guarded_([&] { HDSWaUtils::readDescriptions(*reader_, base, records, hasTimeTags, useFullPathName); });
  const std::size_t count = records.size() - first;
  stats_.assign(count, SignalStats{});
  pending_.assign(count, Pending{});
  gathered_.assign(count, 0);  // a signal is gathered at most once per key
  gatheredCount_ = 0;
  clocks_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const HDDspWaveData& wave = *records[first + i];
    if (!wave.isClock) continue;
    ClockSource clock;
    clock.signal = static_cast<std::uint32_t>(i);
    clock.step = HDSWaUtils::getClkSampleStep(wave, hasTimeTags);
    clock.count = HDSWaUtils::getClkSampleCount(wave, hasTimeTags);
    clocks_.push_back(clock);
  }
  widths_.clear();
  for (std::size_t i = 0; i < count; ++i) widths_.push_back(records[first + i]->width);
  runs_.assign(1, Run{reader_->offset(), reader_->linesRead(), 0});
  runCount_ = 1;
}

void HDSWaWfvStream::warnIfCutShort() const { reader_->warnIfCutShort(); }

void HDSWaWfvStream::forgetGathered_() {
  for (std::size_t i = 0; i < gatheredCount_; ++i) pending_[gathered_[i]].gathered = false;
  gatheredCount_ = 0;
  gatheredInOrder_ = true;
}

void HDSWaWfvStream::startPass_() {
  std::fill(stats_.begin(), stats_.end(), SignalStats{});
  forgetGathered_();
  nextReport_ = 0;
}

void HDSWaWfvStream::pushClocks_(std::vector<Head>& heap) {
  for (std::size_t i = 0; i < clocks_.size(); ++i) {
    clocks_[i].next = 0;
    if (clocks_[i].count > 0) heap.push_back(Head{clocks_[i].key(), 0, static_cast<std::uint32_t>(i)});
  }
  std::make_heap(heap.begin(), heap.end(), HeapOrder());
}

// A clock's samples at `key`: one, or all of them when its step is 0 (the last one stays).
void HDSWaWfvStream::takeClock_(ClockSource& clock, double key, std::vector<Head>& heap) {
  while (clock.next < clock.count && clock.key() == key) {
    Value& v = gather_(clock.signal, clock.key()).value;
    v.kind_ = Value::Kind::Clock;
    v.high_ = clock.next % 2 == 0;
    ++clock.next;
  }
  if (clock.next < clock.count) {
    heap.push_back(Head{clock.key(), 0, static_cast<std::uint32_t>(&clock - clocks_.data())});
    std::push_heap(heap.begin(), heap.end(), HeapOrder());
  }
}

// A later sample of a signal at an equal key replaces the earlier one, and the key
// stays that of the first, as in the records' map. The caller sets the value.
inline HDSWaWfvStream::Pending& HDSWaWfvStream::gather_(std::uint32_t signal, double key) {
  Pending& p = pending_[signal];
  if (!p.gathered) {
    p.gathered = true;
    p.key = key;
    if (gatheredCount_ > 0 && gathered_[gatheredCount_ - 1] > signal) gatheredInOrder_ = false;
    gathered_[gatheredCount_++] = signal;
  }
  return p;
}

void HDSWaWfvStream::Sink::block(const Handed* samples, std::size_t count, const char* digits) {
  Value value;
  for (std::size_t i = 0; i < count; ++i) {
    value.kind_ = samples[i].text ? Value::Kind::Text : Value::Kind::Digits;
    value.raw_ = samples[i].text ? samples[i].textAt(digits) : digits + samples[i].at;
    value.size_ = samples[i].given;
    value.extension_ = samples[i].extension;
    sample(samples[i].key, samples[i].signal, value);
  }
}

void HDSWaWfvStream::Value::digits(char* out, std::size_t width) const {
  switch (kind_) {
    case Kind::Digits: {
      const std::size_t given = std::min<std::size_t>(size_, width);
      std::memset(out, extension_, width - given);
      std::memcpy(out + width - given, raw_ + size_ - given, given);
      return;
    }
    case Kind::Clock:
      if (width == 0) return;
      out[0] = high_ ? '1' : '0';
      std::memset(out + 1, '0', width - 1);
      return;
    case Kind::Text: {
      const std::size_t n = std::min<std::size_t>(size_, width);
      if (!HDSWaWfvRules::textDigits(raw_, n, out)) {
        std::memset(out, 'x', width);
      } else if (n < width) {
        std::memset(out + n, '0', width - n);
      }
      return;
    }
    case Kind::Binary:
      if (!known_) {
        std::memset(out, 'x', width);
        return;
      }
      if (width != bits_) throw HEXAlgException("HDSWaWfvStream: a binary value is as wide as its signal");
      HDSWaWfvRules::binaryDigits(reinterpret_cast<const unsigned char*>(raw_), size_, width, out);
      return;
  }
}

std::size_t HDSWaWfvStream::Value::given(std::size_t width) const {
  switch (kind_) {
    case Kind::Digits:
      return size_;
    case Kind::Clock:
      return high_ ? width : 1;
    case Kind::Text:
      return width;
    case Kind::Binary:
      break;
  }
  if (!known_) return 1;
  return std::max<std::size_t>(1, std::min<std::size_t>(width, 8 * std::size_t(size_)));
}

void HDSWaWfvStream::Value::lowDigits(char* out, std::size_t width) const {
  if (kind_ == Kind::Digits) {
    std::memcpy(out, raw_, size_);
  } else if ((kind_ == Kind::Clock && high_) || kind_ == Kind::Text) {
    digits(out, width);  // all of its digits
  } else if (kind_ == Kind::Clock || !known_) {
    out[0] = kind_ == Kind::Clock ? '0' : 'x';
  } else {
    if (width != bits_) throw HEXAlgException("HDSWaWfvStream: a binary value is as wide as its signal");
    // The bits its bytes hold, as a value of that many digits.
    HDSWaWfvRules::binaryDigits(reinterpret_cast<const unsigned char*>(raw_), size_, given(width), out);
  }
}

std::size_t HDSWaWfvStream::Value::shortestOther_(char* out, std::size_t width) const {
  lowDigits(out, width);
  return given(width);
}

// The packer of a read-ahead is called without a virtual call: it is the one sink
// that takes every sample of a large file.
void HDSWaWfvStream::handOut_(Sink* sink) {
  if (sink && sink == packer_) {
    handOutTo_(static_cast<HDSWaSampleHandoff::Packer*>(packer_));
  } else {
    handOutTo_(sink);
  }
}

template <typename S>
void HDSWaWfvStream::handOutTo_(S* sink) {
  const std::uint32_t* const gathered = gathered_.data();
  if (!gatheredInOrder_) std::sort(gathered_.begin(), gathered_.begin() + static_cast<std::ptrdiff_t>(gatheredCount_));
  for (std::size_t i = 0; i < gatheredCount_; ++i) {
    const std::uint32_t signal = gathered[i];
    Pending& p = pending_[signal];
    p.gathered = false;
    SignalStats& stats = stats_[signal];
    if (stats.samples++ == 0) stats.firstKey = p.key;
    stats.lastKey = p.key;
    if (sink) sink->sample(p.key, signal, p.value);
  }
  gatheredCount_ = 0;
  gatheredInOrder_ = true;
}

void HDSWaWfvStream::report_(std::uint64_t done) {
  if (!progress_ || done < nextReport_) return;
  progress_(done, map_->size());
  nextReport_ = done + std::max(kReportAtLeast, map_->size() / kReportShare);
}

void HDSWaWfvStream::releaseBehind_(std::uint64_t& released, std::uint64_t offset, std::uint64_t every) const {
  if (offset < released + every) return;
  map_->release(released, offset - every / 8);
  released = offset - every / 8;
}

void HDSWaWfvStream::reportEnd_() {
  if (progress_) progress_(map_->size(), map_->size());
}

inline bool HDSWaWfvStream::next_(HDSWaWfvSample& sample, double& key, Position& at) {
  at.offset = reader_->offset();
  at.line = reader_->linesRead();
  if (!reader_->nextRawSample(sample)) return false;
  key = 2.0 * sample.time;
  return true;
}

HDSWaWfvStream::Pass HDSWaWfvStream::readSamples(Sink* sink) {
  if (readAhead_ && sink) return handedOver_(sink, [this](Sink* ahead) { return readSamplesHere_(ahead); });
  return readSamplesHere_(sink);
}

// The pass runs on the helper with its own progress, which packs each report in with
// the samples; the outer check sees a file changed while the blocks were written.
template <typename F>
HDSWaWfvStream::Pass HDSWaWfvStream::handedOver_(Sink* sink, F&& pass) {
  struct Restore {
    std::function<void(std::uint64_t, std::uint64_t)>& progress;
    std::function<void(std::uint64_t, std::uint64_t)> saved;
    ~Restore() { progress = std::move(saved); }
  } restore{progress_, std::move(progress_)};
  const auto& report = restore.saved;
  HDSWaSampleHandoff handoff(widths_, *readAhead_, std::string_view(map_->data(), map_->size()));
  return guarded_([&] {
    return handoff.run(
        [&](HDSWaSampleHandoff::Packer& ahead, const HDSWaSampleHandoff::Progress& progress) {
          progress_ = report ? progress : nullptr;
          packer_ = &ahead;
          struct Forget {
            Sink*& packer;
            ~Forget() { packer = nullptr; }
          } forget{packer_};
          return pass(&ahead);
        },
        *sink, report);
  });
}

HDSWaWfvStream::Pass HDSWaWfvStream::readSamplesHere_(Sink* sink) {
  return guarded_([&] {
    map_->adviseSequential();
    startPass_();
    std::vector<Head> heap;
    pushClocks_(heap);
    HDSWaWfvSample head;
    double key = 0.0;
    Position at;
    std::uint64_t released = 0;
    bool haveHead = next_(head, key, at);
    while (haveHead || !heap.empty()) {
      double group = haveHead ? key : heap.front().key;
      if (!heap.empty() && heap.front().key < group) group = heap.front().key;
      while (!heap.empty() && heap.front().key == group) {
        std::pop_heap(heap.begin(), heap.end(), HeapOrder());
        const Head clock = heap.back();
        heap.pop_back();
        takeClock_(clocks_[clock.source], group, heap);
      }
      if (haveHead && key == group) {
        std::uint64_t records = 0;
        do {
          gather_(head.signal, key).value = Value(head);
          ++records;
          haveHead = next_(head, key, at);
        } while (haveHead && key == group);
        runs_.back().records += records;
        if (haveHead && key < group) return findRuns_(head, key, at);
      }
      handOut_(sink);
      report_(reader_->offset());
      releaseBehind_(released, reader_->offset(), kReleaseEvery);
    }
    dataEnd_ = at.offset;
    reportEnd_();
    return Pass::Complete;
  });
}

// The times went back at `head`: what was handed out is void. The rest of the file is
// read for where each run of ascending times starts, and checked on the way.
HDSWaWfvStream::Pass HDSWaWfvStream::findRuns_(HDSWaWfvSample& head, double key, const Position& at) {
  forgetGathered_();
  runs_.push_back(Run{at.offset, at.line, 1});
  runCount_ = runs_.size();
  if (runs_.size() > maxRuns_) return sortInPieces_();
  double last = key;
  Position next;
  std::uint64_t released = 0;
  while (next_(head, key, next)) {
    if (key < last) {
      if (runs_.size() >= maxRuns_) return sortInPieces_();
      runs_.push_back(Run{next.offset, next.line, 0});
      runCount_ = runs_.size();
    }
    ++runs_.back().records;
    last = key;
    report_(reader_->offset());
    releaseBehind_(released, reader_->offset(), kReleaseEvery);
  }
  dataEnd_ = next.offset;
  reportEnd_();
  return Pass::NeedsMerge;
}

// Too many runs to merge side by side: the samples are read again from the first, a
// piece at a time, and each piece goes to the scratch file sorted, to be merged with
// the others. Reading checks every sample again, as the first pass did, in file order.
HDSWaWfvStream::Pass HDSWaWfvStream::sortInPieces_() {
  const Run first = runs_.front();
  std::vector<Run>().swap(runs_);
  scratch_ = std::make_unique<HUTScratchFile>();
  if (!scratch_->create(scratchFolder_)) {
    const std::string why = scratch_->error();
    std::error_code ec;
    const std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (ec || !scratch_->create(temp)) {
      throw HEXError("Cannot sort the samples of '" + ComMsgInputContext::shown(path_) +
                     "', whose times go back more often than they can be merged: " + why + ".");
    }
  }
  const std::uint64_t dataBytes = map_->size() - first.offset;
  const std::size_t perPiece =
      std::max<std::size_t>(pieceSamples_, static_cast<std::size_t>(dataBytes / kLeastSampleBytes / kMaxPieces + 1));
  std::vector<PieceSample> piece;
  piece.reserve(std::min<std::size_t>(perPiece, static_cast<std::size_t>(dataBytes / kLeastSampleBytes + 1)));
  reader_->moveTo(first.offset, first.line, map_->size());
  nextReport_ = 0;
  runCount_ = 1;
  double last = -std::numeric_limits<double>::infinity();
  HDSWaWfvSample head;
  double key = 0.0;
  Position at;
  std::uint64_t pieceStart = first.offset;
  while (next_(head, key, at)) {
    if (key < last) ++runCount_;
    last = key;
    piece.push_back(PieceSample{key, head.raw, static_cast<std::uint32_t>(head.rawSize), head.signal,
                                static_cast<std::uint32_t>(piece.size()), head.text, head.known, head.plain});
    if (piece.size() == perPiece || reader_->offset() - pieceStart >= kPieceBytes) {
      writePiece_(piece);
      // The piece is written: the file's pages behind it are no longer needed.
      map_->release(0, reader_->offset());
      pieceStart = reader_->offset();
    }
    report_(reader_->offset());
  }
  writePiece_(piece);
  dataEnd_ = at.offset;
  map_->release(0, map_->size());
  if (!scratch_->map()) throw HEXError("Cannot sort the samples of '" + ComMsgInputContext::shown(path_) + "': " + scratch_->error() + ".");
  reportEnd_();
  return Pass::NeedsMerge;
}

// The piece in order of key (for equal keys, of the file), into the scratch file.
void HDSWaWfvStream::writePiece_(std::vector<PieceSample>& piece) {
  if (piece.empty()) return;
  std::sort(piece.begin(), piece.end(), [](const PieceSample& a, const PieceSample& b) {
    return a.key != b.key ? a.key < b.key : a.order < b.order;
  });
  Piece written;
  written.offset = scratch_->size();
  bool ok = true;
  for (const PieceSample& p : piece) {
    char head[kPieceSampleHead];
    const unsigned char flags = static_cast<unsigned char>((p.text ? 1 : 0) | (p.known ? 2 : 0) | (p.plain ? 4 : 0));
    std::memcpy(head, &p.key, 8);
    std::memcpy(head + 8, &p.signal, 4);
    std::memcpy(head + 12, &flags, 1);
    std::memcpy(head + 13, &p.rawSize, 4);
    ok = ok && scratch_->append(head, sizeof head) && scratch_->append(p.raw, p.rawSize);
  }
  if (!ok) throw HEXError("Cannot sort the samples of '" + ComMsgInputContext::shown(path_) + "': " + scratch_->error() + ".");
  written.end = scratch_->size();
  pieces_.push_back(written);
  piece.clear();
}

// The piece's next sample as its head; false when it has no more.
bool HDSWaWfvStream::advancePiece_(Piece& piece) const {
  if (piece.offset >= piece.end) return false;
  const char* at = scratch_->data() + piece.offset;
  HDSWaWfvSample& s = piece.head;
  unsigned char flags = 0;
  std::uint32_t rawSize = 0;
  std::memcpy(&piece.key, at, 8);
  std::memcpy(&s.signal, at + 8, 4);
  std::memcpy(&flags, at + 12, 1);
  std::memcpy(&rawSize, at + 13, 4);
  s.time = piece.key / 2.0;
  s.text = flags & 1;
  s.known = (flags & 2) != 0;
  s.plain = s.text && (flags & 4) != 0;
  s.raw = at + kPieceSampleHead;
  s.rawSize = rawSize;
  s.bits = s.text ? rawSize : static_cast<std::size_t>(widths_[s.signal]);
  s.blocks = nullptr;
  piece.offset += kPieceSampleHead + rawSize;
  return true;
}

// The cursor's next record; false when its run has no more. A run that no longer
// holds what the first pass found in it means the file changed.
bool HDSWaWfvStream::advance_(Cursor& cursor) {
  if (cursor.left == 0) {
    if (cursor.offset != cursor.end) failChanged_();
    return false;
  }
  reader_->moveTo(cursor.offset, cursor.line, cursor.end);
  if (!reader_->nextRawSample(cursor.head)) failChanged_();
  cursor.offset = reader_->offset();
  cursor.line = reader_->linesRead();
  --cursor.left;
  const double key = 2.0 * cursor.head.time;
  if (key < cursor.key) failChanged_();
  cursor.key = key;
  return true;
}

// Each run's cursor at its first record, on the heap behind the clocks.
std::vector<HDSWaWfvStream::Cursor> HDSWaWfvStream::openRuns_(std::vector<Head>& heap, std::uint64_t& done) {
  const auto firstRun = static_cast<std::uint32_t>(clocks_.size());
  std::vector<Cursor> cursors(runs_.size());
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    Cursor& c = cursors[i];
    c.offset = runs_[i].offset;
    c.line = runs_[i].line;
    c.end = i + 1 < runs_.size() ? runs_[i + 1].offset : dataEnd_;
    c.left = runs_[i].records;
    c.released = c.offset;
    c.key = -std::numeric_limits<double>::infinity();
    if (!advance_(c)) continue;
    done += c.offset - runs_[i].offset;
    heap.push_back(Head{c.key, static_cast<std::uint32_t>(i + 1), firstRun + static_cast<std::uint32_t>(i)});
  }
  std::make_heap(heap.begin(), heap.end(), HeapOrder());
  return cursors;
}

// A run's samples at `key`; the run goes back on the heap at its next key.
void HDSWaWfvStream::takeRun_(Cursor& cursor, const Head& at, std::vector<Head>& heap) {
  bool more = true;
  do {
    gather_(cursor.head.signal, cursor.key).value = Value(cursor.head);
    more = advance_(cursor);
  } while (more && cursor.key == at.key);
  if (more) {
    heap.push_back(Head{cursor.key, at.rank, at.source});
    std::push_heap(heap.begin(), heap.end(), HeapOrder());
  }
}

void HDSWaWfvStream::merge(Sink* sink) {
  if (readAhead_ && sink) {
    handedOver_(sink, [this](Sink* ahead) {
      mergeHere_(ahead);
      return Pass::Complete;
    });
  } else {
    mergeHere_(sink);
  }
}

void HDSWaWfvStream::mergeHere_(Sink* sink) {
  guarded_([&] {
    if (scratch_) {
      mergePieces_(sink);
    } else {
      mergeRuns_(sink);
    }
  });
}

void HDSWaWfvStream::mergeRuns_(Sink* sink) {
  map_->adviseScattered();
  startPass_();
  std::vector<Head> heap;
  pushClocks_(heap);
  std::uint64_t done = 0;
  std::vector<Cursor> cursors = openRuns_(heap, done);
  const auto firstRun = static_cast<std::uint32_t>(clocks_.size());
  const std::uint64_t releaseEvery = std::max<std::uint64_t>(kReleaseAtLeast, kReleaseEvery / runs_.size());
  while (!heap.empty()) {
    const double group = heap.front().key;
    while (!heap.empty() && heap.front().key == group) {
      std::pop_heap(heap.begin(), heap.end(), HeapOrder());
      const Head h = heap.back();
      heap.pop_back();
      if (h.source < firstRun) {
        takeClock_(clocks_[h.source], group, heap);
        continue;
      }
      Cursor& c = cursors[h.source - firstRun];
      const std::uint64_t from = c.offset;
      takeRun_(c, h, heap);
      done += c.offset - from;
      releaseBehind_(c.released, c.offset, releaseEvery);
    }
    handOut_(sink);
    report_(done);
  }
  reportEnd_();
}

void HDSWaWfvStream::mergePieces_(Sink* sink) {
  startPass_();
  std::vector<Head> heap;
  pushClocks_(heap);
  const auto firstPiece = static_cast<std::uint32_t>(clocks_.size());
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    Piece& p = pieces_[i];
    p.released = p.offset;
    if (advancePiece_(p)) {
      heap.push_back(Head{p.key, static_cast<std::uint32_t>(i + 1), firstPiece + static_cast<std::uint32_t>(i)});
    }
  }
  std::make_heap(heap.begin(), heap.end(), HeapOrder());
  const std::uint64_t releaseEvery =
      std::max<std::uint64_t>(kReleaseAtLeast, kReleaseEvery / std::max<std::size_t>(pieces_.size(), 1));
  const double share = static_cast<double>(map_->size()) / static_cast<double>(std::max<std::uint64_t>(scratch_->size(), 1));
  std::uint64_t done = 0;
  while (!heap.empty()) {
    const double group = heap.front().key;
    while (!heap.empty() && heap.front().key == group) {
      std::pop_heap(heap.begin(), heap.end(), HeapOrder());
      const Head h = heap.back();
      heap.pop_back();
      if (h.source < firstPiece) {
        takeClock_(clocks_[h.source], group, heap);
        continue;
      }
      Piece& p = pieces_[h.source - firstPiece];
      const std::uint64_t from = p.offset;
      bool more = true;
      do {
        gather_(p.head.signal, p.key).value = Value(p.head);
        more = advancePiece_(p);
      } while (more && p.key == group);
      if (more) {
        heap.push_back(Head{p.key, h.rank, h.source});
        std::push_heap(heap.begin(), heap.end(), HeapOrder());
      }
      done += p.offset - from;
      if (p.offset >= p.released + releaseEvery) {
        scratch_->release(p.released, p.offset - releaseEvery / 8);
        p.released = p.offset - releaseEvery / 8;
      }
    }
    handOut_(sink);
    report_(static_cast<std::uint64_t>(static_cast<double>(done) * share));
  }
  reportEnd_();
}
