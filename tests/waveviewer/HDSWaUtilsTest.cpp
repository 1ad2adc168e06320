#include "waveviewer/HDSWaUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include <boost/lexical_cast.hpp>

#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"
#include "tools/wfvgen/WfvGenerator.h"
#include "waveviewer/HDSWaDataGenerator.h"

namespace {

// Owns what a read returned, whatever happened.
struct Waves {
  HSTVector<HDDspWaveData*> list;
  bool hasTimeTags = true;
  bool useFullPathName = false;
  ~Waves() {
    for (HDDspWaveData* w : list) {
      deleteSamples(*w);
      delete w;
    }
  }
  void read(const std::string& path) { HDSWaUtils::getDataFromFile(path, list, hasTimeTags, useFullPathName); }
  HDDspWaveData& operator[](std::size_t i) { return *list.at(i); }
};

std::string bitsOf(const HDDspDataValidPair& p) {
  std::string s;
  for (std::size_t i = 0; i < p.data.size(); ++i) s += p.data.test(i) ? '1' : '0';
  return s;
}

// The catalogue identifier an exception was built from, or "" for another exception.
template <typename F>
std::string errorId(F&& f) {
  try {
    f();
  } catch (const HEXError& e) {
    return e.getMessage() ? e.getMessage()->getId() : "HEX";
  } catch (const boost::bad_lexical_cast&) {
    return "bad_lexical_cast";
  }
  return "";
}

const std::string kTextHeader = "1\n1\n0\n";

// A binary file built field by field.
struct Bin {
  std::string bytes = "0";
  template <typename T>
  Bin& raw(T v) {
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
  }
  Bin& header(int full, int tags, int n) { return raw<int32_t>(full).raw<int32_t>(tags).raw<int32_t>(n); }
  Bin& signal(const std::string& name, uint16_t width, bool clock = false, double sampleCount = 100,
              double timeScale = 1, double clockPeriod = 10) {
    raw<int32_t>(static_cast<int32_t>(name.size()));
    bytes += name;
    for (uint16_t w : {width, uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0),
                       uint16_t(clock)}) {
      raw(w);
    }
    return raw(1.0).raw(clockPeriod).raw(sampleCount).raw(timeScale);
  }
  Bin& sample(int32_t time, uint16_t index, std::initializer_list<unsigned char> value, int count = -1) {
    raw(time).raw(index);
    bytes += static_cast<char>(count < 0 ? static_cast<int>(value.size()) : count);
    for (unsigned char b : value) bytes += static_cast<char>(b);
    return *this;
  }
};

class WfvReadTest : public ::testing::Test {
protected:
  TempDir tmp;
};

TEST_F(WfvReadTest, FirstByteSelectsTheVariant) {
  // '7' reads as text; 'a' and '0' read as binary.
  const std::string text = tmp.write("t.wfv", "7 ignored\n1\n0\n1\nx;1;0;0;0;0;0;0;0;1;1;10;1\n3 0 1\n");
  Waves t;
  t.read(text);
  ASSERT_EQ(t.list.size(), 1u);
  EXPECT_EQ(t[0].samples.count(6.0), 1u);

  for (char first : {'a', '0'}) {
    Bin b;
    b.bytes[0] = first;
    b.header(1, 0, 1).signal("x", 4).sample(3, 0, {0x5});
    Waves w;
    w.read(tmp.write(std::string(1, first) + ".wfv", b.bytes));
    ASSERT_EQ(w.list.size(), 1u) << first;
    ASSERT_EQ(w[0].samples.count(6.0), 1u) << first;
    EXPECT_EQ(bitsOf(*w[0].samples.at(6.0)), "0101");
  }
}

TEST_F(WfvReadTest, HeaderFlagsNeedExactlyOne) {
  Waves w;
  w.read(tmp.write("h.wfv", "1\n2\n1\n1\nx;1;0;0;0;0;0;0;0;1;1;10;1\n"));
  EXPECT_FALSE(w.useFullPathName);
  EXPECT_TRUE(w.hasTimeTags);
  Waves v;
  v.read(tmp.write("h2.wfv", "1\n1\n7\n1\nx;1;0;0;0;0;0;0;0;1;1;10;1\n"));
  EXPECT_TRUE(v.useFullPathName);
  EXPECT_FALSE(v.hasTimeTags);
}

TEST_F(WfvReadTest, SignalFieldsAndDisplayNames) {
  const std::string path = tmp.write("run1.wfv", kTextHeader + "5\n"
                                                 "a/b;8;3;1;1;0;1;0;0;Inf ;10;100;2\n"
                                                 " top/x ;1;0;0;0;1;0;1;0;-inf;10;100;1\n"
                                                 "/run1/top/x;1;0;0;0;0;0;0;0;1.5;10;0;1;extra;fields\n"
                                                 "top/run1/x;1;0;0;0;0;0;0;0;1;10;100;1\n"
                                                 "run1/x;1;0;0;0;0;0;0;0;1;10;100;1\n");
  Waves w;
  w.read(path);
  ASSERT_EQ(w.list.size(), 5u);
  EXPECT_EQ(w[0].width, 8);
  EXPECT_EQ(w[0].fractionWidth, 3);
  EXPECT_TRUE(w[0].isSigned && w[0].isFixedPoint && !w[0].isFloatingPoint && w[0].flag6 && !w[0].flag7);
  EXPECT_EQ(w[0].samplePeriod, std::numeric_limits<double>::infinity());
  EXPECT_EQ(w[0].sampleCount, 100);
  EXPECT_EQ(w[0].timeScale, 2);
  EXPECT_EQ(w[1].name, " top/x ");
  EXPECT_EQ(w[1].samplePeriod, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(w[1].isFloatingPoint && w[1].flag7);
  // sampleCount 0 clears the time scale as well.
  EXPECT_EQ(w[2].sampleCount, 0);
  EXPECT_EQ(w[2].timeScale, 0);
  EXPECT_EQ(w[2].samplePeriod, 1.5);

  const char* names[][2] = {{"/run1/top/x", "top/x"}, {"top/run1/x", "topx"}, {"run1/x", "run1/x"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(w[2 + i].name, names[i][0]);
    EXPECT_EQ(w[2 + i].displayName, names[i][1]);
  }
}

TEST_F(WfvReadTest, TextSamples) {
  const std::string path = tmp.write("s.wfv", kTextHeader + "2\n"
                                              "a;1;0;0;0;0;0;0;0;1;1;100;1\n"
                                              "b;4;0;0;0;0;0;0;0;1;1;100;1\n"
                                              "5 1 01X0\n"
                                              "\n"
                                              "5  1\n"
                                              "7 1 1100\n"
                                              "7\t1 0011 ignored\n");
  Waves w;
  w.read(path);
  ASSERT_EQ(w[1].samples.size(), 2u);
  const HDDspDataValidPair& x = *w[1].samples.at(10.0);
  EXPECT_EQ(bitsOf(x), "0100");
  EXPECT_FALSE(x.valid.test(0));
  // Two blanks: the empty second field is index 0, and "1" is the value.
  ASSERT_EQ(w[0].samples.size(), 1u);
  EXPECT_EQ(bitsOf(*w[0].samples.at(10.0)), "1");
  // The same time twice: the second wins.
  EXPECT_EQ(bitsOf(*w[1].samples.at(14.0)), "0011");
  EXPECT_TRUE(w[1].samples.at(14.0)->valid.test(0));
}

TEST_F(WfvReadTest, TimeTagsScaleBySampleNumber) {
  const std::string sig = "a;2;0;0;0;0;0;0;0;1;10;100;5\n";
  Waves w;
  w.read(tmp.write("tt.wfv", "1\n1\n1\n1\n" + sig + "3 0 10\n100 0 11\n"));
  EXPECT_EQ(w[0].sampleCount, 1000);
  EXPECT_EQ(w[0].timeScale, 1.0);
  EXPECT_EQ(w[0].samples.count(60.0), 1u);
  EXPECT_EQ(w[0].samples.count(2000.0), 1u);
  Waves out;
  EXPECT_EQ(errorId([&] { out.read(tmp.write("tt2.wfv", "1\n1\n1\n1\n" + sig + "101 0 10\n")); }), "@39-164@");
}

TEST_F(WfvReadTest, ClockSynthesis) {
  Waves w;
  w.read(tmp.write("c.wfv", kTextHeader + "2\nclk;1;0;0;0;0;0;0;1;Inf;1;2;1\nclk0;1;0;0;0;0;0;0;1;Inf;1;0;1\n"));
  std::string keys, values;
  for (const auto& [key, pair] : w[0].samples) {
    keys += std::to_string(static_cast<int>(key));
    values += bitsOf(*pair);
  }
  EXPECT_EQ(keys, "01234");
  EXPECT_EQ(values, "10101");
  ASSERT_EQ(w[1].samples.size(), 1u);
  EXPECT_EQ(bitsOf(*w[1].samples.at(0.0)), "1");
}

TEST_F(WfvReadTest, BinaryValuesAndQuietEnds) {
  Bin b;
  b.header(0, 0, 2).signal("top/w12", 12).signal("top/n", 1);
  b.sample(1, 0, {0x34, 0x0A});                    // 0xA34
  b.sample(2, 0, {});                              // zero, known
  b.sample(3, 0, {0xFF, 0x0F}, 'X');               // unknown, bits still filled
  b.sample(4, 1, {0x01});
  b.sample(5, 2, {0x01});                          // index N: reading stops here
  b.sample(6, 1, {0x01});
  Waves w;
  w.read(tmp.write("b.wfv", b.bytes));
  EXPECT_FALSE(w.useFullPathName);
  ASSERT_EQ(w[0].samples.size(), 3u);
  EXPECT_EQ(bitsOf(*w[0].samples.at(2.0)), "101000110100");
  EXPECT_EQ(bitsOf(*w[0].samples.at(4.0)), "000000000000");
  EXPECT_TRUE(w[0].samples.at(4.0)->valid.test(0));
  EXPECT_EQ(bitsOf(*w[0].samples.at(6.0)), "111111111111");
  EXPECT_FALSE(w[0].samples.at(6.0)->valid.test(0));
  EXPECT_EQ(w[1].samples.size(), 1u);

  for (int32_t stopTime : {-1, 101}) {
    Bin s;
    s.header(1, 0, 1).signal("n", 1).sample(1, 0, {1}).sample(stopTime, 0, {1}).sample(2, 0, {1});
    Waves q;
    q.read(tmp.write("q.wfv", s.bytes));
    EXPECT_EQ(q[0].samples.size(), 1u) << stopTime;
  }
}

TEST_F(WfvReadTest, CrLfReadsLikeLf) {
  const std::string lf = kTextHeader + "2\na;1;0;0;0;0;0;0;0;1;10;100;1\nb;3;0;0;0;0;0;0;0;1;10;100;1\n0 0 1\n4 1 1X1\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Waves a, b;
  a.read(tmp.write("lf.wfv", lf));
  b.read(tmp.write("crlf.wfv", crlf));
  ASSERT_EQ(a.list.size(), b.list.size());
  for (std::size_t i = 0; i < a.list.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].timeScale, b[i].timeScale);
    ASSERT_EQ(a[i].samples.size(), b[i].samples.size());
    for (const auto& [key, pair] : a[i].samples) {
      EXPECT_EQ(bitsOf(*pair), bitsOf(*b[i].samples.at(key)));
      EXPECT_EQ(pair->valid, b[i].samples.at(key)->valid);
    }
  }
}

// Every malformed input is a catalogue error (or the cast error the format leaves to the caller), never a crash.
TEST_F(WfvReadTest, MalformedInputRaisesACatalogueError) {
  const std::string sig = "a;4;0;0;0;0;0;0;0;1;10;100;1\n";
  struct Case {
    const char* what;
    std::string content;
    const char* id;
  };
  const std::vector<Case> cases = {
      {"empty file", "", "@39-164@"},
      {"count 0", kTextHeader + "0\n" + sig, "@39-164@"},
      {"negative count", kTextHeader + "-3\n" + sig, "@39-164@"},
      {"count beyond the file", kTextHeader + "99999999\n" + sig, "@39-164@"},
      {"signal line missing", kTextHeader + "2\n" + sig, "@39-164@"},
      {"signal line without ;", kTextHeader + "1\nabc\n", "@39-164@"},
      {"empty signal line", kTextHeader + "1\n\n", "@39-164@"},
      {"12 fields", kTextHeader + "1\na;4;0;0;0;0;0;0;0;1;10;100\n", "@39-164@"},
      {"bad number", kTextHeader + "1\na;4;0;0;0;0;0;0;0;1;ten;100;1\n", "bad_lexical_cast"},
      {"data line, 2 fields", kTextHeader + "1\n" + sig + "1 0\n", "@39-164@"},
      {"index N", kTextHeader + "1\n" + sig + "1 1 0000\n", "@39-164@"},
      {"negative index", kTextHeader + "1\n" + sig + "1 -1 0000\n", "@39-164@"},
      {"negative time", kTextHeader + "1\n" + sig + "-1 0 0000\n", "@39-164@"},
      {"value too short", kTextHeader + "1\n" + sig + "1 0 000\n", "@39-164@"},
      {"value too long", kTextHeader + "1\n" + sig + "1 0 00000\n", "@39-164@"},
      {"clock longer than the file could mean", kTextHeader + "1\nclk;1;0;0;0;0;0;0;1;Inf;1;1e12;1\n", "@39-164@"},
      {"binary count 0", Bin().header(1, 0, 0).signal("a", 4).bytes, "@39-164@"},
      {"binary count beyond the file", Bin().header(1, 0, 1000000).signal("a", 4).bytes, "@39-164@"},
      {"binary name longer than the file", Bin().header(1, 0, 1).raw<int32_t>(0x7fffffff).bytes + std::string(80, 'a'), "@39-164@"},
      {"binary signal cut short", Bin().header(1, 0, 1).signal("a", 4).bytes.substr(0, 30), "@39-164@"},
      {"binary count byte too large", Bin().header(1, 0, 1).signal("a", 12).sample(1, 0, {1, 2, 3}).bytes, "@39-164@"},
      {"binary record cut short", Bin().header(1, 0, 1).signal("a", 12).sample(1, 0, {1, 2}).bytes + "\x01\x00\x00", "@39-164@"},
      {"binary value cut short", Bin().header(1, 0, 1).signal("a", 12).bytes + std::string("\x01\0\0\0\0\0\x02\x34", 8), "@39-164@"},
  };
  for (const auto& c : cases) {
    const std::string path = tmp.write("bad.wfv", c.content);
    Waves w;
    EXPECT_EQ(errorId([&] { w.read(path); }), c.id) << c.what;
    std::map<std::string, HDDspWaveProperties*> props;
    std::map<double, HDDspClockProperties*> clocks;
    errorId([&] { HDSWaUtils::getPropertiesFromFile(path, props, clocks); });
    for (auto& p : props) delete p.second;
    for (auto& c2 : clocks) delete c2.second;
  }
  Waves w;
  EXPECT_EQ(errorId([&] { w.read(tmp.file("missing.wfv")); }), "@39-161@%s");
  EXPECT_EQ(errorId([&] { w.read(tmp.path()); }), "@39-161@%s");
}

TEST_F(WfvReadTest, PropertiesAndClockIndices) {
  auto read = [&](const std::string& body) {
    std::map<std::string, HDDspWaveProperties*> props;
    std::map<double, HDDspClockProperties*> clocks;
    // Field 11 is not read: a non-number there does not matter.
    EXPECT_EQ(HDSWaUtils::getPropertiesFromFile(tmp.write("p.wfv", kTextHeader + body), props, clocks), 2000);
    std::vector<std::pair<double, unsigned>> out;
    for (auto& [ts, c] : clocks) out.emplace_back(ts, c->index);
    for (auto& p : props) delete p.second;
    for (auto& c : clocks) delete c.second;
    return out;
  };
  using V = std::vector<std::pair<double, unsigned>>;
  EXPECT_EQ(read("2\nc;1;0;0;0;0;0;0;1;Inf;1;junk;1\nd;8;0;0;0;0;0;0;0;1;1;0;1\n"), (V{{1.0, 2}}));
  EXPECT_EQ(read("2\nc;1;0;0;0;0;0;0;1;Inf;1;0;1\nd;1;0;0;0;0;0;0;1;Inf;1;0;2\n"), (V{{1.0, 0}, {2.0, 1}}));
  EXPECT_EQ(read("2\nc;1;0;0;0;0;0;0;1;Inf;1;0;3\nd;1;0;0;0;0;0;0;1;Inf;1;0;3\n"), (V{{3.0, 2}}));
}

TEST(HDSWaUtils, WaveformSignalNameAndHelpers) {
  EXPECT_EQ(HDSWaUtils::_getWaveformSignalName("/run1/top/a.b(3)", "run1"), "/run1/top-a_b\\(3)\\");
  EXPECT_EQ(HDSWaUtils::getWaveColorStr(2), "#FFFF00");
  EXPECT_EQ(HDSWaUtils::getWaveColorStr(16), "#00FF00");
  EXPECT_EQ(HDSWaUtils::getWaveColorStr(-1), "#00FF00");

  HDDspWaveData a, b;
  a.width = 3;
  b.width = 8;
  HDSWaDataGenerator ga(&a), gb(&b);
  HSTVector<HDSWaAbstractData*> list{&ga, &gb};
  EXPECT_EQ(HDSWaUtils::getCoreIndex(list, &gb), 1);
  EXPECT_EQ(HDSWaUtils::getTotalWidth(list), 11u);
  EXPECT_EQ(HDSWaUtils::getTotalScalarCount(list), 11u);
  EXPECT_THROW(HDSWaUtils::getCoreIndex({}, &ga), HEXAlgException);
  try {
    HDSWaUtils::getCoreIndex({&ga}, &gb);
  } catch (const HEXAlgException& e) {
    EXPECT_STREQ(e.what(), "Invalid core passed to getCoreIndex");
  }
}

// The text and the binary variant of the same generated data read into the same records,
// and every generated sample is found under its key with its value.
TEST_F(WfvReadTest, GeneratedFilesRoundTrip) {
  for (bool tags : {false, true}) {
    WfvGenConfig cfg;
    cfg.signals = 9;
    cfg.clocks = 1;
    cfg.samples = 400;
    cfg.timeTags = tags;
    cfg.base = "gen";
    cfg.unknownRate = 0.1;
    WfvGenerator gen(cfg);
    ASSERT_TRUE(gen.write(tmp.file("gen.wfv")));
    cfg.binary = true;
    tmp.write("bin/.keep", "");
    ASSERT_TRUE(WfvGenerator(cfg).write(tmp.file("bin/gen.wfv")));
    Waves text, bin;
    text.read(tmp.file("gen.wfv"));
    bin.read(tmp.file("bin/gen.wfv"));
    ASSERT_EQ(text.list.size(), 9u);
    ASSERT_EQ(bin.list.size(), 9u);
    EXPECT_EQ(text.hasTimeTags, tags);
    const double scale = tags ? gen.clockPeriod() : 1.0;
    std::size_t seen = 0;
    gen.forEachSample([&](const WfvGenSample& s) {
      const double key = 2.0 * s.time * scale;
      for (Waves* w : {&text, &bin}) {
        const auto& samples = (*w)[s.index].samples;
        const auto it = samples.find(key);
        ASSERT_NE(it, samples.end());
        EXPECT_EQ(it->second->valid.test(0), !s.unknown);
        if (!s.unknown) {
          EXPECT_EQ(bitsOf(*it->second), s.bits);
        }
      }
      ++seen;
    });
    EXPECT_EQ(seen, 400u);
    for (std::size_t i = 0; i < 9; ++i) {
      EXPECT_EQ(text[i].name, bin[i].name);
      EXPECT_EQ(text[i].displayName, text[i].name.substr(std::string("/gen/").size()));
      EXPECT_EQ(text[i].samples.size(), bin[i].samples.size());
    }
  }
}

}  // namespace

namespace {

// Cut short anywhere or with bytes changed, a file is either read or refused with an
// error; never a crash, an endless loop or a read past what the file holds.
TEST_F(WfvReadTest, DamagedFilesAreReadOrRefusedCleanly) {
  for (bool binary : {false, true}) {
    WfvGenConfig cfg;
    cfg.signals = 5;
    cfg.samples = 40;
    cfg.binary = binary;
    cfg.widths = {1, 12, 70};
    cfg.clocks = 0;  // a clock's claimed length is checked on its own, below
    ASSERT_TRUE(WfvGenerator(cfg).write(tmp.file("good.wfv")));
    const std::string good = readFileText(tmp.file("good.wfv"));
    std::vector<std::string> damaged;
    for (std::size_t cut = 0; cut < good.size(); cut += binary ? 1 : 7) damaged.push_back(good.substr(0, cut));
    std::mt19937 rng(binary ? 2 : 3);
    for (int i = 0; i < 300; ++i) {
      std::string d = good;
      for (int k = 0; k < 3; ++k) d[rng() % d.size()] = static_cast<char>(rng());
      damaged.push_back(d);
    }
    for (std::size_t i = 0; i < damaged.size(); ++i) {
      // A new name each time: rewriting one file in place makes some file systems flush it to disk.
      const std::string path = tmp.write("damaged" + std::to_string(i) + ".wfv", damaged[i]);
      Waves w;
      const std::string id = errorId([&] { w.read(path); });
      EXPECT_TRUE(id.empty() || id == "@39-164@" || id == "bad_lexical_cast") << id;
    }
  }
}

}  // namespace
