#include "platform/wvd/WVDWdbWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <set>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdReader.h"
#include "tests/support/VcdTools.h"

using WVDAppInterface::WVDWdbWriter;

namespace {

// A small design: a top-level net, nets and a bus at several scope depths, a name
// with a blank, and a scope path with empty parts.
void declare(WVDWdbWriter& w) {
  w.startDesignModel();
  w.setHasTimeTags();
  w.addScalar("", "clk", 1);
  w.addScalar("top", "x", 2);
  w.addBus("top/sub/deep", "y", 3, 3, 0);  // IDs 3..6 are bits 3..0
  w.addScalar("/top//sub/", "my sig\t1", 7);
  w.finishDesignModel();
  w.startEventSection();
}

void checkBothReadings(const std::string& path, const TempDir& dir,
                       const std::function<void(const VcdFile&)>& check) {
  {
    SCOPED_TRACE("as written");
    check(parseVcd(readFileText(path)));
  }
  const std::string back = roundTripThroughFst(path, dir.path());
  ASSERT_FALSE(back.empty());
  SCOPED_TRACE("through FST");
  check(parseVcd(back));
}

}  // namespace

TEST(WVDWdbWriter, WritesScopesNetsBusesAndUnknownValues) {
  TempDir dir;
  const std::string path = dir.file("run1.wdb");
  {
    WVDWdbWriter w(path, dir.path());
    declare(w);
    w.writeEvent(1, WVDWdbWriter::VALUE_1);  // time 0 without a setTime
    w.writeEvent(3, WVDWdbWriter::VALUE_1);
    w.writeEvent(6, WVDWdbWriter::VALUE_X);
    w.setTime(5);
    w.writeEvent(2, WVDWdbWriter::VALUE_X);
    w.writeEvent(7, WVDWdbWriter::VALUE_0);
    w.writeEvent(4, WVDWdbWriter::VALUE_0);
    w.writeEvent(5, WVDWdbWriter::VALUE_1);
    w.setTime(5);  // the same time again is no step
    w.writeEvent(1, WVDWdbWriter::VALUE_0);
    w.setTime(1000);
    w.writeEvent(6, WVDWdbWriter::VALUE_0);
    w.writeEvent(1, WVDWdbWriter::VALUE_1);
    w.finishEventSection();
    w.finishWdbFile();
  }
  const std::string text = readFileText(path);
  EXPECT_NE(text.find("$timescale 1ps $end"), std::string::npos);
  EXPECT_NE(text.find("$var wire 4 # y [3:0] $end"), std::string::npos) << text;
  // One vector value per time step, however many of its bits changed.
  EXPECT_NE(text.find("#5\n"), std::string::npos);
  EXPECT_EQ(text.find("#5\n", text.find("#5\n") + 1), std::string::npos);

  checkBothReadings(path, dir, [](const VcdFile& vcd) {
    EXPECT_EQ(vcd.timescale, "1ps");
    const VcdSignal* clk = vcd.find("clk");
    const VcdSignal* x = vcd.find("top/x");
    const VcdSignal* y = vcd.find("top/sub/deep/y");
    const VcdSignal* blank = vcd.find("top/sub/my_sig_1");
    ASSERT_TRUE(clk && x && y && blank);
    EXPECT_EQ(y->width, 4);
    EXPECT_EQ(y->range, "[3:0]");
    EXPECT_EQ(vcd.valueAt(*clk, 0), "1");
    EXPECT_EQ(vcd.valueAt(*clk, 5), "0");
    EXPECT_EQ(vcd.valueAt(*clk, 1000), "1");
    EXPECT_EQ(vcd.valueAt(*x, 0), "x");
    EXPECT_EQ(vcd.valueAt(*x, 5), "x");
    EXPECT_EQ(vcd.valueAt(*y, 0), "1xxx");
    EXPECT_EQ(vcd.valueAt(*y, 4), "1xxx");
    EXPECT_EQ(vcd.valueAt(*y, 5), "101x");
    EXPECT_EQ(vcd.valueAt(*y, 1000), "1010");
    EXPECT_EQ(vcd.valueAt(*blank, 5), "0");
  });
}

TEST(WVDWdbWriter, DescendingBusRangeKeepsScalarOrder) {
  TempDir dir;
  const std::string path = dir.file("asc.wdb");
  {
    WVDWdbWriter w(path, dir.path());
    w.startDesignModel();
    w.setHasSampleNumbers();
    w.addBus("m", "v", 10, 0, 2);  // ID 10 is bit 0, ID 12 bit 2
    w.finishDesignModel();
    w.startEventSection();
    w.writeEvent(10, WVDWdbWriter::VALUE_1);
    w.writeEvent(11, WVDWdbWriter::VALUE_0);
    w.writeEvent(12, WVDWdbWriter::VALUE_0);
    w.finishEventSection();
    w.finishWdbFile();
  }
  const VcdFile vcd = parseVcd(readFileText(path));
  const VcdSignal* v = vcd.find("m/v");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->range, "[0:2]");
  EXPECT_EQ(vcd.valueAt(*v, 0), "100");
}

TEST(WVDWdbWriter, RefusesDecreasingTimeAndLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.write("run1.wdb", "previous good database");
  {
    WVDWdbWriter w(path, dir.path());
    declare(w);
    w.setTime(10);
    w.writeEvent(1, WVDWdbWriter::VALUE_1);
    EXPECT_THROW(w.setTime(9), HEXError);
  }
  EXPECT_EQ(readFileText(path), "previous good database");
  // No temporary is left behind either.
  int entries = 0;
  for (auto it = HUTFile(dir.path()).createFileIter(); it->isValid(); it->next()) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(WVDWdbWriter, RefusesUndeclaredIdsOverlapsAndCallsOutOfOrder) {
  TempDir dir;
  {
    WVDWdbWriter w(dir.file("a.wdb"), dir.path());
    declare(w);
    EXPECT_THROW(w.writeEvent(8, WVDWdbWriter::VALUE_1), HEXError);
    EXPECT_THROW(w.writeEvent(0, WVDWdbWriter::VALUE_1), HEXError);
    EXPECT_THROW(w.writeEvent(1, static_cast<WVDWdbWriter::Value>(3)), HEXError);
    EXPECT_THROW(w.setTime(-1), HEXError);
    EXPECT_THROW(w.finishWdbFile(), HEXError);
  }
  {
    WVDWdbWriter w(dir.file("b.wdb"), dir.path());
    w.startDesignModel();
    w.addBus("", "a", 1, 3, 0);
    w.addScalar("", "b", 4);
    EXPECT_THROW(w.finishDesignModel(), HEXError);
  }
  {
    WVDWdbWriter w(dir.file("c.wdb"), dir.path());
    EXPECT_THROW(w.addScalar("", "a", 1), HEXError);
  }
  EXPECT_FALSE(HUTFile(dir.file("a.wdb")).exists());
}

TEST(WVDWdbWriter, SparseScalarIdsStillResolve) {
  TempDir dir;
  const std::string path = dir.file("s.wdb");
  {
    WVDWdbWriter w(path, dir.path());
    w.startDesignModel();
    w.addScalar("", "lo", 1);
    w.addBus("", "hi", 4000000000u, 1, 0);
    w.finishDesignModel();
    w.startEventSection();
    w.writeEvent(4000000001u, WVDWdbWriter::VALUE_1);
    w.writeEvent(1, WVDWdbWriter::VALUE_0);
    w.finishEventSection();
    w.finishWdbFile();
  }
  const VcdFile vcd = parseVcd(readFileText(path));
  EXPECT_EQ(vcd.valueAt(*vcd.find("hi"), 0), "x1");
  EXPECT_EQ(vcd.valueAt(*vcd.find("lo"), 0), "0");
}

TEST(WVDWdbWriter, NamesAndCodesAreLegal) {
  struct Case {
    const char* name;
    bool topLevel;
    const char* expected;
  } cases[] = {
      {"a b\tc\x01", false, "a_b_c_"},
      {"", false, "_"},
      {"caf\xc3\xa9\x7f", false, "caf___"},
      // A reader takes brackets and colons for a bit range.
      {"acc[3]", false, "acc_3_"},
      {"filter:out", false, "filter_out"},
      {"x[7:0]", false, "x_7_0_"},
      {"$end", false, "_end"},
      {"a$b", false, "a$b"},
      // Only at the top is a leading directive character of a save file taken away.
      {"#g", false, "#g"},
      {"#g", true, "_g"},
      {"-run", true, "_run"},
      {"@x!", true, "_x!"},
      {"\\x", true, "\\x"},
      {"top", true, "top"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WVDWdbWriter::toVcdName(c.name, c.topLevel), c.expected) << c.name;
    // Names already in the database's form keep it.
    EXPECT_EQ(WVDWdbWriter::toVcdName(c.expected, c.topLevel), c.expected) << c.name;
  }
  EXPECT_EQ(WVDWdbWriter::toVcdPath("/-run/t:op/#g"), "/_run/t_op/#g");
  EXPECT_EQ(WVDWdbWriter::toVcdPath("#g"), "_g");
  std::set<std::string> codes;
  for (std::size_t n = 0; n < 20000; ++n) {
    const std::string code = WVDWdbWriter::identifierCode(n);
    for (char c : code) ASSERT_TRUE(c >= '!' && c <= '~') << n;
    ASSERT_TRUE(codes.insert(code).second) << "duplicate code for " << n;
  }
  EXPECT_EQ(WVDWdbWriter::identifierCode(0), "!");
}

// Digits for a run of scalars give the file that the same events one by one give,
// for a whole bus, part of one, and a run across variables; a bad digit is refused.
TEST(WVDWdbWriter, EventRunsEqualSingleEvents) {
  TempDir dir;
  struct Run {
    unsigned int id;
    const char* digits;
  } const runs[] = {{3, "1x01"}, {1, "01"}, {4, "11"}, {2, "x0110"}, {7, "1"}};
  auto value = [](char c) {
    return c == '0' ? WVDWdbWriter::VALUE_0 : c == '1' ? WVDWdbWriter::VALUE_1 : WVDWdbWriter::VALUE_X;
  };
  auto write = [&](const std::string& name, bool asRuns) {
    const std::string path = dir.file(name);
    WVDWdbWriter w(path, dir.path());
    declare(w);
    long long t = 0;
    for (const Run& r : runs) {
      w.setTime(t += 10);
      const std::string digits = r.digits;
      if (asRuns) {
        w.writeEvents(r.id, digits.data(), digits.size());
      } else {
        for (std::size_t k = 0; k < digits.size(); ++k) w.writeEvent(r.id + static_cast<unsigned>(k), value(digits[k]));
      }
    }
    w.finishEventSection();
    w.finishWdbFile();
    return readFileText(path);
  };
  EXPECT_EQ(write("runs.wdb", true), write("single.wdb", false));

  WVDWdbWriter w(dir.file("bad.wdb"), dir.path());
  declare(w);
  EXPECT_THROW(w.writeEvents(3, "10z1", 4), HEXError);
  EXPECT_THROW(w.writeEvents(7, "11", 2), HEXError) << "ID 8 is not declared";
  EXPECT_THROW(w.writeEvents(UINT32_MAX, "11", 2), HEXError);
}

// A bus wider than 64 bits is written in the fewest digits that a VCD reader extends
// back to it (0 before a leading 0 or 1, x before a leading x), however its value came:
// as all its digits, as its lowest digits and an extension, or bit by bit over a value
// that came short. A narrower bus is written digit for digit. GTKWave reads every value
// back at its full width.
TEST(WVDWdbWriter, WideBusValuesTakeTheFewestDigitsVcdExtends) {
  TempDir dir;
  struct Case {
    std::string low;  // the lowest digits; the others are `extension`
    char extension;
    bool given;       // as the lowest digits, else as all 70
    std::string written;
  } const cases[] = {
      {"00000000", '0', false, "0"},      {"00000101", '0', false, "101"},  {"0000x101", '0', false, "0x101"},
      {"xxxx0101", 'x', false, "x0101"},  {"xxxxxxxx", 'x', false, "x"},    {"0000000x", '0', false, "0x"},
      {"xxxxxxx1", 'x', false, "x1"},     {"0", '0', true, "0"},            {"x", 'x', true, "x"},
      {"1" + std::string(69, '0'), '0', false, "1" + std::string(69, '0')},
      {"101", '0', true, "101"},          {"0101", '0', true, "101"},       {"x01", '0', true, "0x01"},
      {"011", 'x', true, "x011"},         {"x11", 'x', true, "x11"},        {"1", 'x', true, "x1"},
  };
  auto full = [](const Case& c) { return std::string(70 - c.low.size(), c.extension) + c.low; };
  const std::string path = dir.file("short.wdb");
  {
    WVDWdbWriter w(path, dir.path());
    w.startDesignModel();
    w.setHasSampleNumbers();
    w.addBus("m", "v", 1, 69, 0);
    w.addBus("m", "n", 71, 7, 0);
    w.finishDesignModel();
    w.startEventSection();
    long long t = 0;
    for (const Case& c : cases) {
      w.setTime(t += 2);
      if (!c.given) {
        w.writeEvents(1, full(c).data(), 70);
      } else {
        char* to = w.valueToFill(1, 70, c.low.size(), c.extension);
        ASSERT_NE(to, nullptr);
        std::copy(c.low.begin(), c.low.end(), to);
      }
    }
    // One bit changed over a value that came short: the others keep their extension.
    w.setTime(t += 2);
    w.writeEvent(2, WVDWdbWriter::VALUE_0);
    // A narrow bus, given short, is written in full.
    char* n = w.valueToFill(71, 8, 3, '0');
    ASSERT_NE(n, nullptr);
    std::copy_n("101", 3, n);
    w.setTime(t += 2);
    n = w.valueToFill(71, 8, 1, 'x');
    ASSERT_NE(n, nullptr);
    n[0] = 'x';
    w.finishEventSection();
    w.finishWdbFile();
  }
  const std::string text = readFileText(path);
  long long t = 0;
  for (const Case& c : cases) {
    EXPECT_NE(text.find("#" + std::to_string(t += 2) + "\nb" + c.written + " !\n"), std::string::npos)
        << c.low << " " << c.extension << "\n" << text;
  }
  const std::string bitwise = "x0" + std::string(67, 'x') + "1";
  EXPECT_NE(text.find("#" + std::to_string(t + 2) + "\nb" + bitwise + " !\nb00000101 \"\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("#" + std::to_string(t + 4) + "\nbxxxxxxxx \"\n"), std::string::npos) << text;
  checkBothReadings(path, dir, [&](const VcdFile& vcd) {
    const VcdSignal* v = vcd.find("m/v");
    const VcdSignal* n = vcd.find("m/n");
    ASSERT_TRUE(v && n);
    long long at = 0;
    for (const Case& c : cases) EXPECT_EQ(vcd.valueAt(*v, at += 2), full(c)) << c.low;
    EXPECT_EQ(vcd.valueAt(*v, at + 2), bitwise);
    EXPECT_EQ(vcd.valueAt(*n, at + 2), "00000101");
    EXPECT_EQ(vcd.valueAt(*n, at + 4), "xxxxxxxx");
  });
}

// Taking whole values only, each line goes out as it comes; the file is the one the
// kept values give, for random whole values of nets, narrow and wide buses given in
// full or by their lowest digits, through each entry point, with variables changing
// twice in a step, steps larger than the buffer, and the mode taken in mid-step.
TEST(WVDWdbWriter, WholeValuesWrittenAsTheyComeGiveTheSameFile) {
  TempDir dir;
  struct Bus {
    unsigned int id;
    int width;
  };
  const std::vector<Bus> vars = {{1, 1}, {2, 8}, {10, 64}, {74, 65}, {139, 200}, {339, 1}, {340, 3000000}};
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  struct Change {
    long long time;
    std::size_t var;
    int how;  // 0 setWhole, 1 wholeToFill, 2 valueToFill, 3 writeEvents
    std::string low;
    char extension;
  };
  std::vector<Change> changes;
  long long time = 0;
  for (int step = 0; step < 400; ++step) {
    time += 1 + pick(3);
    const int n = 1 + pick(9);
    for (int k = 0; k < n; ++k) {
      const std::size_t v = static_cast<std::size_t>(pick(static_cast<int>(vars.size()) - (step % 50 == 7 ? 0 : 1)));
      const int width = vars[v].width;
      Change c{time, v, pick(4), "", pick(4) == 0 ? 'x' : '0'};
      const int given = c.how == 3 ? width : 1 + pick(std::min(width, 90));
      // Leading 0s and xs that a wide bus's line leaves out, then any digits.
      for (int d = 0; d < given; ++d) c.low += d < 3 ? "0001x"[pick(5)] : "01"[pick(2)];
      if (c.how == 3) c.extension = '0';
      changes.push_back(std::move(c));
    }
  }
  auto write = [&](const std::string& name, int takeAt) {
    const std::string path = dir.file(name);
    WVDWdbWriter w(path, dir.path());
    w.startDesignModel();
    w.setHasSampleNumbers();
    for (std::size_t v = 0; v < vars.size(); ++v) {
      if (vars[v].width == 1) {
        w.addScalar("m", "s" + std::to_string(v), vars[v].id);
      } else {
        w.addBus("m", "b" + std::to_string(v), vars[v].id, vars[v].width - 1, 0);
      }
    }
    w.finishDesignModel();
    w.startEventSection();
    for (std::size_t i = 0; i < changes.size(); ++i) {
      if (static_cast<int>(i) == takeAt) w.takeWholeValuesOnly();
      const Change& c = changes[i];
      const Bus& b = vars[c.var];
      w.setTime(c.time);
      const long var = w.wholeVariable(b.id, static_cast<std::size_t>(b.width));
      if (c.how == 0) {
        w.setWhole(var, c.low.data(), c.low.size(), c.extension);
      } else if (c.how == 1) {
        std::copy(c.low.begin(), c.low.end(), w.wholeToFill(var, c.low.size(), c.extension));
      } else if (c.how == 2) {
        std::copy(c.low.begin(), c.low.end(), w.valueToFill(b.id, static_cast<std::size_t>(b.width), c.low.size(), c.extension));
      } else {
        w.writeEvents(b.id, c.low.data(), c.low.size());
      }
    }
    w.finishEventSection();
    w.finishWdbFile();
    return readFileText(path);
  };
  const std::string kept = write("kept.wdb", -1);
  EXPECT_EQ(write("lines.wdb", 0), kept);
  EXPECT_EQ(write("midway.wdb", 1001), kept) << "taken in the middle of a step";
  std::size_t longest = 0;
  for (std::size_t at = 0, end = 0; at < kept.size(); at = end + 1) {
    end = std::min(kept.find('\n', at), kept.size());
    longest = std::max(longest, end - at);
  }
  EXPECT_GT(longest, std::size_t(1) << 20) << "no step was larger than the buffer";

  // Single bits no longer have a value to go into.
  WVDWdbWriter w(dir.file("bits.wdb"), dir.path());
  declare(w);
  w.takeWholeValuesOnly();
  w.writeEvents(3, "1x01", 4);
  EXPECT_THROW(w.writeEvent(2, WVDWdbWriter::VALUE_1), HEXError);
  EXPECT_THROW(w.writeEvents(4, "10", 2), HEXError);
}

TEST(WVDWdbWriter, MissingFolderThrows) {
  TempDir dir;
  EXPECT_THROW(WVDWdbWriter(dir.file("no/such/x.wdb"), dir.file("no/such")), HEXError);
}

TEST(WVDWdbWriter, KeywordLikeNamesDoNotBreakTheFile) {
  TempDir dir;
  const std::string path = dir.file("k.wdb");
  {
    WVDWdbWriter w(path, dir.path());
    w.startDesignModel();
    w.addScalar("$scope", "$end", 1);
    w.addBus("", "$var", 2, 1, 0);
    w.finishDesignModel();
    w.startEventSection();
    w.writeEvent(1, WVDWdbWriter::VALUE_1);
    w.writeEvent(2, WVDWdbWriter::VALUE_0);
    w.writeEvent(3, WVDWdbWriter::VALUE_1);
    w.finishEventSection();
    w.finishWdbFile();
  }
  checkBothReadings(path, dir, [](const VcdFile& vcd) {
    ASSERT_TRUE(vcd.find("_scope/_end") && vcd.find("_var"));
    EXPECT_EQ(vcd.valueAt(*vcd.find("_scope/_end"), 0), "1");
    EXPECT_EQ(vcd.valueAt(*vcd.find("_var"), 0), "01");
  });
}

TEST(WVDWdbWriter, ReplacesThroughASymbolicLinkAndKeepsTheMode) {
  TempDir dir;
  const std::string real = dir.write("store/real.wdb", "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  const std::string link = dir.file("run1.wdb");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  {
    WVDWdbWriter w(link, dir.path());
    w.startDesignModel();
    w.finishDesignModel();
    w.startEventSection();
    w.finishEventSection();
    w.finishWdbFile();
  }
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(readFileText(real).find("$enddefinitions"), std::string::npos);
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The writer's tables grow with the variables and the values written, not with the
// declared widths: three buses of 2^30 bits that never change cost a declaration each.
TEST(WVDWdbWriter, WideDeclarationsCostNothingUntilWritten) {
  TempDir dir;
  const std::string path = dir.file("w.wdb");
  {
    WVDWdbWriter w(path, dir.path());
    w.startDesignModel();
    w.setHasSampleNumbers();
    w.addScalar("", "n", 1);
    for (unsigned int k = 0; k < 3; ++k) w.addBus("", "b" + std::to_string(k), 2 + k * (1u << 30), (1 << 30) - 1, 0);
    w.finishDesignModel();
    w.startEventSection();
    w.writeEvent(1, WVDWdbWriter::VALUE_1);
    w.setTime(4);
    w.writeEvent(1, WVDWdbWriter::VALUE_0);
    EXPECT_THROW(w.writeEvent(2 + 3 * (1u << 30), WVDWdbWriter::VALUE_1), HEXError) << "past the last bus";
    w.finishEventSection();
    w.finishWdbFile();
  }
  const VcdFile vcd = parseVcd(readFileText(path));
  ASSERT_NE(vcd.find("b2"), nullptr);
  EXPECT_EQ(vcd.find("b2")->width, 1 << 30);
  EXPECT_EQ(vcd.valueAt(*vcd.find("n"), 4), "0");
  EXPECT_EQ(vcd.changes.count(vcd.find("b0")->code), 0u);
}
