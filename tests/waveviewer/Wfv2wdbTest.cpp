// The wfv2wdb command: exit codes, one clear error line naming the file, outputs and summary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ut/HUTFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdReader.h"
#include "tests/support/VcdTools.h"

namespace {

// Every test below runs this binary; ToolIsBuilt fails first, with a plain message, when the
// target has not been built.
const std::string kTool = std::string(DSPPLUGIN_BINARY_DIR) + "/tools/wfv2wdb/wfv2wdb";

// A small valid input shared by the tests: three signals, one of them counted as a clock, and one
// whose name holds a space. The conversion test depends on these exact contents.
const std::string kGoodWfv =
    "1\n0\n0\n3\n/run1/top/clk;1;0;0;0;0;0;0;1;1;1;3;1\n/run1/top/a;4;0;0;0;0;0;0;0;1;1;3;1\n"
    "b x;1;0;0;0;0;0;0;0;2;1;3;1\n0 1 0101\n2 1 X000\n1 2 1\n";

// What one run of the tool left behind: its exit status and the text it wrote on each stream.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// The arguments are taken by value so the tool path can be put in front. Standard error goes to
// stderr.txt in the test's folder and is read back once the run is over.
ToolRun wfv2wdb(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), kTool);
  ToolRun r;
  const std::string errFile = dir.file("stderr.txt");
  r.status = runProgram(args, r.out, false, errFile);
  r.err = readFileText(errFile);
  return r;
}

// Counts newline characters only, so a last line without a newline is not counted; "one line" here
// means one line ended by '\n'.
int lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

TEST(Wfv2wdb, ToolIsBuilt) { ASSERT_TRUE(HUTFile(kTool).isFile()) << kTool << " is missing; build the wfv2wdb target"; }

// A failure is one line naming the file; a reading error adds a second line with the
// place in the file, the field and what was expected.
TEST(Wfv2wdb, FailuresExitOneNamingTheFileAndThePlace) {
  TempDir dir;
  const std::string good = dir.write("run1.wfv", kGoodWfv);
  const std::string bad = dir.write("bad.wfv", "1\n0\n0\n0\n");
  const std::string nan = dir.write("nan.wfv", "1\n0\n0\n1\na;1;0;0;0;0;0;0;0;1;x;3;1\n");
  // This creates a directory under the configuration's name, so writing the configuration there
  // has to fail.
  HUTFile(dir.file("w/run1.wcfg")).mkDirRecursive();
  // An unclosed tag, so reading the existing configuration fails with a parse error on its first
  // line.
  dir.write("m/run1.wcfg", "<wave_config>");
  struct Case {
    std::vector<std::string> args;
    std::string file;   // named in the first line
    std::string text;   // also in the first line
    std::string place;  // the second line, when there is one
  };
  // In order: a missing input, a signal count of 0, a non-number clock period, a missing output
  // folder, a configuration path that is a directory, and a malformed existing configuration.
  const Case cases[] = {
      {{dir.file("none.wfv")}, dir.file("none.wfv"), "cannot read the wave data file: No such file", ""},
      {{bad}, bad, "ERROR: [dsp 39-164] The wave data file is not valid and cannot be read.",
       "  " + bad + ":4: signal count: expected at least 1, found '0'"},
      {{nan}, nan, "ERROR: [dsp 39-164]",
       "  " + nan + ":5: clock period of signal 1 'a' (field 10): expected a number, found 'x'"},
      {{good, dir.file("no/such/run1.wdb")}, dir.file("no/such/run1.wdb"),
       "cannot write the waveform database: the folder '" + dir.file("no/such") + "' does not exist", ""},
      {{good, dir.file("w/run1.wdb")}, dir.file("w") + "/run1.wcfg", "wcfg file", ""},
      {{good, dir.file("m/run1.wdb")}, dir.file("m") + "/run1.wcfg", "[dsp 39-221] The existing wave configuration",
       "  " + dir.file("m") + "/run1.wcfg:1: Premature end of data in tag wave_config line 1"},
  };
  // Each case must exit with 1, print nothing on standard output and write one or two lines, the
  // first starting "wfv2wdb: FILE: ".
  for (const Case& c : cases) {
    const ToolRun r = wfv2wdb(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(lines(r.err), c.place.empty() ? 1 : 2) << r.err;
    // With no newline, find gives npos and the whole text is taken as the first line.
    const std::string first = r.err.substr(0, r.err.find('\n'));
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(first.rfind("wfv2wdb: " + c.file + ": ", 0), 0u) << r.err;
    EXPECT_NE(first.find(c.text), std::string::npos) << r.err;
    if (!c.place.empty()) {
      // Skips the first line and its newline; the second line must match exactly, ending newline
      // included.
      EXPECT_EQ(r.err.substr(first.size() + 1), c.place + "\n");
    }
    EXPECT_EQ(r.out, "");
  }
}

TEST(Wfv2wdb, ConvertsWithDefaultsSummaryAndOptions) {
  TempDir dir;
  const std::string wfv = dir.write("in/run1.wfv", kGoodWfv);
  // With only an input, the database and the configuration are written next to it, under the
  // input's base name.
  ToolRun r = wfv2wdb(dir, {wfv});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("3 signals (1 clock), "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(dir.file("in/run1.wdb")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(dir.file("in") + "/run1.wcfg"), std::string::npos) << r.out;
  // The database is read as VCD text. The name with a space is found as "b_x", and the first
  // signal's path has no leading slash.
  const VcdFile vcd = parseVcd(readFileText(dir.file("in/run1.wdb")));
  const VcdSignal* blank = vcd.find("b_x");
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(vcd.valueAt(*blank, 2), "1");
  EXPECT_EQ(vcd.valueAt(*vcd.find("run1/top/a"), 4), "xxxx");

  HUTFile(dir.file("out")).mkDirRecursive();
  // Without a configuration to write, an unreadable earlier one is not read.
  dir.write("out/run1.wcfg", "<not xml");
  // "-q" must silence the summary. The output is given as a folder, and run1.wdb must appear
  // inside it.
  r = wfv2wdb(dir, {"-q", "--no-wcfg", wfv, dir.file("out")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(HUTFile(dir.file("out/run1.wdb")).isFile());
  EXPECT_EQ(readFileText(dir.file("out/run1.wcfg")), "<not xml");
  ::unlink(dir.file("out/run1.wcfg").c_str());

  // This time the output is given as a file path. With --gtkw, a run1.gtkw is written beside it,
  // naming the vector by dotted path with its bit range.
  r = wfv2wdb(dir, {"--gtkw", "-q", wfv, dir.file("out/run1.wdb")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HUTFile(dir.file("out/run1.wcfg")).isFile());
  const std::string gtkw = readFileText(dir.file("out/run1.gtkw"));
  EXPECT_NE(gtkw.find("run1.top.a[3:0]"), std::string::npos) << gtkw;
}

TEST(Wfv2wdb, LargeInputOnATerminalShowsProgress) {
  TempDir dir;
  const std::string wfv = dir.file("big.wfv");
  std::string out;
  // The generator is seeded, so the input is the same on every run.
  ASSERT_EQ(runProgram({WFVGEN_PATH, "--seed", "9", "--samples", "330000", wfv}, out), 0) << out;
  FILE* f = std::fopen(wfv.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  // The tool shows progress only for large input; the test needs at least 8 MiB (8 << 20 =
  // 8,388,608 bytes).
  ASSERT_GE(std::ftell(f), 8L << 20) << "the input is too small to count as large";
  std::fclose(f);

  // Standard error on a pseudo-terminal, as in an interactive shell.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // grantpt and unlockpt must both succeed before the slave side named by ptsname can be opened by
  // the tool.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  // The slave path is given as the destination of the tool's standard error.
  const int status = runProgram({kTool, wfv}, out, false, terminal);
  std::string err;
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(master, buf, sizeof buf)) > 0) err.append(buf, static_cast<std::size_t>(n));
  ::close(master);

  EXPECT_EQ(status, 0) << err;
  for (const char* stage : {"reading", "writing database", "writing configuration"}) {
    EXPECT_NE(err.find(stage), std::string::npos) << err;
  }
  // While the input is read, its line is redrawn with the share of its bytes read so far.
  EXPECT_NE(err.find("\r"), std::string::npos) << err;
  // The last redraw of the reading line shows the input path followed by 100%.
  EXPECT_NE(err.find(wfv + " 100%"), std::string::npos) << err;
  EXPECT_NE(out.find(" synthesised for the clock), time "), std::string::npos) << out;
  EXPECT_NE(out.find(dir.file("big.wdb")), std::string::npos) << out;
}
