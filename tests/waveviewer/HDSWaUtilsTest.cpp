#include "waveviewer/HDSWaUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "platform/msg/HEX.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WfvCases.h"
#include "tools/wfvgen/WfvGenerator.h"
#include "waveviewer/HDSWaDataGenerator.h"
#include "waveviewer/HDSWaWfvRules.h"

namespace {

// Owns what a read returned, whatever happened.
struct Waves {
  HSTVector<HDDspWaveData*> list;
  bool hasTimeTags = true;
  bool useFullPathName = false;
  ~Waves() { deleteRecords(list); }
  void read(const std::string& path) { HDSWaUtils::getDataFromFile(path, list, hasTimeTags, useFullPathName); }
  HDDspWaveData& operator[](std::size_t i) { return *list.at(i); }
};

std::string bitsOf(const HDDspDataValidPair& p) {
  std::string s;
  for (std::size_t i = 0; i < p.data.size(); ++i) s += p.data.test(i) ? '1' : '0';
  return s;
}

// What a read refused: the catalogue identifier (empty when nothing was refused) and
// the place in the file the error names.
struct Refusal {
  std::string id;
  std::optional<ComMsgInputContext> where;
  std::string what;
};

template <typename F>
Refusal refusal(F&& f) {
  try {
    f();
  } catch (const HEXError& e) {
    return Refusal{e.getMessage() ? e.getMessage()->getId() : "HEX", e.getContext(), e.what()};
  }
  return Refusal{};
}

template <typename F>
std::string errorId(F&& f) {
  return refusal(std::forward<F>(f)).id;
}

using wfvcases::Bin;
using wfvcases::kTextHeader;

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
  // A number past the integer range saturates as strtol does; it never wraps round to 1.
  Waves u;
  u.read(tmp.write("h3.wfv", "1\n18446744073709551617\n-18446744073709551615\n1\nx;1;0;0;0;0;0;0;0;1;1;10;1\n"));
  EXPECT_FALSE(u.useFullPathName);
  EXPECT_FALSE(u.hasTimeTags);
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

// Every malformed input is refused with the catalogue error as the first line and the
// place: the line (text) or byte offset (binary), the field, what was expected and found.
// getPropertiesFromFile refuses a malformed description alike and is not concerned by
// samples, which it does not read.
TEST_F(WfvReadTest, MalformedInputNamesThePlaceAndTheField) {
  const std::vector<wfvcases::Malformed> cases = wfvcases::malformedFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tmp.write("bad.wfv", c.content);
    Waves w;
    const Refusal r = refusal([&] { w.read(path); });
    ASSERT_EQ(r.id, "@39-164@");
    EXPECT_EQ(r.what.substr(0, r.what.find('\n')),
              "ERROR: [dsp 39-164] The wave data file is not valid and cannot be read.");
    ASSERT_TRUE(r.where);
    EXPECT_EQ(r.where->file, path);
    const bool binary = c.content.empty() || c.content[0] == '0';
    EXPECT_EQ(binary ? r.where->offset.value_or(~0ull) : r.where->line, c.at) << r.what;
    EXPECT_NE(r.where->field.find(c.field), std::string::npos) << r.what;
    EXPECT_NE(r.where->expected.find(c.expected), std::string::npos) << r.what;
    EXPECT_NE(r.where->found.find(c.found), std::string::npos) << r.what;
    // The place is the second line of the text the user sees.
    EXPECT_NE(r.what.find("\n  " + r.where->format()), std::string::npos) << r.what;

    std::map<std::string, HDDspWaveProperties*> props;
    std::map<double, HDDspClockProperties*> clocks;
    int result = 0;
    const Refusal p = refusal([&] { result = HDSWaUtils::getPropertiesFromFile(path, props, clocks); });
    if (c.inDescriptions) {
      EXPECT_EQ(p.id, "@39-164@");
      ASSERT_TRUE(p.where);
      EXPECT_EQ(p.where->format(), r.where->format());
    } else {
      EXPECT_EQ(p.id, "") << p.what;
      EXPECT_EQ(result, 2000);
      EXPECT_EQ(props.size(), 1u);
    }
    for (auto& e : props) delete e.second;
    for (auto& e : clocks) delete e.second;
  }
  Waves w;
  EXPECT_EQ(errorId([&] { w.read(tmp.file("missing.wfv")); }), "@39-161@%s");
  EXPECT_EQ(errorId([&] { w.read(tmp.path()); }), "@39-161@%s");
}

// Claims no sample could back are refused from the claim alone, before anything is
// made for them: a 46-byte file declaring one signal of 2^27 bits, eight clocks in 280
// bytes that would each synthesise a million samples, and one clock in 51 bytes that
// would synthesise four million (860 MB of samples).
TEST_F(WfvReadTest, HostileClaimsInTinyFilesAreRefused) {
  const std::string data = std::string(DSPPLUGIN_TEST_DATA) + "/wfv/";
  struct Case {
    const char* file;
    std::uint64_t line;
    const char* field;
    const char* expected;
  } cases[] = {
      {"wide_signal.wfv", 5, "width of signal 1 'top/w' (field 1)", "0 to 1048576 bits"},
      {"eight_clocks.wfv", 5, "synthesised clock samples of signal 1 'c0'",
       "at most 35840 for all clocks of the file"},
      {"long_clock.wfv", 5, "synthesised clock samples of signal 1 '/run1/clk'",
       "at most 6528 for all clocks of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Waves w;
    const Refusal r = refusal([&] { w.read(data + c.file); });
    ASSERT_EQ(r.id, "@39-164@");
    ASSERT_TRUE(r.where);
    EXPECT_EQ(r.where->line, c.line);
    EXPECT_NE(r.where->field.find(c.field), std::string::npos) << r.what;
    EXPECT_NE(r.where->expected.find(c.expected), std::string::npos) << r.what;
    for (HDDspWaveData* wave : w.list) EXPECT_TRUE(wave->samples.empty()) << "nothing is synthesised before the check";
  }
}

// The bound on synthesised clock samples holds for the whole file, not per clock, grows
// with the file (so a few bytes never claim the memory of millions of samples), and the
// environment variable the README names moves it.
TEST_F(WfvReadTest, ClockSamplesAreBoundedPerFile) {
  const struct {
    std::uint64_t bytes;
    std::uint64_t limit;
  } limits[] = {
      {51, 6528},                                         // 128 per byte
      {1000, 128000},
      {std::uint64_t(40) << 10, std::uint64_t(1) << 22},  // up to 2^22
      {std::uint64_t(100) << 20, std::uint64_t(6400) << 20},  // 64 per byte beyond
  };
  for (const auto& l : limits) EXPECT_EQ(HDSWaWfvRules::clockSampleLimit(l.bytes), l.limit) << l.bytes;
  // A sparse 26 KB file with a clock of a million cycles is admitted.
  std::uint64_t used = 0;
  EXPECT_FALSE(HDSWaWfvRules::takeClockSamples(HDSWaWfvRules::clockHalfSteps(1e6, 1, false), 1,
                                               HDSWaWfvRules::clockSampleLimit(26 * 1024), used));

  const std::string clock = "clk;1;0;0;0;0;0;0;1;Inf;1;200;1\n";  // 401 samples
  const std::string one = tmp.write("one.wfv", kTextHeader + "1\n" + clock);
  const std::string two = tmp.write("two.wfv", kTextHeader + "2\n" + clock + "clk2" + clock.substr(3));
  ScopedEnv limit(HDSWaWfvRules::CLOCK_LIMIT_VAR, "500");
  Waves a;
  a.read(one);
  EXPECT_EQ(a[0].samples.size(), 401u);
  Waves b;
  const Refusal r = refusal([&] { b.read(two); });
  ASSERT_EQ(r.id, "@39-164@");
  EXPECT_EQ(r.where->line, 6u);
  EXPECT_NE(r.where->expected.find("at most 500 for all clocks of the file (set DSPPLUGIN_WFV_CLOCK_SAMPLES"),
            std::string::npos)
      << r.what;
  EXPECT_NE(r.where->found.find("401 more after 401"), std::string::npos) << r.what;
  // A clock wider than one bit counts each sample once per bit, as the database holds
  // every bit: a 65280-bit clock in 779 bytes made a database of 278 MB.
  const std::string wide = tmp.write("wide.wfv", kTextHeader + "1\nwclk;16;0;0;0;0;0;0;1;Inf;1;200;1\n");
  Waves w16;
  const Refusal rw = refusal([&] { w16.read(wide); });
  ASSERT_EQ(rw.id, "@39-164@");
  EXPECT_NE(rw.where->found.find("6416 (401 samples of 16 bits)"), std::string::npos) << rw.what;
  {
    ScopedEnv enough(HDSWaWfvRules::CLOCK_LIMIT_VAR, "6416");
    Waves ok;
    ok.read(wide);
    EXPECT_EQ(ok[0].samples.size(), 401u);
  }

  for (const char* bad : {"0", "-5", "many", "12x", ""}) {
    ScopedEnv wrong(HDSWaWfvRules::CLOCK_LIMIT_VAR, bad);
    Waves c;
    EXPECT_THROW(c.read(one), HEXDataException) << bad;
  }
  // A file without clocks does not depend on the variable.
  ScopedEnv wrong(HDSWaWfvRules::CLOCK_LIMIT_VAR, "many");
  Waves d;
  EXPECT_NO_THROW(d.read(tmp.write("noclock.wfv", kTextHeader + "1\na;1;0;0;0;0;0;0;0;1;1;2;1\n0 0 1\n")));
}

// The bound counts what the file holds, not its padding: a clock that its samples
// justify is taken, the same clock in a file of the same size made of blank lines,
// blanks, ignored fields or bytes after the data is refused.
TEST_F(WfvReadTest, ClockBoundCountsWhatTheFileHoldsNotPadding) {
  // 20001 clock samples: more than the descriptions alone admit, fewer than 30 data lines do.
  const std::string head = kTextHeader + "2\nclk;1;0;0;0;0;0;0;1;Inf;1;10000;1\nd;1;0;0;0;0;0;0;0;1;1;10000;1\n";
  std::string lines;
  for (int t = 0; t < 30; ++t) lines += std::to_string(1000 + t) + " 1 1\n";
  std::string blanks;
  for (int t = 0; t < 30; ++t) blanks += "  \t   \r\n";
  Bin bin;
  bin.header(1, 0, 2).signal("clk", 1, true, 10000).signal("d", 8, false, 10000);
  Bin stopped = bin;
  for (int t = 0; t < 30; ++t) bin.sample(t, 1, {7});
  stopped.sample(-1, 1, {}).bytes += std::string(bin.bytes.size() - stopped.bytes.size() - 7, '\1');
  struct Case {
    const char* what;
    std::string content;
    bool taken;
  } cases[] = {
      {"data lines", head + lines, true},
      {"blank lines in their place", head + std::string(lines.size(), '\n'), false},
      {"lines of blanks in their place", head + blanks.substr(0, lines.size()), false},
      {"one line with a long ignored field", head + "1 1 1 " + std::string(lines.size() - 6, 'z') + "\n", false},
      {"one line with long blanks around it", head + std::string(lines.size() - 7, ' ') + "1 1 1 \n", false},
      {"binary records", bin.bytes, true},
      {"binary bytes after the record that ends the data", stopped.bytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tmp.write(c.content[0] == '0' ? "c.bin.wfv" : "c.wfv", c.content);
    Waves w;
    const Refusal r = refusal([&] { w.read(path); });
    if (c.taken) {
      EXPECT_EQ(r.id, "") << r.what;
      EXPECT_EQ(w[0].samples.size(), 20001u);
    } else {
      EXPECT_EQ(r.id, "@39-164@") << r.what;
      ASSERT_TRUE(r.where);
      EXPECT_NE(r.where->field.find("synthesised clock samples"), std::string::npos) << r.what;
    }
  }
}

// A binary file cut short anywhere inside its last sample record keeps every complete
// record and warns once, naming the file and the offset of the dropped record.
TEST_F(WfvReadTest, BinaryFileCutShortKeepsCompleteRecords) {
  Bin b;
  b.header(1, 0, 2).signal("a", 12).signal("n", 1);
  b.sample(1, 0, {0x34, 0x0A}).sample(2, 1, {1}).sample(3, 0, {0, 0}, 'X');
  const std::size_t last = b.bytes.size();
  b.sample(4, 0, {0xFF, 0x0F});
  for (std::size_t cut = last + 1; cut < b.bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    MsgLogScope log;
    const std::string path = tmp.write("cut" + std::to_string(cut) + ".wfv", b.bytes.substr(0, cut));
    Waves w;
    w.read(path);
    EXPECT_EQ(w[0].samples.size(), 2u);
    EXPECT_EQ(w[1].samples.size(), 1u);
    EXPECT_EQ(w[0].samples.count(8.0), 0u);
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].getId(), "@39-220@%s%s");
    EXPECT_EQ(messages[0].getSeverity(), ComMsgMgr::MSG_WARNING);
    EXPECT_EQ(messages[0].getArgs(), (std::vector<std::string>{path, std::to_string(last)}));
  }
  MsgLogScope log;
  Waves whole;
  whole.read(tmp.write("whole.wfv", b.bytes));
  EXPECT_EQ(whole[0].samples.size(), 3u);
  EXPECT_TRUE(log.messages().empty());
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
  for (const HSTVector<HDSWaAbstractData*>& without : {HSTVector<HDSWaAbstractData*>{}, {&ga}}) {
    try {
      HDSWaUtils::getCoreIndex(without, &gb);
      ADD_FAILURE() << "a wave that is not in the list has no index";
    } catch (const HEXAlgException& e) {
      EXPECT_STREQ(e.what(), "Invalid core passed to getCoreIndex");
    }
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
      const Refusal r = refusal([&] { w.read(path); });
      EXPECT_TRUE(r.id.empty() || (r.id == "@39-164@" && r.where && (r.where->line || r.where->offset))) << r.what;
    }
  }
}

}  // namespace
