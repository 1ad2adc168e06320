// wavediff and dspsh's compare_waves as their users run them: the report, the exit
// status (0 identical, 1 different, 2 usage or a file that cannot be read), the options
// in both spellings, and the files they refuse to read or write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/support/TempDir.h"
#include "tests/tools/DspshSupport.h"
#include "tests/tools/ToolSupport.h"

namespace {

// A model in sample steps and an HDL whose output follows one cycle late, except at
// its third rising edge (25 ns), where it is one too large.
struct Files {
  // Declared before model and hdl because members are built in declaration order and both of those
  // write into this folder.
  TempDir dir;
  // Four samples of the 4-bit y, 0001, 1111, 0010 and 1000; the report reads 1111 as -1, so y is
  // taken as signed.
  std::string model = dir.write("model.wfv", "1\n0\n0\n2\n/m/clk;1;0;0;0;0;0;0;1;Inf;10;3;1\n/m/y;4;0;1;1;0;0;0;0;1;10;3;1\n"
                                             "0 1 0001\n1 1 1111\n2 1 0010\n3 1 1000\n");
  // clk rises at 5, 15, 25, 35 and 45 ns. With one cycle of latency, reference sample k meets the
  // edge k+1: 0001 at 15 ns, 1111 against 0000 at 25 ns (the one difference), 0010 at 35 ns and
  // 1000 at 45 ns.
  std::string hdl = dir.write("hdl.vcd",
                              "$timescale 1ns $end\n$scope module tb $end\n$var reg 1 ! clk $end\n$var reg 4 \" y $end\n"
                              "$upscope $end\n$enddefinitions $end\n#0\n0!\nb0 \"\n#5\n1!\n#10\n0!\n#15\n1!\nb0001 \"\n"
                              "#20\n0!\n#25\n1!\nb0000 \"\n#30\n0!\n#35\n1!\nb0010 \"\n#40\n0!\n#45\n1!\nb1000 \"\n");
};

TEST(Wavediff, ReportsPerSignalWithItsExitStatus) {
  Files f;
  // The long options with "=" attached, against the separate-word spelling used further down.
  ToolRun r = runTool(f.dir, "wavediff", {"--clock", "clk", "--latency=1", f.model, f.hdl});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Comparing " + f.model + " (reference) against " + f.hdl +
                       ", cycle by cycle: the reference's sample steps against the rising edges of tb/clk, "
                       "the other 1 cycle behind.\n"
                       "m/y (tb/y): 1 difference in 4 samples; the first at cycle 1 (other: 25 ns): -1 (reference) "
                       "against 0 (other)\n"
                       "0 of 1 signals identical.\n");
  EXPECT_EQ(r.err, "");

  // The same in the suite's spelling, quiet; a file against itself is identical.
  r = runTool(f.dir, "wavediff", {"-q", "-clock", "clk", "-latency", "1", "-map", "y=tb/y", f.model, f.hdl});
  // The sum lets one check require status 1 together with no output at all under -q.
  EXPECT_EQ(r.status + r.out.size(), 1u);
  r = runTool(f.dir, "wavediff", {f.hdl, f.hdl});
  EXPECT_EQ(r.status, 0) << r.out;
  // hdl.vcd has two signals, clk and y, each on its own line.
  EXPECT_EQ(lineCount(r.out), 4);  // the description, two signals, the summary

  // Both files' values side by side, beside the inputs.
  r = runTool(f.dir, "wavediff", {"-c", "clk", "-l", "1", "--vcd", f.dir.file("both.vcd"), f.model, f.hdl});
  EXPECT_EQ(r.status, 1);
  // The side-by-side file keeps the reference's values under a scope named ref.
  EXPECT_NE(readFileText(f.dir.file("both.vcd")).find("$scope module ref $end"), std::string::npos);
}

TEST(Wavediff, RefusesWhatItCannotDo) {
  Files f;
  // A named pipe, so the --vcd check meets something that exists but is not a regular file; the
  // cases below depend on it, hence ASSERT.
  ASSERT_EQ(::mkfifo(f.dir.file("pipe").c_str(), 0600), 0);
  // Its fourth line is a value change that the VCD reader rejects; the check after the loop looks
  // for that line number.
  const std::string bad = f.dir.write("bad.vcd", "$var wire 1 ! a $end\n$enddefinitions $end\n#1\n1?\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the first line of standard error
  } cases[] = {
      {{f.model}, "wavediff: too few arguments (see wavediff --help)"},
      {{"--latency", "2", f.model, f.hdl}, "wavediff: --latency counts clock cycles: it needs --clock (see wavediff --help)"},
      {{"--clock", "clk", "--latency", "two", f.model, f.hdl},
       "wavediff: option --latency: 'two' is not a whole number of cycles (see wavediff --help)"},
      {{"--map", "y", f.model, f.hdl}, "wavediff: option --map: 'y' is not REF_NAME=OTHER_NAME (see wavediff --help)"},
      {{"--vcd", f.hdl, f.model, f.hdl},
       "wavediff: the --vcd file '" + f.hdl + "' is the file '" + f.hdl + "' it compares; name another (see wavediff --help)"},
      {{"--vcd", f.dir.file("pipe"), f.model, f.hdl},
       "wavediff: the --vcd file '" + f.dir.file("pipe") + "' is a device, pipe or socket, not a file; name another "
       "(see wavediff --help)"},
      {{f.model, f.dir.file("missing.vcd")},
       "wavediff: " + f.dir.file("missing.vcd") + ": cannot read the wave file: No such file or directory"},
      {{"--clock", "nope", f.model, f.hdl},
       "wavediff: ERROR: [dsp 39-432] The signal 'nope' named as the clock is not in '" + f.hdl + "'."},
      {{f.model, bad}, "wavediff: ERROR: [dsp 39-431] The VCD file is not valid and cannot be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const ToolRun r = runTool(f.dir, "wavediff", c.args);
    // Status 2 covers usage errors and unreadable inputs alike, keeping 1 for files that differ.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(firstLine(r.err), c.err);
    EXPECT_EQ(r.out, "");
  }
  // The place of what is wrong in a file, on the next line.
  const ToolRun r = runTool(f.dir, "wavediff", {f.model, bad});
  // find gives npos when the text is absent, and the sum equals 2 * npos only when both forms are
  // missing, so either wording passes.
  EXPECT_NE(r.err.find("\n  " + bad + ":4: vector value change") + r.err.find(bad + ":4: scalar value change"),
            2 * std::string::npos)
      << r.err;
  // Both help spellings must exit 0 and print the usage on standard output.
  for (const char* help : {"--help", "-h"}) {
    const ToolRun h = runTool(f.dir, "wavediff", {help});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(firstLine(h.out), "Usage: wavediff [options] REF OTHER");
  }
}

TEST(Wavediff, CompareWavesInDspshIsTheSameComparison) {
  Files f;
  // Each caught failure prints as "1:" followed by the Tcl error message, so errors come back as
  // Tcl errors rather than exit statuses.
  const dspshtest::ShellRun r = dspshtest::batch(f.dir,
      "puts [compare_waves -clock clk -latency 1 $d/model.wfv $d/hdl.vcd]\n"
      "puts [compare_waves -identical -clock clk -latency 1 -map {m/y=tb/y} $d/model.wfv $d/hdl.vcd]\n"
      "puts [compare_waves -identical $d/hdl.vcd $d/hdl.vcd]\n"
      "puts [catch {compare_waves -clock clk -latency x $d/model.wfv $d/hdl.vcd} e]:$e\n"
      "puts [catch {compare_waves -map {y} $d/model.wfv $d/hdl.vcd} e]:$e\n"
      "puts [catch {compare_waves $d/model.wfv $d/nothing.vcd} e]:$e\n"
      "puts [catch {compare_waves -clock nope $d/model.wfv $d/hdl.vcd} e]:$e\n"
      "puts [lindex [split [compare_waves -help] \\n] 0]\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The same comparison as the script's first compare_waves, so its report is the expected first
  // part of the shell's output.
  const ToolRun tool = runTool(f.dir, "wavediff", {"-clock", "clk", "-latency", "1", f.model, f.hdl});
  // With -identical the command returns a flag rather than a report: 0 for the differing pair, 1
  // for hdl.vcd against itself.
  EXPECT_EQ(r.out, tool.out +
                       "0\n1\n"
                       "1:compare_waves: -latency takes a whole number of cycles, not 'x'.\n"
                       "1:compare_waves: -map takes REF_NAME=OTHER_NAME pairs, not 'y'.\n"
                       "1:compare_waves: the wave file '" + f.dir.file("nothing.vcd") +
                       "': No such file or directory.\n"
                       "1:compare_waves: ERROR: [dsp 39-432] The signal 'nope' named as the clock is not in '" +
                       f.dir.path() + "/hdl.vcd'.\n"
                       "Usage: compare_waves [-clock name] [-latency cycles] [-map {ref=other ...}] [-scope scope] "
                       "[-vcd file] [-identical] ref other\n");
}

}  // namespace
