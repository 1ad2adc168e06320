// The streaming VCD reader on what simulators really write (a GHDL and an Icarus
// Verilog dump of a generated filter's test bench, read against the tests' own VCD
// reader), on small hand-written files for each feature of the format, and on
// malformed ones, which are refused with the line and what was wrong there.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VcdReader.h"
#include "waveviewer/HDSWaVcdReader.h"

namespace {

const std::string kData = std::string(DSPPLUGIN_TEST_DATA) + "/vcd/";

// Everything the reader gives, one line each: the time unit, every variable (path,
// width, code number, and "signed" or "real"), then every time and change.
std::string transcript(const std::string& path) {
  HDSWaVcdReader r(path);
  r.readHeader();
  std::string out = "unit " + std::to_string(r.getTimeExponent()) + "\n";
  std::vector<bool> real(r.getCodeCount(), false);
  for (const HDSWaVcdVariable& v : r.getVariables()) {
    out += "var " + v.path + " " + std::to_string(v.width) + " c" + std::to_string(v.code) +
           (v.isSigned ? " signed" : "") + (v.real ? " real" : "") + "\n";
    real[v.code] = v.real;
  }
  for (std::uint32_t c = 0; c < r.getCodeCount(); ++c) r.watch(c);
  for (;;) {
    const HDSWaVcdReader::Item item = r.next();
    if (item == HDSWaVcdReader::Item::End) return out;
    if (item == HDSWaVcdReader::Item::Time) {
      out += "@" + std::to_string(r.getTime()) + "\n";
    } else if (real[r.getCode()]) {
      out += "c" + std::to_string(r.getCode()) + "=" + std::to_string(r.getReal()) + "\n";
    } else {
      out += "c" + std::to_string(r.getCode()) + "=" + std::string(r.getDigits()) + "\n";
    }
  }
}

// The digit the library gives for a value character of the tests' reader.
char normalised(char c) {
  switch (c) {
    case '0':
    case 'l':
      return '0';
    case '1':
    case 'h':
      return '1';
    default:
      return 'x';
  }
}

TEST(HDSWaVcdReader, ReadsRealSimulatorDumpsAsAnIndependentReaderDoes) {
  struct Dump {
    const char* file;
    int unit;
    const char* sharedWithClock;  // a port of the design that the simulator dumps under the clock's code, if any
  } dumps[] = {{"ghdl_fir3.vcd", -15, nullptr}, {"icarus_fir3.vcd", -12, "fir3_tb/dut/core/clk"}};
  for (const Dump& d : dumps) {
    SCOPED_TRACE(d.file);
    const std::string path = kData + d.file;
    const VcdFile expected = parseVcd(readFileText(path));
    HDSWaVcdReader r(path);
    r.readHeader();
    EXPECT_EQ(r.getTimeExponent(), d.unit);
    ASSERT_EQ(r.getVariables().size(), expected.signals.size());
    // The same variables, and the same codes shared by the same names.
    std::map<std::string, std::uint32_t> codeOf;  // the tests' reader's code -> the library's number
    std::map<std::string, std::uint32_t> byPath;
    for (std::size_t i = 0; i < expected.signals.size(); ++i) {
      const HDSWaVcdVariable& v = r.getVariables()[i];
      EXPECT_EQ(v.path, expected.signals[i].path);
      EXPECT_EQ(v.width, static_cast<std::uint32_t>(expected.signals[i].width)) << v.path;
      const auto known = codeOf.emplace(expected.signals[i].code, v.code);
      EXPECT_EQ(known.first->second, v.code) << v.path;
      byPath[v.path] = v.code;
    }
    if (d.sharedWithClock) {
      EXPECT_EQ(byPath.at(d.sharedWithClock), byPath.at("fir3_tb/clk"));
    }
    // Every change of every code, at the same times with the same values.
    for (std::uint32_t c = 0; c < r.getCodeCount(); ++c) r.watch(c);
    std::map<std::uint32_t, std::vector<std::pair<long long, std::string>>> got;
    for (HDSWaVcdReader::Item item; (item = r.next()) != HDSWaVcdReader::Item::End;) {
      if (item == HDSWaVcdReader::Item::Change) {
        got[r.getCode()].emplace_back(static_cast<long long>(r.getTime()), std::string(r.getDigits()));
      }
    }
    std::size_t changes = 0;
    for (const auto& [code, list] : expected.changes) {
      std::vector<std::pair<long long, std::string>> want = list;
      for (auto& [t, value] : want) {
        for (char& ch : value) ch = normalised(ch);
      }
      EXPECT_EQ(got[codeOf.at(code)], want) << "code " << code;
      changes += want.size();
    }
    EXPECT_GT(changes, 100u);
  }
}

TEST(HDSWaVcdReader, TakesEveryFeatureOfTheFormat) {
  const std::string head = "$timescale 1 ns $end\n$scope module top $end\n";
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"codes shared by several names, in nested scopes",
       head + "$var wire 1 ! clk $end\n$scope module u $end\n$var wire 1 ! clk $end\n$var reg 2 \" q $end\n"
              "$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n1!\nb10 \"\n",
       "unit -9\nvar top/clk 1 c0\nvar top/u/clk 1 c0\nvar top/u/q 2 c1\n@0\nc0=1\nc1=10\n"},
      {"x, z and the states of std_logic; short vectors extended",
       head + "$var wire 4 # v $end\n$var wire 1 $ s $end\n$upscope $end\n$enddefinitions $end\n"
              "#1\nbx1z0 #\nU$\n#2\nb1 #\nL$\n#3\nbz1 #\nH$\n#4\nb-W01 #\n-$\n",
       "unit -9\nvar top/v 4 c0\nvar top/s 1 c1\n@1\nc0=x1x0\nc1=x\n@2\nc0=0001\nc1=0\n@3\nc0=xxx1\nc1=1\n"
       "@4\nc0=xx01\nc1=x\n"},
      {"real and integer variables",
       head + "$var real 64 % gain $end\n$var integer 32 & n [31:0] $end\n$upscope $end\n$enddefinitions $end\n"
              "#0\nr1.5 %\nb11111111111111111111111111111110\t&\n#5\nR-2e3 %\n",
       "unit -9\nvar top/gain 64 c0 real\nvar top/n 32 c1 signed\n@0\nc0=1.500000\n"
       "c1=11111111111111111111111111111110\n@5\nc0=-2000.000000\n"},
      {"repeated time stamps, sections, comments; changes before the first time at 0",
       "$date today $end $version a simulator $end $comment one\n two $end\n$timescale 10ps $end\n"
       "$scope begin b $end $var wire 1 ! a $end $upscope $end $enddefinitions $end\n"
       "0!\n#0\n$dumpvars\n1!\n$end\n#7\n$comment in the data $end\n#7\n0!\n#7\n$dumpall 0! $end\n$dumpoff x! $end\n"
       "#9\n$dumpon\n1!\n$end\n",
       "unit -11\nvar b/a 1 c0\nc0=0\nc0=1\n@7\nc0=0\nc0=0\nc0=x\n@9\nc0=1\n"},
      {"names with their ranges, scalars with a blank before the code",
       "$timescale 100 fs $end $scope module m $end\n$var reg 16 ! din[15:0] $end\n$var wire 4 \" v [7:4] $end\n"
       "$var wire 1 # bit [3] $end\n$var wire 8 $ part [3:0] $end\n$upscope $end\n$enddefinitions $end\n#3\n1 #\n",
       "unit -13\nvar m/din 16 c0\nvar m/v 4 c1\nvar m/bit[3] 1 c2\nvar m/part[3:0] 8 c3\n@3\nc2=1\n"},
      {"codes of one to ten bytes",
       "$var wire 1 ! a $end\n$var wire 1 !! b $end\n$var wire 1 #$% c $end\n$var wire 1 abcdefghij d $end\n"
       "$var wire 1 abcdefghik e $end\n$enddefinitions $end\n1abcdefghik\n0!!\n1#$%\n0abcdefghij\n1!\n",
       "unit -9\nvar a 1 c0\nvar b 1 c1\nvar c 1 c2\nvar d 1 c3\nvar e 1 c4\nc4=1\nc1=0\nc2=1\nc3=0\nc0=1\n"},
      {"no time scale, no time stamp",
       "$var wire 1 ! top $end\n$enddefinitions $end\n", "unit -9\nvar top 1 c0\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(transcript(dir.write("case.vcd", c.text)), c.expected);
  }
}

TEST(HDSWaVcdReader, ReadsChangesThatStraddleTheEndOfAChunk) {
  // A change read whole where it stands, and one cut by the end of the megabyte read at
  // a time anywhere (in its digits, at the blank, in its code, at the line end), read
  // the same: the value, padded where it is shorter than its variable.
  TempDir dir;
  // The code of the change begins with another code of the same width.
  const std::string head =
      "$var wire 40 ! v $end\n$var wire 1 \" s $end\n$var wire 8 #& w $end\n$var wire 40 !% u $end\n"
      "$enddefinitions $end\n#0\n";
  const std::string digits = "1011001110001111000011111000001111110000";
  const std::string tail = "b" + digits + " !%\nb101 !\n1\"\nb11 #&\n#5\nbz #&\n0\"\n";
  const std::string expected =
      "c3=" + digits + "\nc0=" + std::string(37, '0') + "101\nc1=1\nc2=00000011\n@5\nc2=xxxxxxxx\nc1=0\n";
  for (std::size_t before = 1; before <= 48; ++before) {
    SCOPED_TRACE("the chunk ends " + std::to_string(before) + " bytes into the change");
    // A comment of words fills the file up to `before` bytes short of a megabyte.
    std::string text = head + "$comment";
    const std::size_t fill = (std::size_t(1) << 20) - before - text.size() - std::string(" $end\n").size();
    for (std::size_t left = fill; left > 0;) {
      const std::size_t word = std::min<std::size_t>(left - 1, 999);
      text += " " + std::string(word, 'a');
      left -= word + 1;
    }
    text += " $end\n" + tail;
    ASSERT_EQ(text.find("b" + digits + " !%"), (std::size_t(1) << 20) - before);
    const std::string got = transcript(dir.write("straddle.vcd", text));
    const std::size_t changes = got.find("c3=");
    ASSERT_NE(changes, std::string::npos) << got.substr(0, 400);
    EXPECT_EQ(got.substr(changes), expected);
  }
}

TEST(HDSWaVcdReader, ReadsWordsLongerThanItsBufferButNoLongerThanAValueCanBe) {
  // The file is read a megabyte at a time: a value of the widest variable runs over the
  // end of a chunk; a word longer than any value is refused, whatever it is.
  TempDir dir;
  std::string value(HDSWaVcdReader::kMaxWidth, '0');
  for (std::size_t i = 0; i < value.size(); i += 3) value[i] = '1';
  const std::string path = dir.write(
      "wide.vcd", "$var wire " + std::to_string(HDSWaVcdReader::kMaxWidth) + " ! w $end\n$enddefinitions $end\n#0\nb" +
                      value + " !\n#1\n");
  HDSWaVcdReader r(path);
  r.readHeader();
  r.watch(0);
  ASSERT_EQ(r.next(), HDSWaVcdReader::Item::Time);
  ASSERT_EQ(r.next(), HDSWaVcdReader::Item::Change);
  EXPECT_TRUE(r.getDigits() == value);
  EXPECT_EQ(r.getLine(), 4u);
  ASSERT_EQ(r.next(), HDSWaVcdReader::Item::Time);
  EXPECT_EQ(r.getTime(), 1u);
  EXPECT_EQ(r.next(), HDSWaVcdReader::Item::End);

  const std::string longer = dir.write("long.vcd", "$comment\n" + std::string(3 << 20, 'a') + " $end\n");
  try {
    HDSWaVcdReader bad(longer);
    bad.readHeader();
    ADD_FAILURE() << "accepted";
  } catch (const HEXError& e) {
    ASSERT_TRUE(e.getContext());
    EXPECT_EQ(e.getContext()->line, 2u);
    EXPECT_NE(e.getContext()->format().find("expected words of at most 1048640 bytes"), std::string::npos) << e.what();
  }
}

TEST(HDSWaVcdReader, RefusesMalformedInputWithThePlace) {
  const std::string head = "$timescale 1ns $end\n$var wire 4 ! v $end\n$var real 64 \" r $end\n$enddefinitions $end\n";
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t line;
    std::string says;
  } cases[] = {
      {"garbage", "\x7f" "ELF\x01\x02\n", 1, "declarations: expected a keyword ($var, $scope, $enddefinitions, ...)"},
      {"declarations cut short", "$scope module top $end\n$var wire 1 ! a", 2, "$var: found the end of the file"},
      {"no $enddefinitions", "$var wire 1 ! a $end\n", 1, "declarations: expected $enddefinitions"},
      {"width out of range", "$var wire 2000000 ! a $end\n", 1, "$var size: expected a width from 1 to 1048576"},
      {"width not a number", "$var wire 8x ! a $end\n", 1, "found '8x'"},
      {"time scale", "$timescale 3 ns $end\n", 1, "$timescale: expected 1, 10 or 100"},
      {"$upscope without $scope", "$upscope $end\n", 1, "$upscope: expected an open $scope"},
      {"scope left open", "$scope module m $end\n$enddefinitions $end\n", 2, "1 still open"},
      {"one code, two widths", "$var wire 1 ! a $end\n$var wire 2 ! b $end\n", 2, "expected the width and kind"},
      {"undeclared code", head + "#1\n1?\n", 6, "expected an identifier code declared by $var, found '?'"},
      {"time going back", head + "#5\n1!\n#3\n", 7, "time: expected a time from 5 on (times only grow), found 3"},
      {"time not a number", head + "#1x\n", 5, "time: expected # and a whole number below 2^64"},
      {"time too large", head + "#18446744073709551616\n", 5, "time: expected # and a whole number"},
      {"bad digit", head + "b10q1 !\n", 5, "vector value change: expected binary digits"},
      {"vector wider than declared", head + "b10101 !\n", 5, "expected at most 4 digits, found 5"},
      {"vector cut short", head + "#1\nb0101", 6, "the file is cut short"},
      {"inside $dumpvars at the end", head + "#0\n$dumpvars\nb0 !\n", 7, "expected $end of the open $dump section"},
      {"bits for a real", head + "b1 \"\n", 5, "expected r and a number for a real variable"},
      {"a number for bits", head + "r1.5 !\n", 5, "expected b and binary digits for a 4-bit variable"},
      {"a number that is none", head + "r1.5.2 \"\n", 5, "real value change: expected r and a number"},
      {"a declaration among the changes", head + "#1\n$var wire 1 # late $end\n", 6, "(a declaration?)"},
      {"$end without a section", head + "$end\n", 5, "$end without a section"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("bad.vcd", c.text);
    try {
      transcript(path);
      ADD_FAILURE() << "accepted";
    } catch (const HEXError& e) {
      ASSERT_TRUE(e.getMessage());
      EXPECT_EQ(e.getMessage()->getId(), "@39-431@");
      ASSERT_TRUE(e.getContext());
      EXPECT_EQ(e.getContext()->line, c.line) << e.what();
      EXPECT_NE(e.getContext()->format().find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(e.getContext()->file, path);
    }
  }
  // Not a regular file at all.
  try {
    HDSWaVcdReader r(dir.path());
    ADD_FAILURE() << "a folder was opened";
  } catch (const HEXError& e) {
    EXPECT_EQ(e.getMessage()->getId(), "@39-430@%s");
  }
}

}  // namespace
