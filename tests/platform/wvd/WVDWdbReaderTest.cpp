// The database reader: declarations of a VCD header, and clear refusals of
// headers that are not VCD, cut short or hostile.
#include "platform/wvd/WVDWdbReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"

using WVDAppInterface::WVDWdbHeader;
using WVDAppInterface::WVDWdbReader;

namespace {

// Parses from a string. "db.wdb" is only the name that error messages quote.
WVDWdbHeader read(const std::string& text) {
  std::istringstream in(text);
  return WVDWdbReader::readHeader(in, "db.wdb");
}

// Returns the message, or "(no failure)" so that a case which parses fails the find in the caller.
std::string failureOf(const std::string& text) {
  try {
    read(text);
  } catch (const HEXUserException& e) {
    return e.what();
  }
  return "(no failure)";
}

}  // namespace

TEST(WVDWdbReader, ReadsScopesVariablesRangesAndStopsAfterTheDefinitions) {
  // $date, $version and $comment are skipped, including the "$var" inside the comment. The "1 ps"
  // timescale is joined as "1ps", and $attrbegin is passed over.
  std::istringstream in(
      "$date today $end\n$version any writer $end\n$comment a $var inside a comment $end\n"
      "$timescale 1 ps $end\n$var wire 1 ! top_clk $end\n"
      "$scope module run $end\n$scope module top $end\n"
      "$var wire 8 \" x [7:0] $end\n$var reg 4 # y[3:0] $end\n$var parameter 1 $ p[2] $end\n"
      "$upscope $end\n$var real 64 % r $end\n$upscope $end\n$attrbegin misc 07 x $end\n"
      "$enddefinitions $end\n#0\n1!\n");
  const WVDWdbHeader h = WVDWdbReader::readHeader(in, "db.wdb");
  // Scopes are numbered in declaration order, with parent -1 for a top scope. A $var outside any
  // scope gets scope -1.
  EXPECT_EQ(h.timescale, "1ps");
  ASSERT_EQ(h.scopes.size(), 2u);
  EXPECT_EQ(h.scopes[0].name, "run");
  EXPECT_EQ(h.scopes[0].parent, -1);
  EXPECT_EQ(h.scopes[1].name, "top");
  EXPECT_EQ(h.scopes[1].parent, 0);
  struct Expected {
    const char* type;
    int width;
    const char* code;
    const char* name;
    const char* range;
    int scope;
  };
  const Expected expected[] = {
      {"wire", 1, "!", "top_clk", "", -1}, {"wire", 8, "\"", "x", "[7:0]", 1},
      {"reg", 4, "#", "y", "[3:0]", 1},     {"parameter", 1, "$", "p[2]", "", 1},  // a bit select stays the name
      {"real", 64, "%", "r", "", 0},
  };
  ASSERT_EQ(h.variables.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& v = h.variables[i];
    EXPECT_EQ(v.type, expected[i].type) << i;
    EXPECT_EQ(v.width, expected[i].width) << i;
    EXPECT_EQ(v.code, expected[i].code) << i;
    EXPECT_EQ(v.name, expected[i].name) << i;
    EXPECT_EQ(v.range, expected[i].range) << i;
    EXPECT_EQ(v.scope, expected[i].scope) << i;
  }
  std::string rest;
  // Reading up to a NUL takes everything left. The reader must stop right after "$enddefinitions
  // $end".
  std::getline(in, rest, '\0');
  EXPECT_EQ(rest, "\n#0\n1!\n");
}

TEST(WVDWdbReader, RefusesHeadersThatAreNotVcdNamingFileAndLine) {
  // One byte over the word limit, which the message gives as 65536.
  const std::string longName(WVDWdbReader::kMaxWord + 1, 'n');
  struct Case {
    std::string text;
    std::string says;
  };
  // The widths refused are 0, negative, 2^31 (one past INT_MAX), too long for any integer, and a
  // number with trailing letters. Non-printable bytes are shown as '?'.
  const Case cases[] = {
      {"", "ends before $enddefinitions (line 1)"},
      {"$scope module top $end\n$var wire 1 ! a $end\n", "ends before $enddefinitions (line 2)"},
      {"$var wire 8 ! x", "ends inside a $var declaration"},
      {"$comment never closed", "ends inside $comment"},
      {"$var wire 1 ! $end\n$enddefinitions $end\n", "needs a type, a width, a code and a name"},
      {"$var wire 1 ! a [0] extra $end\n", "more than five words"},
      {"$var wire 1 ! a b $end\n", "'b' after a $var name is not a range"},
      {"$var wire 0 ! a $end\n", "the width '0'"},
      {"$var wire -3 ! a $end\n", "the width '-3'"},
      {"$var wire 2147483648 ! a $end\n", "the width '2147483648'"},
      {"$var wire 99999999999999999999999 ! a $end\n", "the width '99999999999999999999999'"},
      {"$var wire 8x ! a $end\n", "the width '8x'"},
      {"\n\n$upscope $end\n", "$upscope outside any scope (line 3)"},
      {"$scope module top $end\n$enddefinitions $end\n", "inside the scope 'top'"},
      {"$scope module top extra $end\n", "more than a type and a name"},
      {"garbage\n", "'garbage' where a declaration was expected"},
      {"$end\n", "'$end' where a declaration was expected"},
      {"\x01\xff$var\n", "'??$var' where a declaration was expected"},
      {"$var wire 1 ! " + longName + " $end\n", "a word of more than 65536 bytes"},
  };
  for (const Case& c : cases) {
    const std::string what = failureOf(c.text);
    // Every message must begin with this prefix naming the file.
    EXPECT_EQ(what.rfind("Cannot read the waveform database 'db.wdb': ", 0), 0u) << what;
    EXPECT_NE(what.find(c.says), std::string::npos) << "input: " << c.text.substr(0, 60) << "\n" << what;
  }
}

TEST(WVDWdbReader, AHugeDeclaredWidthInATinyFileIsOnlyANumber) {
  // A width of INT_MAX is kept as a plain number. There are no newlines, and the words are still
  // split on blanks.
  const WVDWdbHeader h = read("$var wire 2147483647 ! wide $end $enddefinitions $end");
  ASSERT_EQ(h.variables.size(), 1u);
  EXPECT_EQ(h.variables[0].width, INT_MAX);
}

TEST(WVDWdbReader, ACommentMayHoldWordsOfAnyLength) {
  // Words inside a comment are not held to the word limit: here the limit is doubled.
  const std::string blob(WVDWdbReader::kMaxWord * 2, 'b');
  EXPECT_EQ(read("$comment " + blob + " $end $var wire 1 ! a $end $enddefinitions $end").variables.size(), 1u);
}

TEST(WVDWdbReader, FileMustBeARegularFile) {
  TempDir dir;
  const std::string good = dir.write("db.wdb", "$var wire 1 ! a $end\n$enddefinitions $end\n");
  EXPECT_EQ(WVDWdbReader::readHeaderFile(good).variables.size(), 1u);
  // A missing path and a directory both get the same refusal message.
  for (const std::string& path : {dir.file("missing.wdb"), dir.path()}) {
    try {
      WVDWdbReader::readHeaderFile(path);
      ADD_FAILURE() << path;
    } catch (const HEXUserException& e) {
      EXPECT_NE(std::string(e.what()).find("'" + path + "': it does not exist or is not a regular file"),
                std::string::npos)
          << e.what();
    }
  }
}
