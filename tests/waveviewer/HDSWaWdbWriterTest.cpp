/*
 * Checks HDSWaWdbWriter by swapping its database writer, through the createDatabaseWriter
 * override, for one that logs every call before passing it on. The logs are then compared with the
 * expected sequence of declarations, times and events. Three walks of the same data are compared:
 * sorted with wave lookup, sorted through ScalarOnlyView, whose getWaveData throws, and the
 * unsorted walk chosen by write's second argument. The written file is also parsed as VCD, and in
 * one test round-tripped through FST, to check that it holds every sample.
 */
#include "waveviewer/HDSWaWdbWriter.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdReader.h"
#include "tests/support/VcdTools.h"
#include "tests/waveviewer/WdbCheck.h"
#include "waveviewer/HDSWaDefaultData.h"

using WVDAppInterface::WVDWdbWriter;
using wdbcheck::WaveSet;

namespace {

// Writes the database as usual and notes every call it receives.
class RecordingDb : public WVDWdbWriter {
public:
  // Each override logs and then forwards to the base class, so the real file is still written.
  RecordingDb(const std::string& path, const std::string& dir, std::vector<std::string>& log)
      : WVDWdbWriter(path, dir), log_(log) {}
  void startDesignModel() override { note("start"); WVDWdbWriter::startDesignModel(); }
  void setHasTimeTags() override { note("timeTags"); WVDWdbWriter::setHasTimeTags(); }
  void setHasSampleNumbers() override { note("sampleNumbers"); WVDWdbWriter::setHasSampleNumbers(); }
  void addScalar(const std::string& scope, const std::string& name, unsigned int id) override {
    note("scalar '" + scope + "' " + name + " " + std::to_string(id));
    WVDWdbWriter::addScalar(scope, name, id);
  }
  void addBus(const std::string& scope, const std::string& name, unsigned int id, int msb, int lsb) override {
    note("bus '" + scope + "' " + name + " " + std::to_string(id) + " " + std::to_string(msb) + ":" +
         std::to_string(lsb));
    WVDWdbWriter::addBus(scope, name, id, msb, lsb);
  }
  void finishDesignModel() override { note("finishDesign"); WVDWdbWriter::finishDesignModel(); }
  void startEventSection() override { note("events"); WVDWdbWriter::startEventSection(); }
  void setTime(long long t) override { note("t " + std::to_string(t)); WVDWdbWriter::setTime(t); }
  void writeEvent(unsigned int id, Value v) override {
    note("e " + std::to_string(id) + " " + std::to_string(static_cast<int>(v)));
    WVDWdbWriter::writeEvent(id, v);
  }
  void finishEventSection() override { note("finishEvents"); WVDWdbWriter::finishEventSection(); }
  void finishWdbFile() override { note("finishFile"); WVDWdbWriter::finishWdbFile(); }

private:
  void note(const std::string& s) { log_.push_back(s); }
  // Refers to a log owned by the caller; the reference must stay valid while calls arrive.
  std::vector<std::string>& log_;
};

class RecordingWriter : public HDSWaWdbWriter {
public:
  using HDSWaWdbWriter::HDSWaWdbWriter;
  std::vector<std::string> log;
  // Only the event section, from the first setTime or event on.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    bool on = false;
    // Collects the entries after "events" up to, but not including, "finishEvents".
    for (const std::string& s : log) {
      if (s == "finishEvents") break;
      if (on) out.push_back(s);
      if (s == "events") on = true;
    }
    return out;
  }

protected:
  // Factory hook: every database this writer opens is a RecordingDb that logs into this writer's
  // log.
  std::unique_ptr<WVDWdbWriter> createDatabaseWriter(const std::string& file, const std::string& dir) override {
    return std::make_unique<RecordingDb>(file, dir, log);
  }
};

// The same scalar view, but without the wave lookup, so the writer has to walk it scalar by scalar.
class ScalarOnlyView : public HDSWaIData {
public:
  explicit ScalarOnlyView(HDSWaIData& inner) : inner_(inner) {}
  int getTimeExponent() override { return inner_.getTimeExponent(); }
  // Throws so that any walk asking for a whole wave fails; the sorted tests on this view pass only
  // if the writer reads through getData alone.
  HDSWaAbstractData* getWaveData(unsigned int) override { throw HEXAlgException("no wave lookup here"); }
  void getData(unsigned int i, HDDspTimeDataPair& out) override { inner_.getData(i, out); }
  double getTotalSampleCount() override { return inner_.getTotalSampleCount(); }
  unsigned int getTotalDataWidth() override { return inner_.getTotalDataWidth(); }
  unsigned int getNetCount() override { return inner_.getNetCount(); }
  void getNet(int i, unsigned int& id, std::string& scope, std::string& name) override {
    inner_.getNet(i, id, scope, name);
  }
  unsigned int getBusCount() override { return inner_.getBusCount(); }
  void getBus(int i, unsigned int& id, std::string& scope, std::string& name, std::string& full, int& msb,
              int& lsb) override {
    inner_.getBus(i, id, scope, name, full, msb, lsb);
  }
  void getNetBusInfo(HSTVector<HDDspNetInfo>& n, HSTVector<HDDspBusInfo>& b) override { inner_.getNetBusInfo(n, b); }

private:
  HDSWaIData& inner_;
};

// Writes once and returns only the event section of the log.
std::vector<std::string> writeAndLog(const std::string& path, HDSWaIData& data, bool tags, bool sorted) {
  RecordingWriter w(path, &data);
  w.write(tags, sorted);
  return w.events();
}

using Log = std::vector<std::string>;

}  // namespace

TEST(HDSWaWdbWriter, DeclaresNetsThenBusesWithScopesAndIds) {
  TempDir dir;
  WaveSet set;
  set.add("a/x", 1, {{0, "1"}});
  set.add("a/b/y", 2, {{0, "10"}, {4, "01"}});
  set.add("clk", 1, {{0, "1"}});
  HDSWaDefaultData data(set.waves);
  RecordingWriter w(dir.file("run1.wdb"), &data);
  w.write(false, true);
  // IDs follow wave order (x is 1, y is 2 and 3, clk is 4), while declarations list nets before
  // buses; a bus is declared with its first ID and its msb:lsb range.
  const Log expected = {"start", "sampleNumbers", "scalar 'a' x 1", "scalar '' clk 4", "bus 'a/b' y 2 1:0",
                        "finishDesign", "events",
                        // every scalar at key 0 in scalar order; the bus's most significant bit is ID 2
                        "t 0", "e 1 1", "e 2 1", "e 3 0", "e 4 1", "t 4", "e 2 0", "e 3 1",
                        "finishEvents", "finishFile"};
  EXPECT_EQ(w.log, expected);
  EXPECT_EQ(w.getWdbFile(), dir.file("run1.wdb"));
}

TEST(HDSWaWdbWriter, TimeValuesAndUnknownsBothStrategies) {
  TempDir dir;
  WaveSet set;
  // Key 2 holds X, logged as value 2; key 7.9 checks rounding against truncation.
  set.add("p", 1, {{0, "1"}, {2, "X"}, {7.9, "1"}});
  set.add("q", 1, {{2, "0"}});
  HDSWaDefaultData data(set.waves);
  struct Case {
    bool tags;
    bool sorted;
    Log events;
  };
  // With time tags a key k is written as k × 500 rounded (2 → 1000, 7.9 → 3950); with sample
  // numbers it is truncated (7.9 → 7).
  const Case cases[] = {
      {true, true, {"t 0", "e 1 1", "t 1000", "e 1 2", "e 2 0", "t 3950", "e 1 1"}},
      {false, true, {"t 0", "e 1 1", "t 2", "e 1 2", "e 2 0", "t 7", "e 1 1"}},
      // the merged order starts at time 0 without a setTime
      {true, false, {"e 1 1", "t 1000", "e 1 2", "e 2 0", "t 3950", "e 1 1"}},
      {false, false, {"e 1 1", "t 2", "e 1 2", "e 2 0", "t 7", "e 1 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tags " << c.tags << " sorted " << c.sorted);
    EXPECT_EQ(writeAndLog(dir.file("w.wdb"), data, c.tags, c.sorted), c.events);
  }
}

// With time tags a key becomes the nearest picosecond: 2 x (3 x 0.3) lies a hair below
// 1.8 in binary and must still give 900, not 899. Without, the key is truncated.
TEST(HDSWaWdbWriter, DatabaseTimesWithTimeTagsAreTheNearestPicosecond) {
  // With tags, x × 500 is rounded to nearest: 1.8 → 900, 0.001 → 0.5 → 1, 0.00098 → 0.49 → 0, 9e15
  // → 4.5e18; 2e16 would give 1e19, past the long long range, and throws.
  EXPECT_EQ(HDSWaWdbWriter::toDatabaseTime(2.0 * (3 * 0.3), true), 900);
  EXPECT_EQ(HDSWaWdbWriter::toDatabaseTime(2.0 * 0.0005, true), 1) << "halves go up";
  EXPECT_EQ(HDSWaWdbWriter::toDatabaseTime(2.0 * 0.00049, true), 0);
  EXPECT_EQ(HDSWaWdbWriter::toDatabaseTime(2.0 * 4.5e15, true), 4500000000000000000LL);
  EXPECT_EQ(HDSWaWdbWriter::toDatabaseTime(7.9, false), 7);
  EXPECT_THROW(HDSWaWdbWriter::toDatabaseTime(2e16, true), HEXDataException);
}

TEST(HDSWaWdbWriter, KeysSharingAnIntegerPartStayInTimeOrder) {
  TempDir dir;
  WaveSet set;
  // 1.5 and 1.2 share the integer part 1 but become 750 and 600, so b's event must come first in
  // every walk.
  set.add("a", 1, {{1.5, "1"}});
  set.add("b", 1, {{1.2, "0"}});
  HDSWaDefaultData data(set.waves);
  ScalarOnlyView scalarOnly(data);
  for (HDSWaIData* view : {static_cast<HDSWaIData*>(&data), static_cast<HDSWaIData*>(&scalarOnly)}) {
    EXPECT_EQ(writeAndLog(dir.file("w.wdb"), *view, true, true), (Log{"t 600", "e 2 0", "t 750", "e 1 1"}));
  }
  EXPECT_EQ(writeAndLog(dir.file("w.wdb"), data, true, false), (Log{"t 600", "e 2 0", "t 750", "e 1 1"}));
}

TEST(HDSWaWdbWriter, KeysBeyondTheIntRangeAreOrderedByValue) {
  TempDir dir;
  WaveSet set;
  // Keys at and past 2^31: 2147483648.5 truncates to 2147483648 and 3e9 stays after it, so events
  // are ordered by value, not by an int.
  set.add("a", 1, {{0, "0"}, {3e9, "1"}});
  set.add("b", 1, {{2147483647.0, "1"}, {2147483648.5, "0"}});
  HDSWaDefaultData data(set.waves);
  ScalarOnlyView scalarOnly(data);
  const Log sorted = {"t 0", "e 1 0", "t 2147483647", "e 2 1", "t 2147483648", "e 2 0", "t 3000000000", "e 1 1"};
  EXPECT_EQ(writeAndLog(dir.file("w.wdb"), data, false, true), sorted);
  EXPECT_EQ(writeAndLog(dir.file("w.wdb"), scalarOnly, false, true), sorted);
  // The unsorted walk gives the same events without the leading setTime for 0.
  EXPECT_EQ(writeAndLog(dir.file("w.wdb"), data, false, false), Log(sorted.begin() + 1, sorted.end()));
  const VcdFile vcd = parseVcd(readFileText(dir.file("w.wdb")));
  // The written file is read back as VCD and must hold every sample.
  wdbcheck::expectHoldsWaves(vcd, set.waves, false);
}

TEST(HDSWaWdbWriter, KeyWhoseTimeCannotBeWrittenFailsBeforeTheFileIsReplaced) {
  TempDir dir;
  const std::string path = dir.write("run1.wdb", "old");
  WaveSet set;
  // The key 1e300 cannot be turned into a database time with tags, so write throws before the file
  // is replaced.
  set.add("a", 1, {{0, "0"}, {1e300, "1"}});
  HDSWaDefaultData data(set.waves);
  for (bool sorted : {true, false}) {
    HDSWaWdbWriter w(path, &data);
    EXPECT_THROW(w.write(true, sorted), HEXDataException);
    EXPECT_EQ(readFileText(path), "old");
  }
}

TEST(HDSWaWdbWriter, ConstructorAndNullViewErrors) {
  TempDir dir;
  const std::string missing = dir.file("nope");
  try {
    // A target in a missing directory is refused in the constructor, with a message whose argument
    // is that directory.
    HDSWaWdbWriter w(missing + "/run1.wdb", nullptr);
    FAIL() << "no exception";
  } catch (const HEXUserException& e) {
    ASSERT_TRUE(e.getMessage().has_value());
    EXPECT_EQ(e.getMessage()->getId(), "@39-167@%s");
    EXPECT_EQ(e.getMessage()->getArgs(), std::vector<std::string>{missing});
  }
  // A null data view is accepted by the constructor but refused by write, before any file exists.
  HDSWaWdbWriter w(dir.file("run1.wdb"), nullptr);
  try {
    w.write(true, true);
    FAIL() << "no exception";
  } catch (const HEXAlgException& e) {
    EXPECT_EQ(e.getText(), "NULL waveDataInterface in HDSWaWdbWriter");
  }
  EXPECT_FALSE(HUTFile(dir.file("run1.wdb")).exists());
}

// Random waves of every kind: all three walks give one event order, and the file
// holds every value, as written and as read back through FST.
TEST(HDSWaWdbWriter, RandomDesignsRoundTripThroughVcdTools) {
  TempDir dir;
  // A fixed seed keeps the random waves the same on every run.
  std::mt19937 rng(7);
  const char* names[] = {"top/clk", "clk0", "top/sub/acc", "top/sub/deep/er/v", "/run1/x y", "a//b/z", "bus8",
                         "top/sub/n", "w64", "top/empty/", "t\xc3\xa9te/\xc3\xa9t\xc3\xa9"};
  const int widths[] = {1, 1, 16, 3, 1, 8, 8, 1, 64, 2, 4};
  WaveSet set;
  for (std::size_t w = 0; w < std::size(names); ++w) {
    std::vector<wdbcheck::Sample> samples;
    for (int k = 0; k < 40; ++k) {
      // About a third of the slots are skipped, and about one value in seven starts with X.
      if (rng() % 3 == 0) continue;
      std::string bits;
      for (int b = 0; b < widths[w]; ++b) bits += rng() % 2 ? '1' : '0';
      if (rng() % 7 == 0) bits[0] = 'X';
      // half-step keys and fractional keys both occur
      samples.emplace_back(k * 2 + (rng() % 4 == 0 ? 1 : 0) + (rng() % 5 == 0 ? 0.25 : 0.0), bits);
    }
    set.add(names[w], widths[w], samples);
  }
  // A zero-width wave with no samples must not disturb the other waves.
  set.add("nothing", 0, {});
  HDSWaDefaultData data(set.waves);
  ScalarOnlyView scalarOnly(data);
  for (bool tags : {false, true}) {
    SCOPED_TRACE(tags ? "time tags" : "sample numbers");
    const Log merged = writeAndLog(dir.file("m.wdb"), data, tags, false);
    const Log byScalar = writeAndLog(dir.file("s.wdb"), scalarOnly, tags, true);
    const Log byWave = writeAndLog(dir.file("run1.wdb"), data, tags, true);
    EXPECT_EQ(byWave, byScalar);
    ASSERT_FALSE(byWave.empty());
    EXPECT_EQ(Log(byWave.begin() + 1, byWave.end()), merged);  // the leading "t 0" aside
    wdbcheck::expectHoldsWaves(parseVcd(readFileText(dir.file("run1.wdb"))), set.waves, tags);
    // The sorted file is converted through FST and back to VCD, and the result must still hold
    // every value.
    const std::string back = roundTripThroughFst(dir.file("run1.wdb"), dir.path());
    ASSERT_FALSE(back.empty());
    wdbcheck::expectHoldsWaves(parseVcd(back), set.waves, tags);
  }
}
