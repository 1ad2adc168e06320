// Writes the waveform database of a set of waves: walks the scalar view, declares
// every net and bus with the viewer's database writer and streams every sample to
// it as a time step and an event.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wvd/WVDWdbWriter.h"

class HDSWaIData;

// One event of one scalar while the events are put in time order.
struct HDDspScalarSimData {
  double time = 0.0;         // event key: twice the scaled time
  double scalarIndex = 0.0;  // 0-based scalar index
  WVDAppInterface::WVDWdbWriter::Value value = WVDAppInterface::WVDWdbWriter::VALUE_X;
};

// Orders events by their whole key and then by scalar index. Keys that share an
// integer part stay in time order, and keys far past the int range compare by
// their real value rather than through a conversion.
struct HDDspEventTimeComp {
  bool operator()(const HDDspScalarSimData& a, const HDDspScalarSimData& b) const;
  bool operator()(const HDDspScalarSimData* a, const HDDspScalarSimData* b) const { return (*this)(*a, *b); }
};

class HDSWaWdbWriter {
public:
  // Throws HEXUserException ("@39-167@%s") when the folder of `wdbPath` does not exist.
  HDSWaWdbWriter(const std::string& wdbPath, HDSWaIData* data);
  virtual ~HDSWaWdbWriter();
  HDSWaWdbWriter(const HDSWaWdbWriter&) = delete;
  HDSWaWdbWriter& operator=(const HDSWaWdbWriter&) = delete;

  std::string getWdbFile() const;

  // A caller's way to stop the writing: `stopRequested` is asked every few thousand
  // samples and once more just before the database is put in place. When it answers
  // true, the writer throws HEXUserInterrupt and an earlier database stays as it was.
  void setStopCheck(std::function<bool()> stopRequested) { stopCheck = std::move(stopRequested); }
  // Writes the whole database. With `sortEvents` all events are put in global time
  // order first; without, the scalars' own ordered samples are merged as they go.
  void write(bool hasTimeTags, bool sortEvents);

  // A database whose samples arrive in time order from elsewhere than the waves' own
  // maps (a file converted as it streams by): the view's waves give the nets and
  // buses and need no samples. Given the samples those maps would hold, in the order
  // write(hasTimeTags, true) takes them (ascending key; for equal keys, ascending
  // scalars), it writes the same database byte for byte.
  class Stream {
  public:
    ~Stream();  // without finish(), nothing is put in place and an earlier database stays
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // One sample, at `key`, of the wave whose bits are the scalars from `firstIndex` on,
    // `width` of them, as a sample of the waves gives them (a bit it lacks is '0', an
    // unknown value all 'x'): the caller writes its lowest `given` digits (1 to `width`)
    // into the space returned, '0', '1' or 'x', the most significant first, then calls
    // put(); every digit above them is `extension` ('0' or 'x'). A wide value known by
    // few digits (0, or unknown) so costs few, in memory and in the database.
    char* digits(double key, unsigned int firstIndex, int width, std::size_t given, char extension);
    void put();
    // For a wave whose values come often: a name of the wave whose bits are the scalars
    // from `firstIndex` on, `width` of them, for value(); -1 when its values go through
    // digits() and put().
    long wave(unsigned int firstIndex, int width) const;
    // digits() and put() in one, for a value of that wave whose lowest `given` digits are at hand.
    void value(long wave, double key, const char* lowDigits, std::size_t given, char extension) {
      at_(key);
      if (extension != '0' && extension != 'x') checkDigits_(0, given, extension);
      db_->setWhole(wave, lowDigits, given, extension);
    }
    // digits() for a value of that wave: the caller writes the digits into the space
    // returned before the next call; no put() follows.
    char* fill(long wave, double key, std::size_t given, char extension) {
      at_(key);
      if (extension != '0' && extension != 'x') checkDigits_(0, given, extension);
      return db_->wholeToFill(wave, given, extension);
    }
    // Completes the database and puts it in place.
    void finish();

  private:
    friend class HDSWaWdbWriter;
    struct State;
    static constexpr unsigned kSamplesPerStopCheck = 4096;
    static void checkDigits_(int width, std::size_t given, char extension);
    explicit Stream(std::unique_ptr<State> state);
    // Every value goes to the time of its key, and now and then past the stop check;
    // the values of one time, most of them, stay on this inline path.
    void at_(double key) {
      if (--untilStopCheck_ == 0 || !haveKey_ || key != key_) moveTo_(key);
    }
    [[gnu::noinline]] void moveTo_(double key);
    std::unique_ptr<State> state_;
    WVDAppInterface::WVDWdbWriter* db_;  // state_'s
    double key_ = 0.0;
    bool haveKey_ = false;
    unsigned untilStopCheck_ = kSamplesPerStopCheck;
  };
  // Creates the database and declares the view's nets and buses. Throws as write() does.
  std::unique_ptr<Stream> startStream(bool hasTimeTags);

  // The database time of an event key: 1000 x the scaled time with time tags, rounded
  // to the nearest picosecond; the key itself, truncated (one step per half sample), without. Throws HEXDataException for a
  // key whose time does not fit a 64-bit integer.
  static long long toDatabaseTime(double key, bool hasTimeTags);

protected:
  // The database writer to drive; a test can put a recording one in its place.
  virtual std::unique_ptr<WVDAppInterface::WVDWdbWriter> createDatabaseWriter(const std::string& wdbFile,
                                                                               const std::string& directory);

private:
  struct Span;
  class Emitter;

  void declare_(WVDAppInterface::WVDWdbWriter& db, bool hasTimeTags, std::vector<Span>& spans);
  void writeSortedByWave_(Emitter& out, const std::vector<Span>& spans);
  void writeSortedByScalar_(Emitter& out);
  void writeMerged_(Emitter& out);

  std::string directory;
  std::string fileName;
  HDSWaIData* waveDataInterface = nullptr;
  std::function<bool()> stopCheck;
};
