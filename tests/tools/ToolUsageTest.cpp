// Every tool follows one command-line style: --help and --version, "--" ends the
// options, a usage error is one line that names the option or value, exit status 2.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/ut/HUTFile.h"
#include "tests/support/ScopedFolder.h"
#include "tests/tools/ToolSupport.h"

namespace {

const std::string kOneSignal = "1\n0\n0\n1\n/one/top/a;1;0;0;0;0;0;0;0;1;1;2;1\n0 0 1\n2 0 0\n";

TEST(ToolUsage, OneStyleForEveryTool) {
  TempDir dir;
  dir.write("one.wfv", kOneSignal);
  dir.write("-dash.wfv", kOneSignal);
  dir.write("q\"x.wfv", kOneSignal);
  ScopedFolder here(dir.path());
  const std::string v = DSPPLUGIN_VERSION;
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    int status;
    std::string first;  // of standard output on success, of standard error otherwise
  } cases[] = {
      {"wfv2wdb", {"--help"}, 0, "Usage: wfv2wdb [options] INPUT.wfv [FOLDER | FOLDER/INPUT.wdb]"},
      {"wfvinfo", {"-h"}, 0, "Usage: wfvinfo [options] FILE.wfv..."},
      {"wfvgen", {"--help", "--bogus"}, 0, "Usage: wfvgen [options] OUTPUT.wfv"},
      {"wfv2wdb", {"--version"}, 0, "wfv2wdb " + v},
      {"wfvinfo", {"--version"}, 0, "wfvinfo " + v},
      {"wfvgen", {"--version"}, 0, "wfvgen " + v},
      {"wfv2wdb", {}, 2, "wfv2wdb: no input file given (see wfv2wdb --help)"},
      {"wfvinfo", {}, 2, "wfvinfo: no FILE.wfv given (see wfvinfo --help)"},
      {"wfvgen", {}, 2, "wfvgen: no output file given (see wfvgen --help)"},
      {"wfv2wdb", {"--bogus", "one.wfv"}, 2, "wfv2wdb: unknown option '--bogus' (see wfv2wdb --help)"},
      {"wfvinfo", {"-x", "one.wfv"}, 2, "wfvinfo: unknown option '-x' (see wfvinfo --help)"},
      {"wfvgen", {"--bo\ngus\x01\xff\\"}, 2, "wfvgen: unknown option '--bo\\x0Agus\\x01\\xFF\\\\' (see wfvgen --help)"},
      {"wfv2wdb", {"-qx", "one.wfv"}, 2, "wfv2wdb: unknown option '-x' in '-qx' (see wfv2wdb --help)"},
      {"wfv2wdb", {"--quiet=yes", "one.wfv"}, 2, "wfv2wdb: option --quiet takes no value (see wfv2wdb --help)"},
      {"wfv2wdb", {"one.wfv", "one.wdb", "x"}, 2, "wfv2wdb: unexpected argument 'x' (see wfv2wdb --help)"},
      {"wfv2wdb", {"one.wfv", ""}, 2, "wfv2wdb: the output name is empty (see wfv2wdb --help)"},
      {"wfv2wdb", {"--gtkw", "--no-wcfg", "one.wfv"}, 2,
       "wfv2wdb: --gtkw needs the wave configuration; it cannot go with --no-wcfg (see wfv2wdb --help)"},
      {"wfv2wdb", {"one.wfv", "other.wdb"}, 2,
       "wfv2wdb: the output must be named 'one.wdb', the name the wave configuration refers to it by: give that "
       "name or only the folder, or use --no-wcfg to write 'other.wdb' without a wave configuration (see wfv2wdb "
       "--help)"},
      {"wfv2wdb", {"--gtkw", "q\"x.wfv"}, 2,
       "wfv2wdb: a GTKWave save file cannot name the database '" + dir.path() +
           "/q\"x.wdb' (a quote or control character in its path) (see wfv2wdb --help)"},
      {"wfvgen", {"--clocks", "9", "--signals", "3", "g.wfv"}, 2,
       "wfvgen: --clocks 9 leaves no data signal among 3 signals (at most 2) (see wfvgen --help)"},
      {"wfvgen", {"--signals", "0", "g.wfv"}, 2,
       "wfvgen: option --signals: '0' is out of range (1 to 65535) (see wfvgen --help)"},
      {"wfvgen", {"--seed", "-1", "g.wfv"}, 2, "wfvgen: option --seed: '-1' is not a whole number (see wfvgen --help)"},
      {"wfvgen", {"--seed=", "g.wfv"}, 2, "wfvgen: option --seed: '' is not a whole number (see wfvgen --help)"},
      {"wfvgen", {"g.wfv", "--seed"}, 2, "wfvgen: option --seed needs a value (N) (see wfvgen --help)"},
      {"wfvgen", {"--unknown-rate", "nan", "g.wfv"}, 2,
       "wfvgen: option --unknown-rate: 'nan' is out of range (0 to 1) (see wfvgen --help)"},
      {"wfvgen", {"--widths", "1,200", "g.wfv"}, 2,
       "wfvgen: option --widths: '200' is not a width from 1 to 128 (see wfvgen --help)"},
      {"wfvgen", {"a;b.wfv"}, 2,
       "wfvgen: the output's base name 'a;b' cannot be a scope name (no '/', ';' or control characters); give --base "
       "(see wfvgen --help)"},
      {"wfvgen", {"--samples", "4294967297", "--signals", "2", "g.wfv"}, 2,
       "wfvgen: --samples 4294967297 needs times beyond 2147483647 for 1 data signal (see wfvgen --help)"},
      // "--" ends the options: what follows is a file even when it starts with "-".
      {"wfvgen", {"--signals", "2", "--", "-g.wfv"}, 0, ""},
      {"wfvinfo", {"--", "-dash.wfv"}, 0,
       "-dash.wfv: 1 signal, 2 samples, time 0 to 2 sample steps"},
      {"wfv2wdb", {"--", "-dash.wfv"}, 0,
       "wfv2wdb: 1 signal, 2 samples, time 0 to 2 sample steps -> -dash.wdb, -dash.wcfg"},
      // dspsh spells its options the suite's way, one dash and a word; what follows -tclargs is the script's.
      {"dspsh", {"-help"}, 0, "Usage: dspsh [-mode tcl|batch] [-source script.tcl] [-tclargs args...]"},
      {"dspsh", {"-version"}, 0, "dspsh " + v},
      {"dspsh", {"-bogus"}, 2, "dspsh: unknown option '-bogus' (see dspsh --help)"},
      {"dspsh", {"-mode", "gui"}, 2, "dspsh: option -mode: 'gui' is not known; it is tcl or batch (see dspsh --help)"},
      {"dspsh", {"-mode", "batch"}, 2, "dspsh: -mode batch needs -source script.tcl (see dspsh --help)"},
      {"dspsh", {"-source"}, 2, "dspsh: option -source needs a value (FILE) (see dspsh --help)"},
      {"dspsh", {"script.tcl"}, 2, "dspsh: unexpected argument 'script.tcl' (see dspsh --help)"},
      {"wfvinfo", {"none.wfv"}, 1,
       "wfvinfo: none.wfv: cannot read the wave data file: No such file or directory"},
  };
  for (const Case& c : cases) {
    const ToolRun r = runTool(dir, c.tool, c.args);
    const std::string shown = c.tool + (" " + ::testing::PrintToString(c.args));
    EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
    EXPECT_EQ(firstLine(c.status == 0 ? r.out : r.err), c.first) << shown;
    if (c.status == 2) {
      EXPECT_EQ(lineCount(r.err), 1) << shown << "\n" << r.err;
      EXPECT_EQ(r.out, "") << shown;
    }
  }
  EXPECT_FALSE(HUTFile(dir.file("g.wfv")).exists()) << "a refused command line wrote its output";
  EXPECT_FALSE(HUTFile(dir.file("q\"x.wdb")).exists()) << "a refused command line wrote its output";
  EXPECT_TRUE(HUTFile(dir.file("-g.wfv")).isFile());
}

// A failure names its real cause first: another kind of file given as wave data, a
// folder that does not exist, a property file of another design. The reader's own
// words follow on the next lines.
TEST(ToolUsage, MessagesNameTheRealCauseFirst) {
  TempDir dir;
  const std::string two = "1\n0\n0\n2\n/two/top/a;1;0;0;0;0;0;0;0;1;1;2;1\n/two/top/b;4;0;0;0;0;0;0;0;1;1;2;1\n0 0 1\n";
  dir.write("two.wfv", two);
  dir.write("partial.wfv", "1\n0\n0\n1\n/two/top/a;1;0;0;0;0;0;0;0;1;1;2;1\n");
  dir.write("other.wfv", "1\n0\n0\n1\n/other/x;1;0;0;0;0;0;0;0;1;1;2;1\n");
  dir.write("broken.wfv", "1\n0\n0\n0\n");
  dir.write("notes.txt", "# Notes\n\nSome text that is not wave data.\n");
  dir.write("picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, '\0'));
  dir.write("conv_db.tcl", "convert_wave_data two.wdb\n");
  dir.write("conv_notes.tcl", "convert_wave_data notes.txt\n");
  dir.write("conv_folder.tcl", "convert_wave_data two.wfv no/such/\n");
  dir.write("misspelt.tcl", "puts start\ncreat_project p proj\n");
  ScopedFolder here(dir.path());
  ASSERT_EQ(runTool(dir, "wfv2wdb", {"-q", "two.wfv"}).status, 0);
  const std::string notWave = ": not a wave data file: it begins with neither the text header of wave data nor the binary one";
  const std::string invalid = "  ERROR: [dsp 39-164] The wave data file is not valid and cannot be read.";
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> err;  // the first lines of standard error
    bool whole = false;            // they are all of it
  } cases[] = {
      {"wfvinfo", {"notes.txt"}, 1, {"wfvinfo: notes.txt" + notWave, invalid}},
      {"wfv2wdb", {"notes.txt"}, 1, {"wfv2wdb: notes.txt" + notWave, invalid}},
      {"wfv2wdb", {"picture.png"}, 1, {"wfv2wdb: picture.png" + notWave, invalid}},
      {"wcfgstyle", {"two.wdb", "notes.txt", "out.wcfg"}, 1, {"wcfgstyle: notes.txt" + notWave, invalid}},
      {"dspsh", {"-mode", "batch", "-source", "conv_notes.tcl"}, 1,
       {"ERROR: convert_wave_data: " + dir.file("notes.txt") + notWave, invalid}},
      // Wave data broken in its header is no other kind of file.
      {"wfv2wdb", {"broken.wfv"}, 1, {"wfv2wdb: broken.wfv: ERROR: [dsp 39-164] The wave data file is not valid and "
                                      "cannot be read."}},
      // A database given as the input: told before it would be refused as its own output.
      {"wfv2wdb", {"two.wdb"}, 1,
       {"wfv2wdb: two.wdb: a waveform database (VCD), not wave data; give the .wfv file it was converted from"}},
      {"wfvinfo", {"two.wdb"}, 1, {"wfvinfo: two.wdb: a waveform database (VCD), not wave data", invalid}},
      {"dspsh", {"-mode", "batch", "-source", "conv_db.tcl"}, 1,
       {"ERROR: convert_wave_data: '" + dir.file("two.wdb") +
        "' is a waveform database (VCD), not wave data; give the .wfv file it was converted from."}},
      {"wfv2wdb", {"two.wfv", "no/such/two.wdb"}, 1,
       {"wfv2wdb: no/such/two.wdb: cannot write the waveform database: the folder 'no/such' does not exist"}},
      {"wfv2wdb", {"two.wfv", "two.wfv/two.wdb"}, 1,
       {"wfv2wdb: two.wfv/two.wdb: cannot write the waveform database: the folder 'two.wfv' is not a folder"}},
      {"dspsh", {"-mode", "batch", "-source", "conv_folder.tcl"}, 1,
       {"ERROR: convert_wave_data: " + dir.file("no/such/two.wdb") +
        ": cannot write the waveform database: the folder 'no/such' does not exist"}},
      // A script that is not there is one line, not a Tcl error with its stack.
      {"dspsh", {"-mode", "batch", "-source", "nothere.tcl"}, 1,
       {"dspsh: nothere.tcl: cannot read the script: No such file or directory"}, true},
      {"dspsh", {"-mode", "batch", "-source", "."}, 1, {"dspsh: .: cannot read the script: is a folder, not a file"}, true},
      // A misspelt command is told the nearest names.
      {"dspsh", {"-mode", "batch", "-source", "misspelt.tcl"}, 1,
       {"ERROR: invalid command name \"creat_project\"; did you mean create_project?"}},
      // Styling from the signals of another design styles nothing: warned, with how many matched.
      {"wcfgstyle", {"two.wdb", "other.wfv", "out.wcfg"}, 0,
       {"wcfgstyle: warning: no wave of the configuration is a signal of 'other.wfv' (0 of 2 matched), so none was "
        "styled; is it the wave data file 'two.wdb' was converted from?"}},
      {"wcfgstyle", {"two.wdb", "partial.wfv", "out.wcfg"}, 0,
       {"wcfgstyle: note: 1 of 2 waves of the configuration are signals of 'partial.wfv' and were styled; the other 1 "
        "were left as they were"}},
      {"wcfgstyle", {"two.wdb", "two.wfv", "out.wcfg"}, 0, {}},
  };
  for (const Case& c : cases) {
    const ToolRun r = runTool(dir, c.tool, c.args);
    const std::string shown = c.tool + (" " + ::testing::PrintToString(c.args));
    EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
    std::vector<std::string> lines;
    std::istringstream err(r.err);
    for (std::string line; lines.size() < c.err.size() && std::getline(err, line);) lines.push_back(line);
    EXPECT_EQ(lines, c.err) << shown << "\n" << r.err;
    if (c.err.empty() || c.whole) {
      EXPECT_EQ(lineCount(r.err), static_cast<int>(c.err.size())) << shown << "\n" << r.err;
    }
  }
  EXPECT_FALSE(HUTFile(dir.file("no")).exists());
}

// Memory that runs out is told as such, with the file and the stage, by every tool,
// instead of the standard library's "std::bad_alloc". Each tool runs with its address
// space limited far below what the input needs and well above what it takes to start.
TEST(ToolUsage, OutOfMemoryNamesTheFileAndTheStage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#endif
  TempDir dir;
  std::string out;
  // 68 MB of text, 7.5 million samples: its records take gigabytes, and a limit below
  // its size leaves it no mapping either.
  ASSERT_EQ(runProgram({toolPath("wfvgen"), "--signals", "4", "--widths", "1", "--samples", "6000000",
                        dir.file("big.wfv")},
                       out),
            0)
      << out;
  dir.write("small.wfv", "1\n0\n0\n1\n/small/a;1;0;0;0;0;0;0;0;1;1;2;1\n0 0 1\n");
  ScopedFolder here(dir.path());
  ASSERT_EQ(runTool(dir, "wfv2wdb", {"-q", "small.wfv"}).status, 0);
  std::string entries;
  for (int i = 0; i < 400000; ++i) entries += "<wvobject fp_name=\"x\"><obj_property name=\"a\">b</obj_property></wvobject>";
  const std::string large = "<wave_config>" + entries + "</wave_config>";
  dir.write("large.wcfg", large);
  dir.write("convert.tcl", "convert_wave_data big.wfv\n");
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    const char* limitKiB;
    std::string err;  // the first line of standard error
  } cases[] = {
      // Starting takes about 48 MB of address space with the shared libraries a tool loads.
      {"wfvinfo", {"big.wfv"}, "60000", "wfvinfo: big.wfv: out of memory while reading the wave data"},
      {"wfv2wdb", {"big.wfv"}, "90000", "wfv2wdb: big.wfv: out of memory while reading the wave data"},
      {"wfv2wdb", {"--no-stream", "big.wfv"}, "90000", "wfv2wdb: big.wfv: out of memory while reading the wave data"},
      {"dspsh", {"-mode", "batch", "-source", "convert.tcl"}, "90000",
       "ERROR: convert_wave_data: " + dir.file("big.wfv") + ": out of memory while reading the wave data"},
      {"wcfgstyle", {"small.wdb", "small.wfv", "large.wcfg", "out.wcfg"}, "90000",
       "wcfgstyle: large.wcfg: out of memory while reading the wave configuration"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"sh", "-c", std::string("ulimit -v ") + c.limitKiB + " && exec \"$@\"", "sh",
                                      toolPath(c.tool)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string errFile = dir.file(".stderr");
    const int status = runProgram(args, out, false, errFile);
    const std::string err = readFileText(errFile);
    const std::string shown = c.tool + (" " + ::testing::PrintToString(c.args));
    EXPECT_EQ(status, 1) << shown << "\n" << err;
    EXPECT_EQ(firstLine(err), c.err) << shown << "\n" << err;
  }
  // A conversion that runs out reading the earlier configuration leaves it as it was.
  dir.write("small.wcfg", large);
  const std::string errFile = dir.file(".stderr");
  EXPECT_EQ(runProgram({"sh", "-c", "ulimit -v 90000 && exec \"$@\"", "sh", toolPath("wfv2wdb"), "small.wfv"}, out,
                       false, errFile),
            1);
  EXPECT_EQ(firstLine(readFileText(errFile)),
            "wfv2wdb: small.wcfg: out of memory while reading the earlier wave configuration");
  EXPECT_EQ(readFileText(dir.file("small.wcfg")), large);
}

}  // namespace
