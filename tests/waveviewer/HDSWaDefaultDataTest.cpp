/*
 * Checks how HDSWaDefaultData numbers every bit of a list of waves as one scalar, splits width-1
 * waves into nets and wider ones into buses, and reports bad indices as HEXAlgException messages.
 * It also checks stripScope's split of a path into scope and leaf, and what
 * HDSWaDataGenerator::getData does with missing or short samples. The fixture builds each wave
 * from in-memory bit strings, so every expected value can be traced by hand.
 */
#include "waveviewer/HDSWaDefaultData.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/msg/HEX.h"
#include "waveviewer/HDSWaDataGenerator.h"

namespace {

// Waves over records built in memory; the generators own the sample pairs.
class ScalarView : public ::testing::Test {
protected:
  HDSWaAbstractData* add(const std::string& name, int width, double sampleCount = 0.0,
                         std::vector<std::pair<double, std::string>> samples = {}) {
    HDDspWaveData rec;
    rec.name = name;
    rec.width = width;
    rec.sampleCount = sampleCount;
    for (const auto& [key, bits] : samples) {
      auto* p = new HDDspDataValidPair;
      p->data.resize(bits.size());
      // Each character of the text becomes one bit, with any character other than '1' read as 0,
      // and the sample is always marked valid.
      for (std::size_t i = 0; i < bits.size(); ++i) p->data[i] = bits[i] == '1';
      p->valid.resize(1, true);
      rec.samples[key] = p;
    }
    // waves_ holds only raw pointers, so owned_ keeps each generator alive for the whole test.
    owned_.push_back(std::make_unique<HDSWaDataGenerator>(&rec));
    waves_.push_back(owned_.back().get());
    return waves_.back();
  }
  HSTVector<HDSWaAbstractData*> waves_;

private:
  std::vector<std::unique_ptr<HDSWaDataGenerator>> owned_;
};

// Only HEXAlgException is caught, so any other exception still fails the test, and a call that
// does not throw yields "no exception".
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const HEXAlgException& e) {
    return e.what();
  }
  return "no exception";
}

TEST_F(ScalarView, NetsBusesAndScalarNumbering) {
  add("a/x", 1, 0.0, {{0, "1"}, {2, "0"}});
  add("a/b/y", 8, 12.5, {{0, "10000001"}});
  add("z", 1, 7.0, {{4, "1"}});
  HDSWaDefaultData view(waves_);
  EXPECT_EQ(view.getNetCount(), 2u);
  EXPECT_EQ(view.getBusCount(), 1u);
  EXPECT_EQ(view.getTotalDataWidth(), 10u);
  // The wave counts are 0, 12.5 and 7, so the expected 12.5 is their maximum, not their sum of
  // 19.5.
  EXPECT_EQ(view.getTotalSampleCount(), 12.5);
  EXPECT_EQ(view.getTimeExponent(), -12);

  // Scalar ids run across waves in order: a/x is 1, a/b/y takes 2 to 9 and z is 10, which is 1 + 8
  // + 1 = 10 bits.
  unsigned id = 0;
  std::string scope = "untouched", name;
  view.getNet(0, id, scope, name);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(scope, "a");
  EXPECT_EQ(name, "x");
  // z has no slash, so getNet must leave the caller's scope as it was.
  scope = "kept";
  view.getNet(1, id, scope, name);
  EXPECT_EQ(id, 10u);
  EXPECT_EQ(name, "z");
  EXPECT_EQ(scope, "kept");

  std::string fullName;
  int msb = 0, lsb = 1;
  view.getBus(0, id, scope, name, fullName, msb, lsb);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(scope, "a/b");
  EXPECT_EQ(name, "y");
  EXPECT_EQ(fullName, "a/b/y");
  EXPECT_EQ(msb, 7);
  EXPECT_EQ(lsb, 0);

  HDDspTimeDataPair out;
  // getData counts from 0, so index 9 is the tenth scalar, z, and index 10 is out of range.
  view.getData(9, out);  // bit 0 of z
  EXPECT_EQ(out.times, (std::vector<double>{4}));
  view.getData(1, out);  // the most significant bit of a/b/y
  EXPECT_TRUE(out.values.test(0));
  view.getData(2, out);
  EXPECT_FALSE(out.values.test(0));

  // getWaveData takes ids from 1, and 0 also maps to the first wave; 11 is past the ten scalars.
  EXPECT_EQ(view.getWaveData(0), waves_[0]);
  EXPECT_EQ(view.getWaveData(1), waves_[0]);
  EXPECT_EQ(view.getWaveData(2), waves_[1]);
  EXPECT_EQ(messageOf([&] { view.getWaveData(11); }), "getWaveData: bad scalarID 11");
  EXPECT_EQ(messageOf([&] { view.getData(10, out); }), "getData: bad scalarID 10");
  EXPECT_EQ(messageOf([&] { view.getNet(2, id, scope, name); }), "getNet: Net index 2 not found");
  EXPECT_EQ(messageOf([&] { view.getBus(1, id, scope, name, fullName, msb, lsb); }), "getBus: Bus index 1 not found");
}

TEST_F(ScalarView, ZeroWidthWaveIsNeitherNetNorBus) {
  add("a", 1);
  // A zero-width wave takes no scalar id, so b gets id 2.
  add("empty", 0);
  add("b", 1);
  HDSWaDefaultData view(waves_);
  EXPECT_EQ(view.getNetCount(), 2u);
  EXPECT_EQ(view.getBusCount(), 0u);
  EXPECT_EQ(view.getTotalDataWidth(), 2u);
  unsigned id = 0;
  std::string scope, name;
  view.getNet(1, id, scope, name);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(name, "b");
}

TEST_F(ScalarView, EmptyListErrors) {
  HDSWaDefaultData view(waves_);
  HDDspTimeDataPair out;
  unsigned id = 0;
  std::string s, n, f;
  int msb = 0, lsb = 0;
  EXPECT_EQ(view.getTotalSampleCount(), 0.0);
  // With no waves, the message names the empty list rather than the bad id.
  EXPECT_EQ(messageOf([&] { view.getWaveData(1); }), "getWaveData: No wave data is available");
  EXPECT_EQ(messageOf([&] { view.getData(0, out); }), "getData: No wave data is available");
  EXPECT_EQ(messageOf([&] { view.getNet(0, id, s, n); }), "getNet: Net index 0 not found");
  EXPECT_EQ(messageOf([&] { view.getBus(0, id, s, n, f, msb, lsb); }), "getBus: Bus index 0 not found");
}

TEST(HDSWaDefaultData, StripScope) {
  struct Case {
    const char* in;
    const char* name;
    const char* scope;
  };
  // A leading slash gives an empty scope, a trailing slash gives an empty name, and input without
  // a slash leaves scope untouched.
  for (const Case& c : {Case{"top", "top", "before"}, Case{"/top", "top", ""}, Case{"a/b/", "", "a/b"},
                        Case{"", "", "before"}}) {
    std::string name = c.in, scope = "before";
    HDSWaDefaultData::stripScope(name, scope);
    EXPECT_EQ(name, c.name) << c.in;
    EXPECT_EQ(scope, c.scope) << c.in;
  }
}

TEST(HDSWaDataGenerator, GetDataLeavesOutputAloneWithoutSamplesAndNeverReadsPastBits) {
  HDDspWaveData rec;
  rec.width = 4;
  HDSWaDataGenerator empty(&rec);
  HDDspTimeDataPair out;
  out.times = {1.0};
  // Without samples the output keeps its earlier single time.
  empty.getData(0, out);
  EXPECT_EQ(out.times.size(), 1u);

  // A text sample shorter than the width reads as 0 beyond its bits.
  auto* p = new HDDspDataValidPair;
  // Two bits against width 4, with the valid bit false, so bit 0 reads 0 and invalid.
  p->data.resize(2, true);
  p->valid.resize(1, false);
  rec.samples[3.0] = p;
  HDSWaDataGenerator gen(&rec);
  gen.getData(3, out);
  EXPECT_EQ(out.times, (std::vector<double>{3.0}));
  EXPECT_FALSE(out.values.test(0));
  EXPECT_FALSE(out.valids.test(0));
}

}  // namespace
