// The comparison of two wave files: time by time and cycle by cycle, matching by name,
// numbers of different widths and signs, each format against each (a .wfv against the
// database converted from it, both ways round), the file of both files' values side by
// side, and the options that name what is not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/msg/HEX.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdReader.h"
#include "waveviewer/HDSWaStreamConverter.h"
#include "waveviewer/HDSWaWaveCompare.h"

namespace {

using Outcome = HDSWaWaveCompare::Outcome;
using Result = HDSWaWaveCompare::SignalResult;

std::vector<Result> compare(const std::string& ref, const std::string& other, HDSWaWaveCompare::Options o = {}) {
  HDSWaWaveCompare c(ref, other, o);
  c.run();
  return c.getResults();
}

const Result& named(const std::vector<Result>& results, const std::string& ref) {
  for (const Result& r : results) {
    if (r.ref == ref) return r;
  }
  static Result none;
  ADD_FAILURE() << "no result for " << ref;
  return none;
}

// A text .wfv in sample steps: each signal line, then each data line.
std::string wfv(const std::vector<std::string>& signals, const std::vector<std::string>& data) {
  std::string s = "1\n0\n0\n" + std::to_string(signals.size()) + "\n";
  for (const std::string& l : signals) s += l + "\n";
  for (const std::string& l : data) s += l + "\n";
  return s;
}

const std::string kRefVcd =
    "$timescale 1ns $end\n$scope module tb $end\n$var wire 8 ! a $end\n$var wire 1 \" en $end\n"
    "$var wire 4 # n $end\n$upscope $end\n$enddefinitions $end\n"
    "#0\nb00000001 !\n0\"\nb0000 #\n#10\nb11111111 !\n1\"\n#20\nbx #\n#30\n";

TEST(HDSWaWaveCompare, ComparesAtEveryTimeEitherFileChangesASignal) {
  TempDir dir;
  const std::string ref = dir.write("ref.vcd", kRefVcd);
  // The same in picoseconds, but for a glitch of a at 15 ns, n unknown as z, and a change after the end.
  const std::string other = dir.write(
      "other.vcd",
      "$timescale 1 ps $end\n$scope module tb $end\n$var reg 8 A a [7:0] $end\n$var reg 1 E en $end\n"
      "$var reg 4 N n $end\n$upscope $end\n$enddefinitions $end\n"
      "#0\n$dumpvars\nb1 A\n0E\nb0 N\n$end\n#10000\nb11111111 A\n1E\n#15000\nb0 A\n#16000\nb11111111 A\n"
      "#20000\nbz N\n#40000\nb0 A\n");
  const auto r = compare(ref, other);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(named(r, "tb/a").outcome, Outcome::Different);
  EXPECT_EQ(named(r, "tb/a").differences, 1u);
  EXPECT_EQ(named(r, "tb/a").samples, 4u);  // 0, 10, 15 and 16 ns: not the change after the reference's end
  EXPECT_EQ(named(r, "tb/a").at, "15 ns");
  EXPECT_EQ(named(r, "tb/a").refValue, "255");
  EXPECT_EQ(named(r, "tb/a").otherValue, "0");
  EXPECT_EQ(named(r, "tb/en").outcome, Outcome::Identical);
  EXPECT_EQ(named(r, "tb/n").outcome, Outcome::Identical);  // x and z are both unknown

  // The report: one line per signal and a summary; the first line says how it compared.
  HDSWaWaveCompare c(ref, other, {});
  c.run();
  EXPECT_FALSE(c.isIdentical());
  EXPECT_EQ(c.report(), "Comparing " + ref + " (reference) against " + other +
                            ", at each time either changes a signal.\n"
                            "tb/a: 1 difference in 4 samples; the first at 15 ns: 255 (reference) against 0 (other)\n"
                            "tb/en: identical over 2 samples\n"
                            "tb/n: identical over 2 samples\n"
                            "2 of 3 signals identical.\n");
}

TEST(HDSWaWaveCompare, ComparesNumbersOfTheirWidthAndSign) {
  TempDir dir;
  // A signed 8-bit model value of -1 and -3/4 (two fraction bits) against the HDL's wider vectors.
  const std::string ref =
      dir.write("m.wfv", wfv({"/m/s;8;0;1;1;0;0;0;0;1;10;2;1", "/m/f;4;2;1;1;0;0;0;0;1;10;2;1",
                              "/m/u;4;0;0;0;0;0;0;0;1;10;2;1"},
                             {"0 0 11111111", "0 1 1101", "0 2 1111"}));
  const std::string head =
      "$timescale 1ps $end\n$var wire 16 ! s $end\n$var wire 6 \" f $end\n$var integer 32 # u $end\n"
      "$enddefinitions $end\n#0\n";
  const std::string same = dir.write("same.vcd", head + "b1111111111111111 !\nb111101 \"\nb1111 #\n");
  const std::string differ = dir.write("differ.vcd", head + "b0000000011111111 !\nb001101 \"\nb11111111111111111111111111111111 #\n");
  for (const Result& x : compare(ref, same)) EXPECT_EQ(x.outcome, Outcome::Identical) << x.ref;
  const auto r = compare(ref, differ);
  // The other file's vector takes the model's sign; both values in the model's radix.
  EXPECT_EQ(named(r, "m/s").refValue + " " + named(r, "m/s").otherValue, "-1 255");
  EXPECT_EQ(named(r, "m/f").refValue + " " + named(r, "m/f").otherValue, "-0.75 3.25");
  // An integer is signed whatever it is compared with: -1 is not 15.
  EXPECT_EQ(named(r, "m/u").refValue + " " + named(r, "m/u").otherValue, "15 4294967295");
  EXPECT_EQ(named(r, "m/u").outcome, Outcome::Different);
}

TEST(HDSWaWaveCompare, MatchesByNameByLastPartsOrAsMapped) {
  TempDir dir;
  const std::string ref = dir.write(
      "ref.vcd", "$scope module m $end\n$var wire 1 ! x $end\n$var wire 1 \" y $end\n$var wire 1 # z $end\n"
                 "$var wire 1 $ w $end\n$var real 64 % g $end\n$upscope $end\n$enddefinitions $end\n"
                 "#0\n1!\n1\"\n1#\n1$\nr1 %\n");
  const std::string other = dir.write(
      "other.vcd",
      "$scope module tb $end\n$var wire 1 ! x $end\n$var wire 1 & g $end\n$var wire 1 ' other_w $end\n"
      "$scope module u1 $end\n$var wire 1 \" y $end\n$upscope $end\n$scope module u2 $end\n$var wire 1 # y $end\n"
      "$upscope $end\n$scope module dut $end\n$var wire 1 $ x $end\n$upscope $end\n$upscope $end\n"
      "$enddefinitions $end\n#0\n1!\n0$\n1\"\n1#\n1'\n1&\n");
  auto r = compare(ref, other);
  EXPECT_EQ(named(r, "m/x").other, "tb/x");  // the nearest to the top
  EXPECT_EQ(named(r, "m/x").outcome, Outcome::Identical);
  EXPECT_EQ(named(r, "m/y").outcome, Outcome::Ambiguous);
  EXPECT_NE(named(r, "m/y").note.find("tb/u1/y, tb/u2/y"), std::string::npos) << named(r, "m/y").note;
  EXPECT_EQ(named(r, "m/z").outcome, Outcome::NotFound);
  EXPECT_EQ(named(r, "m/w").outcome, Outcome::NotFound);
  EXPECT_EQ(named(r, "m/g").outcome, Outcome::NotComparable);

  HDSWaWaveCompare::Options o;
  o.map = {{"w", "other_w"}, {"m/y", "u2/y"}};
  o.scope = "/tb/";
  r = compare(ref, other, o);
  EXPECT_EQ(named(r, "m/w").other, "tb/other_w");
  EXPECT_EQ(named(r, "m/w").outcome, Outcome::Identical);
  EXPECT_EQ(named(r, "m/y").other, "tb/u2/y");
  o.scope = "tb/dut";
  o.map.clear();
  r = compare(ref, other, o);
  EXPECT_EQ(named(r, "m/x").other, "tb/dut/x");  // only what lies under the scope
  EXPECT_EQ(named(r, "m/x").outcome, Outcome::Different);
  EXPECT_EQ(named(r, "m/y").outcome, Outcome::NotFound);
}

// A model in sample steps (a clock and a 4-bit count 0, 1, ... 5) and an HDL whose
// count shows up two rising edges late (edges every 10 ns from 5 ns on).
struct ClockCase {
  TempDir dir;
  std::string model = dir.write("model.wfv", wfv({"/r/clk;1;0;0;0;0;0;0;1;Inf;10;5;1", "/r/d;4;0;0;0;0;0;0;0;1;10;5;1"},
                                                {"0 1 0000", "1 1 0001", "2 1 0010", "3 1 0011", "4 1 0100", "5 1 0101"}));
  std::string hdl(int edges) {
    std::string s = "$timescale 1ns $end\n$scope module tb $end\n$var reg 1 ! clk $end\n$var reg 4 \" d $end\n"
                    "$upscope $end\n$enddefinitions $end\n#0\n0!\nb0 \"\n";
    for (int k = 0; k < edges; ++k) {
      s += "#" + std::to_string(10 * k + 5) + "\n1!\n";
      if (k >= 2) s += "b" + std::string(k - 2 >= 4 ? "1" : "0") + (((k - 2) >> 1) & 1 ? "1" : "0") +
                       ((k - 2) & 1 ? "1" : "0") + " \"\n";
      s += "#" + std::to_string(10 * k + 10) + "\n0!\n";
    }
    return dir.write("hdl" + std::to_string(edges) + ".vcd", s);
  }
};

TEST(HDSWaWaveCompare, ComparesCycleByCycleWithALatency) {
  ClockCase c;
  HDSWaWaveCompare::Options o;
  o.clock = "clk";
  auto r = compare(c.model, c.hdl(8), o);
  ASSERT_EQ(r.size(), 1u);  // the model's clock is what its steps stand for: not compared
  EXPECT_EQ(r[0].other, "tb/d");
  EXPECT_EQ(r[0].samples, 6u);
  EXPECT_EQ(r[0].differences, 5u);
  EXPECT_EQ(r[0].at, "cycle 1 (other: 15 ns)");
  EXPECT_EQ(r[0].refValue + " " + r[0].otherValue, "1 0");

  o.latency = 2;
  r = compare(c.model, c.hdl(8), o);
  EXPECT_EQ(r[0].outcome, Outcome::Identical);
  EXPECT_EQ(r[0].samples, 6u);

  // An HDL that stops early: the model's last cycles have nothing to be compared with.
  r = compare(c.model, c.hdl(6), o);
  EXPECT_EQ(r[0].differences, 2u);
  EXPECT_EQ(r[0].at, "cycle 4 (the other file has no cycle 6)");
  EXPECT_EQ(r[0].otherValue, "no value");

  // The other way round: the HDL as the reference, the model two cycles ahead of it,
  // read a step at a time while the HDL's edges lead.
  o.latency = -2;
  r = compare(c.hdl(8), c.model, o);
  EXPECT_EQ(named(r, "tb/d").outcome, Outcome::Identical);
  EXPECT_EQ(named(r, "tb/d").samples, 6u);
}

TEST(HDSWaWaveCompare, CountsRunsOfCyclesWithoutChangesAtOnce) {
  // A hundred million sample steps of which a handful hold changes: counted, not walked.
  TempDir dir;
  const std::string head = "1\n0\n0\n1\n/m/d;4;0;0;0;0;0;0;0;1;10;100000000;1\n0 0 0001\n";
  const std::string ref = dir.write("ref.wfv", head + "100000000 0 0010\n");
  const std::string other = dir.write("other.wfv", head + "50000000 0 0011\n50000001 0 0001\n100000000 0 0010\n");
  const std::string hdl = dir.write("hdl.vcd", "$var wire 1 ! clk $end\n$var wire 4 \" d $end\n$enddefinitions $end\n"
                                               "#0\n0!\nb1 \"\n#5\n1!\n#10\n0!\n");
  HDSWaWaveCompare::Options o;
  o.clock = "clk";
  struct Case {
    std::string other;
    long long latency;
    std::uint64_t differences;
    std::string at;
  } cases[] = {
      {other, 0, 1, "cycle 50000000 (other: sample step 50000000)"},
      // Three cycles late: the glitch and the last step move, and the reference's last three have no partner.
      {other, 3, 5, "cycle 49999997 (other: sample step 50000000)"},
      {hdl, 0, 100000000, "cycle 1 (the other file has no cycle 1)"},
  };
  for (const Case& c : cases) {
    o.latency = c.latency;
    const auto r = compare(ref, c.other, o);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].samples, 100000001u);
    EXPECT_EQ(r[0].differences, c.differences);
    EXPECT_EQ(r[0].at, c.at);
  }
}

TEST(HDSWaWaveCompare, AWaveDataFileIsIdenticalToItsDatabase) {
  TempDir dir;
  // The examples (text without and binary with time tags), and a text file written
  // signal by signal, whose times go back: it is streamed in two passes.
  std::vector<std::string> inputs;
  for (const char* name : {"fir_filter.wfv", "cic_decimator.wfv"}) {
    inputs.push_back(dir.write(name, readFileText(std::string(DSPPLUGIN_SOURCE_DIR) + "/examples/" + name)));
  }
  // A file whose times go back more often than the stream merges: read into records.
  std::string runs = "1\n0\n0\n1\n/runs/a;1;0;0;0;0;0;0;0;1;10;1;1\n";
  for (int i = 0; i < 70000; ++i) runs += i % 2 ? "1 0 1\n0 0 1\n" : "1 0 0\n0 0 0\n";
  inputs.push_back(dir.write("runs.wfv", runs));
  inputs.push_back(dir.write("back.wfv", wfv({"/back/clk;1;0;0;0;0;0;0;1;Inf;10;3;1", "/back/a;3;0;1;1;0;0;0;0;1;10;3;1",
                                              "/back/b;2;0;0;0;0;0;0;0;1;10;3;1"},
                                             {"0 1 001", "1 1 X10", "3 1 111", "0 2 11", "2 2 01", "3 2 10"})));
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in);
    const std::string wdb = in.substr(0, in.size() - 4) + ".wdb";
    ASSERT_EQ(HDSWaStreamConverter(in, wdb).convert(false), 0);
    HDSWaWaveCompare::Options o;
    o.sideBySide = dir.file("both.vcd");
    for (const auto& [a, b] : {std::pair{in, wdb}, std::pair{wdb, in}, std::pair{in, in}}) {
      HDSWaWaveCompare c(a, b, o);
      c.run();
      EXPECT_TRUE(c.isIdentical()) << c.report();
    }
  }
  // What the side-by-side file of the last comparison holds: both files' values.
  const VcdFile both = parseVcd(readFileText(dir.file("both.vcd")));
  const VcdSignal* ref = both.find("ref/back/a");
  const VcdSignal* other = both.find("other/back/a");
  ASSERT_TRUE(ref && other);
  EXPECT_EQ(both.valueAt(*ref, 0) + both.valueAt(*ref, 2) + both.valueAt(*ref, 6), "001xxx111");
  EXPECT_EQ(both.valueAt(*other, 2), both.valueAt(*ref, 2));
}

TEST(HDSWaWaveCompare, WritesBothFilesValuesOnTheOtherFilesTimes) {
  ClockCase c;
  HDSWaWaveCompare::Options o;
  o.clock = "clk";
  o.latency = 2;
  o.sideBySide = c.dir.file("both.vcd");
  compare(c.model, c.hdl(8), o);
  const VcdFile both = parseVcd(readFileText(o.sideBySide));
  EXPECT_EQ(both.timescale, "1ps");
  const VcdSignal* ref = both.find("ref/r/d");
  const VcdSignal* other = both.find("other/tb/d");
  ASSERT_TRUE(ref && other);
  // Model cycle 3 (count 3) stands beside HDL cycle 5, at its rising edge, 55 ns.
  EXPECT_EQ(both.valueAt(*ref, 55000), "0011");
  EXPECT_EQ(both.valueAt(*other, 55000), "0011");
  EXPECT_EQ(both.valueAt(*ref, 54999), "0010");
}

TEST(HDSWaWaveCompare, RefusesOptionsThatNameWhatIsNotThere) {
  ClockCase c;
  const std::string tagged = c.dir.write("tagged.wfv", "1\n0\n1\n1\n/t/a;1;0;0;0;0;0;0;0;1;10;2;1\n0 0 1\n");
  const std::string wide = c.dir.write("wide.vcd", "$var wire 2 ! clk $end\n$enddefinitions $end\n");
  const std::string huge = c.dir.write("huge.vcd", "$timescale 100 s $end\n$var wire 1 ! a $end\n$enddefinitions $end\n"
                                                   "#0\n0!\n#100000\n1!\n");
  struct Case {
    const char* name;
    std::string ref, other;
    HDSWaWaveCompare::Options o;
    const char* id;
  } cases[] = {
      {"no such clock", c.model, c.hdl(2), {{}, "", "clock2", 0, ""}, "@39-432@%s%s%s"},
      {"a clock of two bits", c.model, wide, {{}, "", "clk", 0, ""}, "@39-437@%s%s"},
      {"cycles of a file with time tags", tagged, c.hdl(2), {{}, "", "clk", 0, ""}, "@39-434@%s"},
      {"a latency without a clock", c.model, c.hdl(2), {{}, "", "", 1, ""}, "@39-438@"},
      {"a mapped name not there", c.model, c.hdl(2), {{{"d", "nothing"}}, "", "", 0, ""}, "@39-432@%s%s%s"},
      {"a mapped name too short", c.hdl(2), c.hdl(2), {{{"tb", "d"}}, "", "", 0, ""}, "@39-432@%s%s%s"},
      {"the side-by-side file is an input", c.model, c.hdl(2), {{}, "", "", 0, c.model}, "@39-435@%s"},
      {"a time the side-by-side file cannot hold", huge, huge, {{}, "", "", 0, c.dir.file("both.vcd")}, "@39-439@%s%s"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HDSWaWaveCompare cmp(k.ref, k.other, k.o);
    try {
      cmp.run();
      ADD_FAILURE() << "accepted";
    } catch (const HEXError& e) {
      ASSERT_TRUE(e.getMessage());
      EXPECT_EQ(e.getMessage()->getId(), k.id) << e.what();
    }
  }
  EXPECT_EQ(readFileText(c.model).substr(0, 2), "1\n");  // the input named as output is untouched
}

}  // namespace
