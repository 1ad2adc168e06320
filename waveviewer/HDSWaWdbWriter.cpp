#include "waveviewer/HDSWaWdbWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <queue>
#include <typeinfo>

#include <boost/format.hpp>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "waveviewer/HDDspWaveData.h"
#include "waveviewer/HDSWaIData.h"
#include "waveviewer/HDSWaSampleCursor.h"

using WVDAppInterface::WVDWdbWriter;

namespace {

WVDWdbWriter::Value valueOf(const HDDspTimeDataPair& pair, std::size_t k) {
  if (k >= pair.valids.size() || !pair.valids.test(k)) return WVDWdbWriter::VALUE_X;
  return k < pair.values.size() && pair.values.test(k) ? WVDWdbWriter::VALUE_1 : WVDWdbWriter::VALUE_0;
}

// Each byte as the eight digits of its bits, lowest bit first.
struct ByteDigits {
  char of[256][8];
  constexpr ByteDigits() : of() {
    for (unsigned b = 0; b < 256; ++b) {
      for (unsigned j = 0; j < 8; ++j) of[b][j] = static_cast<char>('0' + ((b >> j) & 1u));
    }
  }
};
constexpr ByteDigits kByteDigits;

using Block = boost::dynamic_bitset<unsigned long>::block_type;

// The `width` digits of a value of `bits` bits in `words`, bit 0 (the most significant)
// first, into `digits`; bits past `bits` are 0. The bits of `words` past `bits` are 0.
void toDigits(const Block* words, std::size_t bits, bool known, std::size_t width, std::vector<char>& digits) {
  constexpr std::size_t kBlockBytes = sizeof(Block);
  const std::size_t have = std::min(bits, width);
  // Whole blocks are turned into digits, so the buffer reaches past `width` to the next block.
  const std::size_t blocks = (have + 8 * kBlockBytes - 1) / (8 * kBlockBytes);
  digits.resize(std::max(width, blocks * 8 * kBlockBytes));
  char* out = digits.data();
  if (!known) {
    std::memset(out, 'x', width);
    return;
  }
  for (std::size_t b = 0; b < blocks; ++b) {
    Block block = words[b];
    for (std::size_t k = 0; k < kBlockBytes; ++k, block >>= 8) {
      std::memcpy(out + 8 * (b * kBlockBytes + k), kByteDigits.of[block & 0xFF], 8);
    }
  }
  if (width > have) std::memset(out + have, '0', width - have);
}

// The blocks of a sample's bits: a bitset keeps the bits past its size zero.
class SampleBlocks {
public:
  explicit SampleBlocks(const HDDspDataValidPair& sample) {
    if (sample.data.num_blocks() > std::size(small_)) {
      large_.resize(sample.data.num_blocks());
      words_ = large_.data();
    }
    boost::to_block_range(sample.data, words_);
  }
  const Block* words() const { return words_; }

private:
  Block small_[4];
  std::vector<Block> large_;
  Block* words_ = small_;
};

}  // namespace

bool HDDspEventTimeComp::operator()(const HDDspScalarSimData& a, const HDDspScalarSimData& b) const {
  if (a.time != b.time) return a.time < b.time;
  return a.scalarIndex < b.scalarIndex;
}

// The waves behind the declared nets and buses, each with the scalar index of its first bit.
struct HDSWaWdbWriter::Span {
  unsigned int firstIndex = 0;
  int width = 0;
  const HDSWaAbstractData* wave = nullptr;
};

// Sends events to the database, giving each new time its setTime first.
class HDSWaWdbWriter::Emitter {
public:
  Emitter(WVDWdbWriter& db, bool hasTimeTags, bool timeZeroIsSet, std::function<bool()> stopCheck)
      : db_(db),
        direct_(typeid(db) == typeid(WVDWdbWriter)),
        hasTimeTags_(hasTimeTags),
        haveTime_(timeZeroIsSet),
        stopCheck_(std::move(stopCheck)) {}

  // Moves to the time of `key`; then write() puts events there.
  void at(double key) {
    if (stopCheck_ && --untilStopCheck_ == 0) checkStop();
    if (haveKey_ && key == key_) return;  // the same time again, as in most samples of one step
    moveTo_(key);
  }
  [[gnu::noinline]] void moveTo_(double key) {
    haveKey_ = true;
    key_ = key;
    const long long t = toDatabaseTime(key, hasTimeTags_);
    if (!haveTime_ || t != time_) {
      db_.setTime(t);
      time_ = t;
      haveTime_ = true;
    }
  }
  // One call per bit of every sample: the plain database writer is called without
  // the virtual dispatch, a subclass (a test's recording one) through it.
  void write(unsigned int scalarIndex, WVDWdbWriter::Value value) {
    if (direct_) {
      db_.writeEventDirect(scalarIndex + 1, value);
    } else {
      db_.writeEvent(scalarIndex + 1, value);
    }
  }
  // All bits of one sample of a wave whose first bit is scalar `firstIndex`, read the
  // way a wave's getData reads them: unknown when bit 0 of `valid` is not set, and a
  // bit the sample lacks is 0. `digits` is scratch space.
  void writeSample(unsigned int firstIndex, int width, const HDDspDataValidPair& sample, std::vector<char>& digits) {
    const bool known = !sample.valid.empty() && sample.valid.test(0);
    writeBits(firstIndex, width, SampleBlocks(sample).words(), sample.data.size(), known, digits);
  }
  // The same for a value of `bits` bits in `words`.
  void writeBits(unsigned int firstIndex, int width, const Block* words, std::size_t bits, bool known,
                 std::vector<char>& digits) {
    const auto w = static_cast<std::size_t>(width);
    if (!direct_) {
      constexpr std::size_t kBlockBits = 8 * sizeof(Block);
      for (std::size_t bit = 0; bit < w; ++bit) {
        const bool one = bit < bits && ((words[bit / kBlockBits] >> (bit % kBlockBits)) & 1u);
        write(firstIndex + static_cast<unsigned int>(bit),
              !known ? WVDWdbWriter::VALUE_X : one ? WVDWdbWriter::VALUE_1 : WVDWdbWriter::VALUE_0);
      }
      return;
    }
    toDigits(words, bits, known, w, digits);
    db_.writeEvents(firstIndex + 1, digits.data(), w);
  }
  // The same for a value given by its lowest `given` digits, every digit above them
  // being `extension`.
  void writeDigits(unsigned int firstIndex, int width, const char* digits, std::size_t given, char extension) {
    const auto w = static_cast<std::size_t>(width);
    for (std::size_t bit = 0; bit < w; ++bit) {
      const char c = bit + given < w ? extension : digits[bit + given - w];
      write(firstIndex + static_cast<unsigned int>(bit),
            c == '1' ? WVDWdbWriter::VALUE_1 : c == '0' ? WVDWdbWriter::VALUE_0 : WVDWdbWriter::VALUE_X);
    }
  }
  // Where the lowest `given` digits of a whole net or bus at the current time go:
  // straight into the plain database writer's value; null when it is not that writer
  // or not a whole one.
  char* valueToFill(unsigned int firstIndex, int width, std::size_t given, char extension) {
    return direct_ ? db_.valueToFill(firstIndex + 1, static_cast<std::size_t>(width), given, extension) : nullptr;
  }
  // The variable of a whole net or bus, for WVDWdbWriter::setWhole; -1 when it is not
  // that writer or not a whole one.
  long wholeVariable(unsigned int firstIndex, int width) const {
    return direct_ ? db_.wholeVariable(firstIndex + 1, static_cast<std::size_t>(width)) : -1;
  }
  void event(double key, unsigned int scalarIndex, WVDWdbWriter::Value value) {
    at(key);
    write(scalarIndex, value);
  }
  bool hasTimeTags() const { return hasTimeTags_; }
  [[gnu::noinline]] void checkStop() {
    untilStopCheck_ = kSamplesPerStopCheck;
    if (stopCheck_ && stopCheck_()) {
      throw HEXUserInterrupt(
          "Writing the waveform database was stopped at the user's request; an earlier database is left as it was.");
    }
  }

private:
  static constexpr unsigned kSamplesPerStopCheck = 4096;

  WVDWdbWriter& db_;
  bool direct_;
  bool hasTimeTags_;
  bool haveTime_;
  std::function<bool()> stopCheck_;
  unsigned untilStopCheck_ = kSamplesPerStopCheck;
  long long time_ = 0;
  bool haveKey_ = false;
  double key_ = 0.0;
};

HDSWaWdbWriter::HDSWaWdbWriter(const std::string& wdbPath, HDSWaIData* data) : waveDataInterface(data) {
  HUTFile file(wdbPath);
  file.getParent(directory);
  file.getName(fileName);
  if (!HUTFile(directory).isDir()) {
    throw HEXUserException(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, "dsp",
                                                                   ComMsgMgr::MSG_ERROR, "@39-167@%s", directory));
  }
}

HDSWaWdbWriter::~HDSWaWdbWriter() {
  directory.clear();
  fileName.clear();
  waveDataInterface = nullptr;
}

std::string HDSWaWdbWriter::getWdbFile() const { return (boost::format("%s/%s") % directory % fileName).str(); }

long long HDSWaWdbWriter::toDatabaseTime(double key, bool hasTimeTags) {
  // With time tags the key is twice a time in nanoseconds; it is rounded to the nearest
  // picosecond, because a time like 3 x 0.3 lies a hair below 0.9 in binary and would
  // otherwise fall a whole picosecond early.
  const double scaled = hasTimeTags ? 500.0 * key : key;
  // Converting a double outside the range of the target type is undefined, so check first.
  if (!(scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0)) {
    throw HEXDataException((boost::format("The event time %g does not fit the waveform database") % key).str());
  }
  long long k = static_cast<long long>(scaled);
  if (hasTimeTags) {
    // Halves away from zero, as llround does, without its call for every event.
    const double rest = scaled - static_cast<double>(k);
    if (rest >= 0.5) {
      ++k;
    } else if (rest <= -0.5) {
      --k;
    }
  }
  return k;
}

std::unique_ptr<WVDWdbWriter> HDSWaWdbWriter::createDatabaseWriter(const std::string& wdbFile,
                                                                   const std::string& dir) {
  return std::make_unique<WVDWdbWriter>(wdbFile, dir);
}

void HDSWaWdbWriter::write(bool hasTimeTags, bool sortEvents) {
  if (!waveDataInterface) throw HEXAlgException("NULL waveDataInterface in HDSWaWdbWriter");
  std::unique_ptr<WVDWdbWriter> db = createDatabaseWriter(getWdbFile(), directory);
  std::vector<Span> spans;
  declare_(*db, hasTimeTags, spans);
  db->finishDesignModel();
  db->startEventSection();
  // The sorted order gives its first event a time of its own, also at time 0; the
  // merged order starts at time 0 without one.
  Emitter out(*db, hasTimeTags, !sortEvents, stopCheck);
  if (!sortEvents) {
    writeMerged_(out);
  } else if (!spans.empty()) {
    writeSortedByWave_(out, spans);
  } else {
    writeSortedByScalar_(out);
  }
  out.checkStop();
  db->finishEventSection();
  db->finishWdbFile();
}

struct HDSWaWdbWriter::Stream::State {
  std::unique_ptr<WVDWdbWriter> db;
  std::unique_ptr<Emitter> out;
  std::vector<char> digits;  // for a sample that cannot go straight into the database's value
  unsigned int firstIndex = 0;
  int width = 0;
  std::size_t given = 0;
  char extension = '0';
  bool pending = false;
};

HDSWaWdbWriter::Stream::Stream(std::unique_ptr<State> state) : state_(std::move(state)), db_(state_->db.get()) {}

void HDSWaWdbWriter::Stream::moveTo_(double key) {
  State& s = *state_;
  if (untilStopCheck_ == 0) {
    untilStopCheck_ = kSamplesPerStopCheck;
    s.out->checkStop();
  }
  s.out->at(key);
  key_ = key;
  haveKey_ = true;
}

void HDSWaWdbWriter::Stream::checkDigits_(int width, std::size_t given, char extension) {
  if (given == 0 || given > static_cast<std::size_t>(std::max(width, 0)) || (extension != '0' && extension != 'x')) {
    throw HEXAlgException("HDSWaWdbWriter::Stream: a value gives 1 to its width of digits, extended by 0 or x");
  }
}

HDSWaWdbWriter::Stream::~Stream() = default;

char* HDSWaWdbWriter::Stream::digits(double key, unsigned int firstIndex, int width, std::size_t given,
                                     char extension) {
  State& s = *state_;
  at_(key);
  checkDigits_(width, given, extension);
  if (char* value = s.out->valueToFill(firstIndex, width, given, extension)) return value;
  s.digits.resize(given);
  s.firstIndex = firstIndex;
  s.width = width;
  s.given = given;
  s.extension = extension;
  s.pending = true;
  return s.digits.data();
}

long HDSWaWdbWriter::Stream::wave(unsigned int firstIndex, int width) const {
  return width > 0 ? state_->out->wholeVariable(firstIndex, width) : -1;
}

void HDSWaWdbWriter::Stream::put() {
  State& s = *state_;
  if (!s.pending) return;
  s.pending = false;
  s.out->writeDigits(s.firstIndex, s.width, s.digits.data(), s.given, s.extension);
}

void HDSWaWdbWriter::Stream::finish() {
  state_->out->checkStop();
  state_->db->finishEventSection();
  state_->db->finishWdbFile();
}

std::unique_ptr<HDSWaWdbWriter::Stream> HDSWaWdbWriter::startStream(bool hasTimeTags) {
  if (!waveDataInterface) throw HEXAlgException("NULL waveDataInterface in HDSWaWdbWriter");
  auto state = std::make_unique<Stream::State>();
  state->db = createDatabaseWriter(getWdbFile(), directory);
  std::vector<Span> spans;
  declare_(*state->db, hasTimeTags, spans);
  // The samples name their scalars as whole waves do; a view of anything else cannot take them.
  if (spans.empty() && waveDataInterface->getTotalDataWidth() > 0) {
    throw HEXAlgException("HDSWaWdbWriter: a streamed database needs a view of whole waves");
  }
  state->db->finishDesignModel();
  state->db->startEventSection();
  // Every sample is a whole value of its net or bus: the plain writer puts each line
  // out as it comes (a subclass, a test's recording one, sees every call as ever).
  WVDWdbWriter& db = *state->db;
  if (typeid(db) == typeid(WVDWdbWriter)) db.takeWholeValuesOnly();
  // The order of write(hasTimeTags, true): its first event gets a time of its own, also at time 0.
  state->out = std::make_unique<Emitter>(*state->db, hasTimeTags, false, stopCheck);
  return std::unique_ptr<Stream>(new Stream(std::move(state)));
}

void HDSWaWdbWriter::declare_(WVDWdbWriter& db, bool hasTimeTags, std::vector<Span>& spans) {
  HDSWaIData& data = *waveDataInterface;
  db.startDesignModel();
  if (hasTimeTags) {
    db.setHasTimeTags();
  } else {
    db.setHasSampleNumbers();
  }
  auto addSpan = [&](unsigned int scalarID, int width) {
    HDSWaAbstractData* wave = nullptr;
    try {
      wave = data.getWaveData(scalarID);
    } catch (const std::exception&) {
      wave = nullptr;
    }
    spans.push_back(Span{scalarID - 1, width, wave});
  };
  const unsigned int nets = data.getNetCount();
  for (unsigned int i = 0; i < nets; ++i) {
    unsigned int scalarID = 0;
    std::string scope, name;
    data.getNet(static_cast<int>(i), scalarID, scope, name);
    db.addScalar(scope, name, scalarID);
    addSpan(scalarID, 1);
  }
  const unsigned int buses = data.getBusCount();
  for (unsigned int i = 0; i < buses; ++i) {
    unsigned int scalarID = 0;
    int msb = 0, lsb = 0;
    std::string scope, name, fullName;
    data.getBus(static_cast<int>(i), scalarID, scope, name, fullName, msb, lsb);
    db.addBus(scope, name, scalarID, msb, lsb);
    addSpan(scalarID, std::abs(msb - lsb) + 1);
  }
  // Walking whole waves is only right when they cover every scalar exactly once
  // with the widths declared; any other view is walked scalar by scalar.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.firstIndex < b.firstIndex; });
  unsigned long long next = 0;
  for (const Span& s : spans) {
    if (!s.wave || s.firstIndex != next || s.wave->getWidth() != s.width) {
      spans.clear();
      return;
    }
    next += static_cast<unsigned long long>(s.width);
  }
  if (next != data.getTotalDataWidth()) spans.clear();
}

// All bits of a wave share its sample times, so the waves' own time-ordered samples
// are merged sample by sample (ties to the wave of the lower scalars), and each sample
// gives its bits in scalar order: exactly the order of whole key and then scalar index,
// without copying a single event. A clock's synthesised samples are made on the way.
void HDSWaWdbWriter::writeSortedByWave_(Emitter& out, const std::vector<Span>& spans) {
  struct Next {
    double key;
    std::uint32_t span;
    bool operator>(const Next& o) const { return key != o.key ? key > o.key : span > o.span; }
  };
  std::vector<HDSWaSampleCursor> cursor;
  std::vector<Next> heap;
  std::vector<char> digits;
  cursor.reserve(spans.size());
  auto pushNext = [&](std::uint32_t i) {
    if (cursor[i].atEnd()) return false;
    const double key = cursor[i].key();
    toDatabaseTime(key, out.hasTimeTags());  // a key that cannot be written stops here, never reaching the heap
    heap.push_back(Next{key, i});
    std::push_heap(heap.begin(), heap.end(), std::greater<Next>());
    return true;
  };
  for (std::uint32_t i = 0; i < spans.size(); ++i) {
    cursor.emplace_back(*spans[i].wave);
    pushNext(i);
  }
  static const Block kLevel[2] = {0, 1};  // a synthesised clock sample: its first bit low or high
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<Next>());
    const Next next = heap.back();
    heap.pop_back();
    const Span& s = spans[next.span];
    HDSWaSampleCursor& c = cursor[next.span];
    out.at(next.key);
    if (const HDDspDataValidPair* sample = c.held()) {
      out.writeSample(s.firstIndex, s.width, *sample, digits);
    } else {
      out.writeBits(s.firstIndex, s.width, &kLevel[c.high() ? 1 : 0], 1, true, digits);
    }
    c.next();
    pushNext(next.span);
  }
}

void HDSWaWdbWriter::writeSortedByScalar_(Emitter& out) {
  const unsigned int n = waveDataInterface->getTotalDataWidth();
  std::vector<HDDspScalarSimData> events;
  for (unsigned int i = 0; i < n; ++i) {
    HDDspTimeDataPair pair;
    waveDataInterface->getData(i, pair);
    for (std::size_t k = 0; k < pair.times.size(); ++k) {
      toDatabaseTime(pair.times[k], out.hasTimeTags());
      events.push_back(HDDspScalarSimData{pair.times[k], static_cast<double>(i), valueOf(pair, k)});
    }
  }
  std::sort(events.begin(), events.end(), HDDspEventTimeComp());
  for (const HDDspScalarSimData& e : events) {
    out.event(e.time, static_cast<unsigned int>(e.scalarIndex), e.value);
  }
}

// Streams from the scalars' own time-ordered samples; a heap picks the scalar with
// the smallest next key (ties to the lowest scalar), by the whole key.
void HDSWaWdbWriter::writeMerged_(Emitter& out) {
  const unsigned int n = waveDataInterface->getTotalDataWidth();
  std::vector<HDDspTimeDataPair> pairs(n);
  for (unsigned int i = 0; i < n; ++i) waveDataInterface->getData(i, pairs[i]);
  using Next = std::pair<double, unsigned int>;  // next key, scalar index
  std::priority_queue<Next, std::vector<Next>, std::greater<Next>> heap;
  std::vector<std::size_t> cursor(n, 0);
  for (unsigned int i = 0; i < n; ++i) {
    for (double key : pairs[i].times) toDatabaseTime(key, out.hasTimeTags());
    // A scalar without samples has nothing to write; it is done from the start.
    if (!pairs[i].times.empty()) heap.push(Next{pairs[i].times[0], i});
  }
  while (!heap.empty()) {
    const auto [key, i] = heap.top();
    heap.pop();
    std::size_t& k = cursor[i];
    out.event(key, i, valueOf(pairs[i], k));
    if (++k < pairs[i].times.size()) heap.push(Next{pairs[i].times[k], i});
  }
}
