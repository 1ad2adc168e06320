// The wcfgstyle command: usage, refusals, failures, and a styled converted
// configuration that agrees with what the converter wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/ut/HUTFile.h"
#include "platform/xml/HXMLWInterface.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"

namespace {

const std::string kTool = std::string(DSPPLUGIN_BINARY_DIR) + "/tools/wcfgstyle/wcfgstyle";
const std::string kConverter = std::string(DSPPLUGIN_BINARY_DIR) + "/tools/wfv2wdb/wfv2wdb";

// Two clocks whose order by time scale is also their order by colour key, so
// that both ways of colouring give every wave the same colour.
const char* const kTwoClocks =
    "1\n0\n0\n5\n"
    "/two/clka;1;0;0;0;0;0;0;1;1;10;20;1\n"
    "/two/clkb;1;0;0;0;0;0;0;1;2;10;20;2\n"
    "/two/top/x;8;4;1;1;0;0;0;0;1;10;20;1\n"
    "/two/top/y;32;0;1;0;1;0;0;0;2;10;20;2\n"
    "/two/top/b;1;0;0;0;0;0;0;0;2;10;20;2\n"
    "0 2 10010001\n1 4 1\n";

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

ToolRun run(const TempDir& dir, const std::string& tool, std::vector<std::string> args) {
  args.insert(args.begin(), tool);
  ToolRun r;
  const std::string errFile = dir.file("stderr.txt");
  r.status = runProgram(args, r.out, false, errFile);
  r.err = readFileText(errFile);
  return r;
}

ToolRun wcfgstyle(const TempDir& dir, const std::vector<std::string>& args) { return run(dir, kTool, args); }

int lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

using Properties = std::vector<std::pair<std::string, std::string>>;

// Each wave's properties by its full name, in file order.
std::map<std::string, Properties> wavesOf(const std::string& wcfg) {
  std::map<std::string, Properties> out;
  const HXMLWElementPtr root = HXMLWInterface::readFromFile(wcfg);
  for (const HXMLWElementPtr& o : *root->getChildList()) {
    if (std::string(o->getTagName()) != "wvobject" || !o->getChildList()) continue;
    Properties& props = out[o->getAttrValue("fp_name")];
    for (const HXMLWElementPtr& p : *o->getChildList()) props.emplace_back(p->getAttrValue("name"), p->getText());
  }
  return out;
}

std::string valueOf(const Properties& props, const std::string& name) {
  for (const auto& p : props)
    if (p.first == name) return p.second;
  return "(none)";
}

// A wave's width as the converter's object name shows it: "top/x[15:0]" is 16 bits, no range 1 bit.
int widthOf(const Properties& props) {
  const std::string name = valueOf(props, "ObjectShortName");
  const auto open = name.rfind('[');
  if (open == std::string::npos || name.size() < 4 || name.compare(name.size() - 3, 3, ":0]") != 0) return 1;
  return std::stoi(name.substr(open + 1)) + 1;
}

// A converted example in `dir`: its .wfv, .wdb and .wcfg.
struct Converted {
  std::string wfv, wdb, wcfg;
};

Converted convert(const TempDir& dir, const std::string& base, const std::string& wfvText) {
  Converted c{dir.write(base + ".wfv", wfvText), dir.file(base + ".wdb"), dir.file(base + ".wcfg")};
  const ToolRun r = run(dir, kConverter, {"-q", c.wfv});
  EXPECT_EQ(r.status, 0) << r.err;
  return c;
}

}  // namespace

TEST(Wcfgstyle, HelpAndVersion) {
  TempDir dir;
  ToolRun r = wcfgstyle(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: wcfgstyle DB.wdb PROPERTIES.wfv [IN.wcfg] OUT.wcfg\n", 0), 0u) << r.out;
  r = wcfgstyle(dir, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("wcfgstyle ", 0), 0u);
}

TEST(Wcfgstyle, UsageErrorsAndAnOutputThatIsAnInputExitTwoWithNothingWritten) {
  TempDir dir;
  const Converted c = convert(dir, "two", kTwoClocks);
  const std::string wcfgBefore = readFileText(c.wcfg);
  ASSERT_EQ(::link(c.wcfg.c_str(), dir.file("hard.wcfg").c_str()), 0);
  ASSERT_EQ(::symlink(c.wdb.c_str(), dir.file("soft.wcfg").c_str()), 0);
  const std::string out = dir.file("out.wcfg");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{}, "no database given"},
      {{c.wdb, c.wfv}, "too few arguments"},
      {{c.wdb, c.wfv, c.wcfg, out, out}, "unexpected argument"},
      {{"--bogus", c.wdb, c.wfv, out}, "unknown option '--bogus'"},
      {{c.wdb, c.wfv, ""}, "an empty file name"},
      {{c.wdb, c.wfv, c.wcfg, c.wcfg}, "the output '" + c.wcfg + "' is the input '" + c.wcfg + "'"},
      {{c.wdb, c.wfv, c.wdb}, "is the input '" + c.wdb + "'"},
      {{c.wdb, c.wfv, c.wcfg, c.wfv}, "is the input '" + c.wfv + "'"},
      {{c.wdb, c.wfv, c.wcfg, dir.file("hard.wcfg")}, "is the input '" + c.wcfg + "'"},
      {{c.wdb, c.wfv, dir.file("soft.wcfg")}, "is the input '" + c.wdb + "'"},
      {{c.wdb, c.wfv, c.wcfg, dir.path() + "/./two.wcfg"}, "is the input"},
  };
  for (const Case& k : cases) {
    const ToolRun r = wcfgstyle(dir, k.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("wcfgstyle: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(readFileText(c.wcfg), wcfgBefore);
  EXPECT_FALSE(HUTFile(out).exists());
  // "--" ends the options: a file may start with a dash.
  const std::string dashed = dir.file("-out.wcfg");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const ToolRun r = wcfgstyle(dir, {c.wdb, c.wfv, "--", "-out.wcfg"});
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HUTFile(dashed).isFile());
}

// A failure is one line naming the file; when the fault lies at a place in a file,
// a second line gives it.
TEST(Wcfgstyle, FailuresExitOneNamingTheFileAndThePlaceAndLeaveTheOutputAlone) {
  TempDir dir;
  const Converted c = convert(dir, "two", kTwoClocks);
  const std::string badWdb = dir.write("bad.wdb", "$var wire 99999999999 ! a $end\n");
  const std::string badWcfg = dir.write("bad.wcfg", "<wave_config><wvobject>");
  const std::string badWfv = dir.write("bad.wfv", "1\n0\n0\n0\n");
  const std::string out = dir.write("out.wcfg", "earlier");
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string says;
    std::string place;  // the second line, when there is one
  };
  const Case cases[] = {
      {{dir.file("none.wdb"), c.wfv, out}, dir.file("none.wdb"), "does not exist", ""},
      {{badWdb, c.wfv, out}, badWdb, "the width '99999999999'", ""},
      {{c.wdb, c.wfv, badWcfg, out}, badWcfg, "not well-formed XML",
       "  " + badWcfg + ":1: Premature end of data in tag wvobject line 1"},
      {{c.wdb, c.wfv, dir.file("none.wcfg"), out}, dir.file("none.wcfg"), "cannot be opened", ""},
      {{c.wdb, badWfv, out}, badWfv, "[dsp 39-164]", "  " + badWfv + ":4: signal count: expected at least 1, found '0'"},
      {{c.wdb, dir.file("none.wfv"), out}, dir.file("none.wfv"), "[dsp 39-161]", ""},
      {{c.wdb, c.wfv, dir.file("no/such/out.wcfg")}, dir.file("no/such/out.wcfg"), "Cannot write the XML file", ""},
  };
  for (const Case& k : cases) {
    const ToolRun r = wcfgstyle(dir, k.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(lines(r.err), k.place.empty() ? 1 : 2) << r.err;
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first.rfind("wcfgstyle: " + k.file + ": ", 0), 0u) << r.err;
    EXPECT_NE(first.find(k.says), std::string::npos) << r.err;
    if (!k.place.empty()) {
      EXPECT_EQ(r.err.substr(first.size() + 1), k.place + "\n");
    }
  }
  EXPECT_EQ(readFileText(out), "earlier");
}

// Where both ways of colouring agree (colour keys in the order of their clocks),
// styling the converted configuration changes nothing but the user unit.
TEST(Wcfgstyle, StylingAConvertedConfigurationKeepsWhatTheConverterWrote) {
  TempDir dir;
  const Converted c = convert(dir, "two", kTwoClocks);
  const std::string out = dir.file("styled.wcfg");
  const ToolRun r = wcfgstyle(dir, {c.wdb, c.wfv, c.wcfg, out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(wavesOf(out), wavesOf(c.wcfg));
  EXPECT_NE(readFileText(out).find("<UserUnit time=\"2000ps\"/>"), std::string::npos);

  // A configuration made afresh from the database gets the same colours, the same
  // number format for fixed- and floating-point waves, and the same analog style.
  const std::string fresh = dir.file("fresh.wcfg");
  ASSERT_EQ(wcfgstyle(dir, {c.wdb, c.wfv, fresh}).status, 0);
  const auto converted = wavesOf(c.wcfg);
  const auto made = wavesOf(fresh);
  ASSERT_EQ(made.size(), converted.size());
  for (const auto& [name, props] : converted) {
    ASSERT_EQ(made.count(name), 1u) << name;
    for (const char* p : {"Radix", "radix_realType", "radix_fractionWidth", "radix_otherWidth", "WaveformStyle",
                          "AnalogInterpolation", "CustomSignalColor", "UseCustomSignalColor", "CellHeight"}) {
      EXPECT_EQ(valueOf(made.at(name), p), valueOf(props, p)) << name << " " << p;
    }
  }
}

// The bundled examples have one clock record each (equal time scales), and
// colour keys that differ between clocks and data. The two ways legitimately
// differ there: the live conventions colour only clocks (yellow) where the
// converter colours by colour key, and they give every wave of two or more
// bits a number format, calling a wave that is not fixed-point floating-point,
// where the converter leaves plain buses without one. Everything else the
// converter wrote (radix, analog style, row height, names, other colours) stays.
TEST(Wcfgstyle, StylingTheConvertedExamplesDiffersOnlyWhereTheConventionsDo) {
  for (const char* base : {"fir_filter", "cic_decimator"}) {
    TempDir dir;
    const Converted c =
        convert(dir, base, readFileText(std::string(DSPPLUGIN_SOURCE_DIR) + "/examples/" + base + ".wfv"));
    const std::string out = dir.file("styled.wcfg");
    ASSERT_EQ(wcfgstyle(dir, {c.wdb, c.wfv, c.wcfg, out}).status, 0) << base;
    const auto converted = wavesOf(c.wcfg);
    const auto styled = wavesOf(out);
    ASSERT_EQ(styled.size(), converted.size()) << base;
    int clocks = 0;
    for (const auto& [name, props] : converted) {
      Properties expected = props;
      const bool isClock = name.find("/clk") != std::string::npos;
      const bool hasFormat = valueOf(props, "radix_realType") != "(none)";
      const int width = widthOf(props);
      for (auto& p : expected)
        if (isClock && p.first == "CustomSignalColor") p.second = "#FFFF00";
      if (!hasFormat && width > 1) {
        EXPECT_EQ(valueOf(props, "Radix"), "HEXRADIX") << base << " " << name;
        expected.emplace_back("radix_realType", "FLOATINGPOINTRADIX");
        expected.emplace_back("radix_fractionWidth", "0");
        expected.emplace_back("radix_otherWidth", std::to_string(width));
      }
      clocks += isClock;
      EXPECT_EQ(styled.at(name), expected) << base << " " << name;
    }
    EXPECT_GE(clocks, 1) << base;
  }
}
