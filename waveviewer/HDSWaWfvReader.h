// Reads one .wfv wave data file step by step: the header, the signal descriptions,
// then the samples one at a time. Every value is checked by the format's rules
// (HDSWaWfvRules) as it is read, and a file that breaks one is refused with the
// catalogue error "@39-164@" and the place: the line (text) or byte offset (binary),
// the field, what was expected and what was found. The reader keeps no state beyond
// the file it reads, so several can run side by side. A reader over a file already
// in memory (mapped) can also read its samples a stretch at a time, moving between
// places of the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/msg/ComMsgInputContext.h"
#include "waveviewer/HDDspWaveData.h"
#include "waveviewer/HDSWaWfvInput.h"
#include "waveviewer/HDSWaWfvRules.h"

struct HDSWaWfvHeader {
  bool text = false;
  bool useFullPathName = false;
  bool hasTimeTags = false;
  long count = 0;  // signals, at least 1
};

// One signal description as read, checked but before normalisation.
struct HDSWaWfvSignal {
  std::string name;
  std::int32_t width = 0;
  std::int32_t fractionWidth = 0;
  bool flags[6] = {};  // isSigned, isFixedPoint, isFloatingPoint, flag6, flag7, isClock
  double samplePeriod = 0.0;
  double clockPeriod = 0.0;
  double sampleCount = 0.0;  // field 11 as read; 0 when it was not read
  double timeScale = 0.0;
  std::uint64_t at = 0;  // line (text) or byte offset (binary) of the description

  bool isClock() const { return flags[5]; }
};

// One sample: the signal it belongs to, its scaled time and its bits. The bits stay
// valid until the next call of nextSample. `raw` is the value as the file holds it,
// its characters (text) or bytes (binary), valid as long as the bytes read are: until
// the next call, or for a reader over memory as long as that memory.
struct HDSWaWfvSample {
  std::uint32_t signal = 0;
  double time = 0.0;  // scaled; the event key is twice this
  std::size_t bits = 0;
  bool known = true;  // set by nextRawSample only for binary values; takeBits tells for text
  const HDSWaWfvRules::Block* blocks = nullptr;
  const char* raw = nullptr;
  std::size_t rawSize = 0;
  bool text = false;
  // A text value whose characters are all '0' or '1': its digits as they stand. False
  // when that is not known.
  bool plain = false;

  // A sample of `bits` bits as the file holds it, its bits not taken yet.
  void set(std::uint32_t ofSignal, double at, std::size_t width, const char* value, std::size_t size, bool isText,
           bool isKnown) {
    known = isKnown;
    signal = ofSignal;
    time = at;
    bits = width;
    blocks = nullptr;
    raw = value;
    rawSize = size;
    text = isText;
    plain = false;
  }
};

class HDSWaWfvReader {
public:
  // Opens `path`; throws "@39-164@" when it cannot be opened. `clockLimit` bounds the
  // synthesised clock samples of the file; without it, HDSWaWfvRules::clockSampleLimit
  // gives the bound when prepareSamples needs it.
  explicit HDSWaWfvReader(const std::string& path, std::optional<std::uint64_t> clockLimit = std::nullopt);
  // Reads the `size` bytes at `data`, the content of the file `path` (named in errors).
  HDSWaWfvReader(const std::string& path, const char* data, std::uint64_t size,
                 std::optional<std::uint64_t> clockLimit = std::nullopt);
  HDSWaWfvReader(const HDSWaWfvReader&) = delete;
  HDSWaWfvReader& operator=(const HDSWaWfvReader&) = delete;

  // Throws "@39-161@%s" unless `path` is an existing regular file: the check every
  // reader makes before it opens one.
  static void requireFile(const std::string& path);

  const std::string& getPath() const { return path_; }
  std::uint64_t getFileSize() const { return in_.fileSize(); }
  // Where the next record starts: its byte offset, and the lines read before it.
  std::uint64_t offset() const { return in_.offset(); }
  std::uint64_t linesRead() const { return in_.lineNumber(); }
  // A reader over memory, after prepareSamples: reads the next samples from byte
  // `offset`, which follows `line` lines, up to byte `end`. Throws HEXAlgException
  // for a reader of a file.
  void moveTo(std::uint64_t offset, std::uint64_t line, std::uint64_t end);

  HDSWaWfvHeader readHeader();
  // The next signal description, its values checked. Field 11 (the sample count) is
  // read and checked only `withSampleCount`.
  HDSWaWfvSignal readSignal(bool withSampleCount);
  // Normalises the timing of every signal read (in place) and checks it: times the
  // waveform database can hold, and the file's clock samples within the bound. Call
  // once, after the last readSignal and before the first nextSample. The bound counts
  // what the file holds: the header, each description up to its last field read, and
  // of the data only what the samples take (blank lines, the blanks around a line,
  // fields past those read and bytes after the last sample of a binary file are not
  // counted). The data is looked through for that only as far as a clock needs.
  void prepareSamples(std::vector<HDSWaWfvSignal>& signals);
  // The next sample; false at the end of the data (or where a binary file stops early).
  bool nextSample(HDSWaWfvSample& sample) {
    if (!nextRawSample(sample)) return false;
    HDSWaWfvRules::Block* blocks = scratch_.zeroed(sample.bits);
    sample.known = takeBits(sample, blocks);
    sample.blocks = blocks;
    return true;
  }
  // The next sample checked as nextSample checks it, with its bits not yet taken.
  bool nextRawSample(HDSWaWfvSample& sample) {
    return header_.text ? nextTextSample_(sample) : nextBinarySample_(sample);
  }
  // The bits of a sample from nextRawSample into `blocks` (zeroed, with room for
  // sample.bits); whether the value is known.
  static bool takeBits(const HDSWaWfvSample& sample, HDSWaWfvRules::Block* blocks) {
    if (sample.text) return HDSWaWfvRules::textBits(sample.raw, sample.rawSize, blocks);
    HDSWaWfvRules::binaryBits(reinterpret_cast<const unsigned char*>(sample.raw), sample.rawSize, sample.bits, blocks);
    return sample.known;
  }
  // A sample record of a binary file that the file's end cut short: its offset. The
  // samples before it were read; the caller warns about it.
  const std::optional<std::uint64_t>& getCutShortAt() const { return cutShortAt_; }
  // Sends the warning "@39-220@%s%s" (the file and that offset) when the data was cut
  // short. Reading itself sends nothing: the caller decides when the user hears of it.
  void warnIfCutShort() const;

  // A new sample pair holding the bits of `sample`.
  static HDDspDataValidPair* newPair(const HDSWaWfvSample& sample) {
    auto* pair = new HDDspDataValidPair;
    pair->data.resize(sample.bits);
    const std::size_t blocks = (sample.bits + pair->data.bits_per_block - 1) / pair->data.bits_per_block;
    boost::from_block_range(sample.blocks, sample.blocks + blocks, pair->data);
    pair->valid.resize(1, sample.known);
    return pair;
  }

  // Throws "@39-164@" with the place `at` (a line or an offset, as the variant has them).
  [[noreturn]] void fail(std::uint64_t at, ComMsgInputContext what) const;
  // Throws "@39-164@" saying that the file was cut short (`cut`), or else changed, while
  // it was being read: what was read of it is not the file.
  [[noreturn]] void failChanged(bool cut) const;
  // Throws as failChanged does when the file read is no longer what was opened. A reader
  // over memory leaves that to the owner of the memory.
  void requireUnchanged() const;

private:
  // The bits of one value while it is assembled: on the stack up to 256 bits, in a
  // reused buffer beyond.
  class ValueBlocks {
  public:
    HDSWaWfvRules::Block* zeroed(std::size_t bits) {
      constexpr std::size_t blockBits = std::numeric_limits<HDSWaWfvRules::Block>::digits;
      count_ = (bits + blockBits - 1) / blockBits;
      HDSWaWfvRules::Block* blocks = small_;
      if (count_ > std::size(small_)) {
        large_.resize(count_);
        blocks = large_.data();
      }
      std::fill(blocks, blocks + count_, HDSWaWfvRules::Block(0));
      return blocks;
    }
    const HDSWaWfvRules::Block* data() const { return count_ > std::size(small_) ? large_.data() : small_; }
    std::size_t count() const { return count_; }

  private:
    HDSWaWfvRules::Block small_[4];
    std::vector<HDSWaWfvRules::Block> large_;
    std::size_t count_ = 0;
  };
  struct Timing {
    double timeScale = 0.0;
    double clockPeriod = 0.0;
    double sampleCount = 0.0;
    std::int32_t width = 0;
    std::string name;
  };

  std::uint64_t here_() const { return header_.text ? in_.lineNumber() : in_.offset(); }
  [[noreturn]] void failHere_(ComMsgInputContext what) const { fail(here_(), std::move(what)); }
  std::string signalName_(std::size_t index) const;
  std::string_view nextHeaderLine_(bool& present);
  HDSWaWfvSignal readTextSignal_(bool withSampleCount);
  HDSWaWfvSignal readBinarySignal_();
  void checkSignal_(const HDSWaWfvSignal& s, bool withSampleCount);
  // What the data holds from `scan` on, counted into `content` until it reaches `need`
  // or the data ends; false when it ended.
  struct ContentScan {
    std::uint64_t offset = 0;
    std::uint64_t content = 0;
    bool ended = false;
  };
  void scanContent_(ContentScan& scan, std::uint64_t need);
  void scanTextContent_(ContentScan& scan, std::uint64_t need);
  void scanBinaryContent_(ContentScan& scan, std::uint64_t need);
  bool nextTextSample_(HDSWaWfvSample& sample);
  [[gnu::noinline]] bool lineTextSample_(HDSWaWfvSample& sample);
  // The quick reading of a line is part of nextTextSample_, run for every line.
  [[gnu::always_inline]] inline bool quickTextSample_(HDSWaWfvSample& sample);
  [[gnu::always_inline]] inline bool quickNumbers_(const char*& p, std::uint64_t& time, std::uint64_t& index);
  bool nextBinarySample_(HDSWaWfvSample& sample);
  bool cutShort_(std::uint64_t recordStart);
  // The errors of the sample loops, kept out of them.
  [[noreturn, gnu::cold, gnu::noinline]] void failDataLine_(std::size_t fields) const;
  [[noreturn, gnu::cold, gnu::noinline]] void failTextSample_(const char* problem, std::size_t index,
                                                              std::string_view field) const;
  [[noreturn, gnu::cold, gnu::noinline]] void failValueLength_(std::size_t index, std::size_t maxBytes,
                                                               unsigned count) const;

  std::string path_;
  HDSWaWfvInput in_;
  bool inMemory_ = false;
  std::optional<std::uint64_t> clockLimit_;
  HDSWaWfvHeader header_;
  std::uint64_t signalsRead_ = 0;
  long long totalWidth_ = 0;
  std::vector<Timing> timing_;
  std::uint64_t descriptionContent_ = 0;  // what the header and descriptions hold, for the clock bound
  ValueBlocks scratch_;
  // The time field of the last data line read the quick way: its digits and blank
  // (`length` bytes, the low bytes of `word`, `mask` covering them) and its value.
  struct {
    std::uint64_t word = 0;
    std::uint64_t mask = 0;
    std::uint64_t value = 0;
    unsigned length = 0;
  } lastTime_;
  std::optional<std::uint64_t> cutShortAt_;
};

// Binary records end the data quietly where the format says so; a record the end of
// the file cuts short ends it too, and is reported by getCutShortAt. Inline: it runs for
// every sample of a binary file.
inline bool HDSWaWfvReader::nextBinarySample_(HDSWaWfvSample& sample) {
  // The usual record, at hand whole and ending nothing: taken in place. Anything else
  // is read field by field below.
  const std::string_view ahead = in_.ahead();
  if (ahead.size() >= 7) {
    std::int32_t time = 0;
    std::uint16_t index = 0;
    std::memcpy(&time, ahead.data(), 4);
    std::memcpy(&index, ahead.data() + 4, 2);
    const auto count = static_cast<std::uint8_t>(ahead[6]);
    if (time >= 0 && index < header_.count) {
      const Timing& w = timing_[index];
      const double t = HDSWaWfvRules::scaledTime(time, w.timeScale, w.clockPeriod, header_.hasTimeTags);
      const auto width = static_cast<std::size_t>(w.width);
      const std::size_t maxBytes = HDSWaWfvRules::valueBytes(width);
      const std::size_t nbytes = count == HDSWaWfvRules::kUnknownCount ? maxBytes : count;
      if (HDSWaWfvRules::inRange(t, w.timeScale, w.sampleCount) && nbytes <= maxBytes && ahead.size() - 7 >= nbytes) {
        in_.take(7 + nbytes);
        sample.set(index, t, width, nbytes ? ahead.data() + 7 : nullptr, nbytes, false,
                   count != HDSWaWfvRules::kUnknownCount);
        return true;
      }
    }
  }
  if (in_.atEnd()) return false;
  const std::uint64_t start = in_.offset();
  std::int32_t time = 0;
  if (!in_.readI32(time)) return cutShort_(start);
  if (time < 0) return false;
  std::uint16_t index = 0;
  if (!in_.readU16(index)) return cutShort_(start);
  if (index >= header_.count) return false;
  const Timing& w = timing_[index];
  const double t = HDSWaWfvRules::scaledTime(time, w.timeScale, w.clockPeriod, header_.hasTimeTags);
  if (!HDSWaWfvRules::inRange(t, w.timeScale, w.sampleCount)) return false;
  std::uint8_t count = 0;
  if (!in_.readU8(count)) return cutShort_(start);
  const std::size_t width = static_cast<std::size_t>(w.width);
  const std::size_t maxBytes = HDSWaWfvRules::valueBytes(width);
  const bool unknown = count == HDSWaWfvRules::kUnknownCount;
  const std::size_t nbytes = unknown ? maxBytes : count;
  if (nbytes > maxBytes) failValueLength_(index, maxBytes, count);
  const char* bytes = nbytes ? in_.readBytes(nbytes) : nullptr;
  if (nbytes && !bytes) return cutShort_(start);
  sample.set(index, t, width, bytes, nbytes, false, !unknown);
  return true;
}
