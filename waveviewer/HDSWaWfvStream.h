// The samples of one .wfv file in the order the waveform database takes them, read
// straight from the file mapped into memory instead of gathered into records: the
// samples HDSWaUtils::getDataFromFile would leave in the records, handed out one at a
// time in ascending event key and, for equal keys, in signal order; of a signal's
// samples with equal keys only the one the records keep (the last in the file), and
// the synthesised clock samples merged in. Memory grows with the signals, the widest
// value and the runs of the file (below), never with the samples.
//
// The file is read at most twice. The first pass checks every sample exactly as the
// record reader does and hands the samples out on the way, as long as the file holds
// them in time order (the order the DSP tool writes). Where its times go back (a file
// written signal by signal, or out of order), the pass goes on to the end only to find
// where each run of ascending times begins, and merge() then reads the runs side by
// side. A file with more runs than kMaxRuns (its times go back all the time) is sorted
// in pieces instead: the pass reads its samples again from the first, a piece at a
// time, sorts each piece in memory and writes it to a scratch file, and merge() reads
// the sorted pieces side by side. Memory stays bounded either way: a cursor per run, or
// one piece and a cursor per piece; the scratch file takes about the input's size on
// disk, beside the output (setScratchFolder).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/st/HSTVector.h"
#include "waveviewer/HDDspWaveData.h"
#include "waveviewer/HDSWaWfvReader.h"

class HUTMappedFile;
class HUTScratchFile;
class HDSWaSampleHandoff;

class HDSWaWfvStream {
public:
  // A file may have this many runs of ascending times and still be merged run by run;
  // each costs a cursor of about a hundred bytes while merging. One with more is sorted
  // in pieces.
  static constexpr std::size_t kMaxRuns = std::size_t(1) << 16;

  // What the records of one signal would hold once read.
  struct SignalStats {
    std::uint64_t samples = 0;
    double firstKey = 0.0;  // event keys of its first and last sample
    double lastKey = 0.0;
  };

  // The value of one sample: as the file holds it, a clock's synthesised level, or
  // (read ahead, see setReadAhead) the digits it was turned into.
  class Value {
  public:
    // Its `width` digits (the signal's width) into `out`: '0' or '1', bit 0 (the most
    // significant) first, a bit it lacks '0'; all 'x' when it is unknown.
    void digits(char* out, std::size_t width) const;
    // The same value in as few digits as it comes with: its lowest given(width) digits
    // into `out`, every digit above them extension(). A binary value of fewer bytes than
    // its width needs gives the digits of its bytes, an unknown binary one a single 'x',
    // a clock's low level a single '0'.
    std::size_t given(std::size_t width) const;
    char extension() const { return kind_ == Kind::Digits ? extension_ : kind_ == Kind::Binary && !known_ ? 'x' : '0'; }
    void lowDigits(char* out, std::size_t width) const;
    // lowDigits and given in one: the digits into `out`, which has room for `width` of
    // them; returns how many.
    std::size_t shortest(char* out, std::size_t width) const {
      if (kind_ == Kind::Text) {
        const std::size_t n = std::min<std::size_t>(size_, width);
        if (!HDSWaWfvRules::textDigits(raw_, n, out)) {
          std::memset(out, 'x', width);
        } else if (n < width) {
          std::memset(out + n, '0', width - n);
        }
        return width;
      }
      if (wholeBinary_(width)) return binaryShortest_(out, width);
      return shortestOther_(out, width);
    }

  private:
    friend class HDSWaWfvStream;
    friend class HDSWaSampleHandoff;
    enum class Kind : unsigned char { Text, Binary, Clock, Digits };
    std::size_t shortestOther_(char* out, std::size_t width) const;
    // A known binary value as wide as its signal (`width`), as most binary samples are.
    bool wholeBinary_(std::size_t width) const { return kind_ == Kind::Binary && known_ && width == bits_; }
    // shortest() of such a value.
    std::size_t binaryShortest_(char* out, std::size_t width) const {
      const std::size_t given = std::max<std::size_t>(1, std::min<std::size_t>(width, 8 * std::size_t(size_)));
      HDSWaWfvRules::binaryDigits(reinterpret_cast<const unsigned char*>(raw_), size_, given, out);
      return given;
    }
    Value() = default;
    explicit Value(const HDSWaWfvSample& sample)
        : raw_(sample.raw),
          size_(static_cast<std::uint32_t>(sample.rawSize)),
          bits_(static_cast<std::uint32_t>(sample.bits)),
          kind_(sample.text ? Kind::Text : Kind::Binary),
          known_(sample.known),
          plain_(sample.text && sample.plain) {}
    // Text and Binary: the value as the file holds it, `size_` bytes (at most a value's
    // width, which is below 2^32). Digits: its lowest `size_` digits.
    const char* raw_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t bits_ = 0;  // Binary: the signal's width
    Kind kind_ = Kind::Text;
    bool known_ = true;       // Binary
    bool plain_ = false;      // Text: every character '0' or '1', the digits as they stand
    bool high_ = false;       // Clock: its level
    char extension_ = '0';    // Digits: every digit above those given
  };

  // A sample read ahead (setReadAhead): its value as the lowest `given` of its digits
  // at `at` among the block's bytes, every digit above them `extension` (as
  // Value::lowDigits, Value::given and Value::extension give them); or, `text`, as the
  // `given` characters of a text value of that width as the file holds them, whose
  // digits HDSWaWfvRules::textDigits gives (all 'x' when one of them is an X). Turning
  // characters into digits costs as little as copying them, so they are left to the
  // one who writes them. A signal without bits has nothing.
  struct Handed {
    double key;
    std::uint32_t signal;
    std::uint32_t given;
    std::uint32_t at;
    char extension;
    bool text;
    // A text value whose characters are all '0' or '1': its digits as they are.
    bool plain;
    // A text value's characters where they stay as long as the pass (in the mapped
    // file), instead of copied among the block's bytes at `at`; null when copied.
    const char* chars;
    const char* textAt(const char* digits) const { return chars ? chars : digits + at; }
  };

  // Receives the samples in the database's order.
  class Sink {
  public:
    virtual ~Sink() = default;
    // A sample of signal `signal` (its index in the file).
    virtual void sample(double key, std::uint32_t signal, const Value& value) = 0;
    // The next `count` samples, read ahead: by default each goes to sample().
    virtual void block(const Handed* samples, std::size_t count, const char* digits);
  };

  // A piece of a file sorted in pieces holds at least this many samples, and more in a
  // file so large that there would be more than kMaxPieces pieces. Each sample of the
  // piece being sorted takes 32 bytes of memory.
  static constexpr std::size_t kPieceSamples = std::size_t(1) << 20;
  static constexpr std::size_t kMaxPieces = 4096;

  enum class Pass {
    Complete,    // every sample went to the sink
    NeedsMerge,  // the times go back in the file; merge() gives the samples
  };

  explicit HDSWaWfvStream(std::string path);
  ~HDSWaWfvStream();
  HDSWaWfvStream(const HDSWaWfvStream&) = delete;
  HDSWaWfvStream& operator=(const HDSWaWfvStream&) = delete;

  // Maps the file. False, with reason() saying why, when it cannot be read this way:
  // it is then for the records to read (and to report whatever is wrong with it).
  bool open();
  // Where a file sorted in pieces keeps them while it is merged; the system's folder
  // for temporary files when not set or when no file can be made there.
  void setScratchFolder(std::string folder) { scratchFolder_ = std::move(folder); }
  // Tighter bounds than kMaxRuns and kPieceSamples, for a caller with less memory to
  // spare: at most `maxRuns` runs are merged side by side, and a piece holds at least
  // `pieceSamples` samples. Call before readSamples.
  void setSortLimits(std::size_t maxRuns, std::size_t pieceSamples) {
    maxRuns_ = std::max<std::size_t>(maxRuns, 1);
    pieceSamples_ = std::max<std::size_t>(pieceSamples, 1);
  }
  // The header and the signal descriptions, read and checked as
  // HDSWaUtils::readDescriptions does: the same records (without samples), the same errors.
  void readDescriptions(HSTVector<HDDspWaveData*>& records, bool& hasTimeTags, bool& useFullPathName);
  // Reads every sample, checking each as the record reader does (the same errors, also
  // for the warning of warnIfCutShort). `sink` (none: counting only) gets them on the
  // way as long as the file holds them in time order. Throws HEXError when a file to be
  // sorted in pieces finds no room for them.
  Pass readSamples(Sink* sink);
  // After readSamples gave NeedsMerge: every sample to `sink`, from the runs (or the
  // sorted pieces) side by side.
  void merge(Sink* sink);
  // The warning the record reader sends when a binary file ends inside a record.
  void warnIfCutShort() const;

  // How far a pass reads ahead (setReadAhead): blocks of at most `samples` samples or
  // `bytes` bytes of digits (one sample at least, however wide), at most `blocks` of
  // them waiting to be written.
  struct ReadAhead {
    std::size_t samples = 2048;
    std::size_t bytes = std::size_t(128) << 10;
    std::size_t blocks = 8;
  };
  // With a read-ahead, readSamples and merge read on a helper thread and hand the
  // samples to their sink on the calling thread, a block at a time (HDSWaSampleHandoff):
  // the sink gets every sample it would get without, in the same order, with the same
  // values, and the progress every report, each after the samples read before it; an
  // error of the pass reaches the caller after the samples read before it. The progress
  // and the sink run on the calling thread only. None (the default): one thread.
  void setReadAhead(std::optional<ReadAhead> readAhead) { readAhead_ = readAhead; }

  // Per signal, what the last complete pass handed out.
  const std::vector<SignalStats>& getStats() const { return stats_; }
  const std::string& reason() const { return reason_; }
  std::uint64_t getFileSize() const;
  // The runs of ascending times found: at most kMaxRuns, counted on when sorted in pieces.
  std::size_t getRunCount() const { return runCount_; }
  bool isSortedInPieces() const { return scratch_ != nullptr; }
  std::size_t getPieceCount() const { return pieces_.size(); }
  // Called now and then during each pass with the bytes of the file read so far.
  void setProgress(std::function<void(std::uint64_t done, std::uint64_t total)> progress) {
    progress_ = std::move(progress);
  }

private:
  struct Run {
    std::uint64_t offset = 0;  // of its first record
    std::uint64_t line = 0;    // lines before it
    std::uint64_t records = 0;
  };
  struct ClockSource {
    std::uint32_t signal = 0;
    double step = 0.0;
    std::int64_t count = 0;
    std::int64_t next = 0;
    double key() const { return static_cast<double>(next) * step; }
  };
  struct Cursor {
    std::uint64_t offset = 0;
    std::uint64_t line = 0;
    std::uint64_t end = 0;
    std::uint64_t left = 0;  // records after the head
    std::uint64_t released = 0;
    HDSWaWfvSample head;
    double key = 0.0;
  };
  struct Head {
    double key;
    std::uint32_t rank;  // among equal keys: clocks first, then the runs in file order
    std::uint32_t source;
  };
  // The sample a signal keeps at the key being gathered.
  struct Pending {
    double key = 0.0;  // of its first sample at this key: the records keep the first key
    Value value;
    bool gathered = false;
  };
  struct Position {
    std::uint64_t offset = 0;
    std::uint64_t line = 0;
  };
  // One sample of the piece being sorted, pointing into the mapped file.
  struct PieceSample {
    double key;
    const char* raw;
    std::uint32_t rawSize;
    std::uint32_t signal;
    std::uint32_t order;  // in the file, within the piece
    bool text;
    bool known;
    bool plain;
  };
  // A sorted piece in the scratch file, and a cursor over it while merging.
  struct Piece {
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    std::uint64_t released = 0;
    HDSWaWfvSample head;
    double key = 0.0;
  };
  class HeapOrder;

  bool next_(HDSWaWfvSample& sample, double& key, Position& at);
  void startPass_();
  void pushClocks_(std::vector<Head>& heap);
  void takeClock_(ClockSource& clock, double key, std::vector<Head>& heap);
  Pending& gather_(std::uint32_t signal, double key);
  void handOut_(Sink* sink);
  template <typename S>
  void handOutTo_(S* sink);
  // The samples gathered and not handed out are dropped.
  void forgetGathered_();
  void report_(std::uint64_t done);
  void reportEnd_();
  void releaseBehind_(std::uint64_t& released, std::uint64_t offset, std::uint64_t every) const;
  Pass findRuns_(HDSWaWfvSample& head, double key, const Position& at);
  Pass sortInPieces_();
  void writePiece_(std::vector<PieceSample>& piece);
  bool advancePiece_(Piece& piece) const;
  Pass readSamplesHere_(Sink* sink);
  void mergeHere_(Sink* sink);
  // Runs `pass` (given the sink to fill) reading ahead on a helper thread.
  template <typename F>
  Pass handedOver_(Sink* sink, F&& pass);
  void mergeRuns_(Sink* sink);
  void mergePieces_(Sink* sink);
  bool advance_(Cursor& cursor);
  std::vector<Cursor> openRuns_(std::vector<Head>& heap, std::uint64_t& done);
  void takeRun_(Cursor& cursor, const Head& at, std::vector<Head>& heap);
  [[noreturn]] void failChanged_() const;
  template <typename F>
  auto guarded_(F&& pass);

  std::string path_;
  std::unique_ptr<HUTMappedFile> map_;
  std::unique_ptr<HDSWaWfvReader> reader_;
  std::string reason_;
  std::vector<ClockSource> clocks_;
  std::vector<Run> runs_;
  std::size_t runCount_ = 0;
  std::uint64_t dataEnd_ = 0;
  std::vector<std::int32_t> widths_;
  std::string scratchFolder_;
  std::unique_ptr<HUTScratchFile> scratch_;
  std::vector<Piece> pieces_;
  std::optional<ReadAhead> readAhead_;
  Sink* packer_ = nullptr;  // the HDSWaSampleHandoff::Packer of a pass reading ahead, while it runs
  std::size_t maxRuns_ = kMaxRuns;
  std::size_t pieceSamples_ = kPieceSamples;
  std::vector<SignalStats> stats_;
  std::vector<Pending> pending_;
  // The signals gathered at the current key, the first gatheredCount_ of gathered_
  // (room for every signal, so that gathering one is a store).
  std::vector<std::uint32_t> gathered_;
  std::size_t gatheredCount_ = 0;
  bool gatheredInOrder_ = true;
  std::function<void(std::uint64_t, std::uint64_t)> progress_;
  std::uint64_t nextReport_ = 0;
};
