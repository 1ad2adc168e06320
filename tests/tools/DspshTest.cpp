// dspsh driven by batch scripts, as its users drive it: the project file's round
// trip, file sets, the simulation project file, wave data conversion, help
// texts, and every error as a Tcl error with exit status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"
#include "tests/tools/DspshSupport.h"

namespace {

namespace fs = std::filesystem;

using dspshtest::batch;
using dspshtest::has;
using dspshtest::kTouch;
using dspshtest::ShellRun;
// Every runProgram call below starts the binary at this path directly, with no shell unless the
// test adds one.
const std::string kDspsh = dspshtest::dspsh();

TEST(Dspsh, ArgumentsHelpAndVersion) {
  TempDir t;
  std::string out;
  EXPECT_EQ(runProgram({kDspsh, "--help"}, out), 0);
  EXPECT_TRUE(has(out, "Usage: dspsh")) << out;
  EXPECT_EQ(runProgram({kDspsh, "--version"}, out), 0);
  // The rfind at position 0 is a prefix test: the version line must begin with "dspsh ".
  EXPECT_EQ(out.rfind("dspsh ", 0), 0u) << out;
  // Each list is a usage error, which must exit with 2 rather than the Tcl-error status 1. "-mode
  // batch" with no -source and a bare "-source" both count as bad; bad.back() names the case in
  // the message.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{kDspsh, "-bogus"},
                                              {kDspsh, "-mode", "gui"},
                                              {kDspsh, "-mode", "batch"},
                                              {kDspsh, "-source"}}) {
    EXPECT_EQ(runProgram(bad, out), 2) << bad.back() << ": " << out;
  }
  // batch() puts the folder first in argv and the five extras after it, so argc is 6. The extras
  // must arrive unchanged, including ones that look like dspsh options or Tcl syntax.
  const ShellRun r = batch(t, "puts \"$argc [lindex $argv 1] [lindex $argv 2] [lrange $argv 3 end]\"\n"
                              "puts [info exists tcl_interactive]\n",
                      {"{a b}", "$x", "-mode", "--help", "-tclargs"});
  EXPECT_EQ(r.status, 0) << r.err;
  // An exact match: "$x" is not substituted, "{a b}" keeps its braces, and tcl_interactive exists
  // in batch mode, so the second line is 1.
  EXPECT_EQ(r.out, "6 {a b} $x -mode --help -tclargs\n1\n");
}

TEST(Dspsh, ExitStatusAndErrorContext) {
  TempDir t;
  // exit ends the script at once with its own status, so "after" is never printed.
  ShellRun r = batch(t, "puts before\nexit 5\nputs after\n");
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "before\n");
  r = batch(t, "proc f {} {no_such_command x}\n\nf\nputs after\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(has(r.err, "invalid command name \"no_such_command\"")) << r.err;
  EXPECT_TRUE(has(r.err, "(procedure \"f\" line 1)")) << r.err;
  EXPECT_TRUE(has(r.err, "script.tcl\" line 4)")) << r.err;
  // A caught error is no failure.
  r = batch(t, "catch {open_project nowhere}\nputs ok\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

// Commands from a pipe show their results as typed ones do; a batch script's do not.
TEST(Dspsh, PipedCommandsShowResultsRunOnAfterAnErrorAndTheStatusTellsOfIt) {
  TempDir t;
  // The expr spans two lines and must be read as one command. Expected stdout: "one", then nothing
  // for the failing command, "3" as the result of set, "3" from puts. The empty result of "set y
  // {}" prints no line.
  const std::string commands = "puts one\nno_such_command\nset x [expr {1 +\n 2}]\nputs $x\nset y {}\n";
  const std::string input = t.write("in.tcl", commands);
  std::string out;
  // sh redirects the file to standard input, so dspsh runs without arguments and reads commands
  // that do not come from a terminal. It goes on after the error, but the final status is 1.
  const int status = runProgram({"/bin/sh", "-c", "exec '" + kDspsh + "' < '" + input + "'"}, out, false,
                                t.file("err.txt"));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "one\n3\n3\n");
  EXPECT_TRUE(has(readFileText(t.file("err.txt")), "invalid command name \"no_such_command\""));
  // "list" has an empty result and prints nothing; expr shows 42. With no error the status is 0.
  EXPECT_EQ(runProgram({"/bin/sh", "-c", "printf 'puts ok\\nlist\\nexpr 6*7\\n' | '" + kDspsh + "'"}, out), 0);
  EXPECT_EQ(out, "ok\n42\n");
  // In batch mode only puts writes output; the result of expr 6*7 is not shown.
  const ShellRun r = batch(t, "set x 3\nputs $x\nexpr 6*7\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3\n");
}

TEST(Dspsh, CommandHelp) {
  TempDir t;
  // -help returns the usage line as the command's result, so puts prints it and the script does
  // not fail.
  const ShellRun r = batch(t, "puts [create_project -help]\nputs [write_sim_project -help]\nputs [get_filesets -help]\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Usage: create_project [-part part] [-language VHDL|Verilog] [-force] name dir")) << r.out;
  EXPECT_TRUE(has(r.out, "Usage: write_sim_project file")) << r.out;
  EXPECT_TRUE(has(r.out, "Usage: get_filesets [-quiet] [patterns...]")) << r.out;
}

// Each line alone in a script: a Tcl error naming what is wrong, exit status 1.
TEST(Dspsh, ErrorsNameWhatIsWrong) {
  // A one-line script and a part of the error text it must produce.
  struct Case {
    std::string script, expected;
  };
  // Each script runs with kTouch defined, so "touch" makes files whose names come from Tcl.
  const std::vector<Case> cases = {
      {"create_project p", "wrong # args: should be \"create_project"},
      {"create_project -bogus p $d/x", "create_project: unknown option '-bogus'"},
      {"create_project p $d/x -part", "the option -part needs a value"},
      {"create_project p $d/x -part nopart", "the part 'nopart' is not known; known parts: qd7l585tbga1157-3"},
      {"create_project p $d/x -language C", "the language 'C' is not known"},
      {"create_project ../p $d/x", "must be a single file name"},
      {"create_project \"a\\nb\" $d/x", "must be a single file name"},
      {"create_project .. $d/x", "must be a single file name"},
      {"touch $d/file; create_project p $d/file", "exists and is not a folder"},
      {"open_project $d/nothing.dspproj", "the project file '"},
      {"open_project $d", "is not a project file"},
      {"save_project", "save_project: no project is open."},
      {"close_project", "close_project: no project is open."},
      {"current_project", "current_project: no project is open."},
      {"get_files", "get_files: no project is open."},
      {"write_sim_project $d/s.prj", "write_sim_project: no project is open."},
      {"create_project p $d/x; create_project q $d/y", "the project 'p' is open; close it first"},
      {"create_project p $d/x; open_project $d/x/p.dspproj", "the project 'p' is open"},
      {"create_project p $d/x; set_project_property color red", "the project has no property 'color'"},
      {"create_project p $d/x; set_project_property default_lib {my lib}", "must be one word"},
      {"create_project p $d/x; set_project_property directory /", "cannot be set"},
      {"create_project p $d/x; set_project_property part {}", "a project always has a part; known parts: "},
      {"create_project p $d/x; add_files $d/none.vhd", "the file '"},
      {"convert_wave_data $d/none.wfv", "convert_wave_data: the wave data file '"},
  };
  // A fresh folder per case keeps files from one case away from the next. "puts reached" shows
  // whether the error really stopped the script.
  for (const Case& c : cases) {
    TempDir t;
    const ShellRun r = batch(t, std::string(kTouch) + c.script + "\nputs reached\n");
    EXPECT_EQ(r.status, 1) << c.script;
    EXPECT_FALSE(has(r.out, "reached")) << c.script;
    EXPECT_TRUE(has(r.err, c.expected)) << c.script << "\n" << r.err;
  }
}

// The names carry quotes, braces, a dollar sign and spaces. The project is saved, read back,
// closed, reopened and saved again. "$first eq $second" printing 1 means the second save is byte
// for byte the first.
TEST(Dspsh, ProjectRoundTripIsByteStable) {
  TempDir t;
  const std::string script = std::string(kTouch) + R"(
set names [list "top.vhd" "my \"odd\" {name} \$x.v" "sub dir/c.vhd"]
file mkdir $d/src/sub\ dir $d/outside
foreach n $names { touch $d/src/$n }
touch $d/outside/lib.vhd
create_project {we"ird $n{a}me} $d/proj -part qd7c325tfbg900-2 -language Verilog
set_project_property default_lib dsp_lib
foreach n $names { add_files [list $d/src/$n] }
add_files -fileset sim_1 [list $d/src/top.vhd $d/outside/lib.vhd]
create_fileset -simset sim_2
save_project
set f [open $d/proj/we\"ird\ \$n\{a\}me.dspproj]; set first [read $f]; close $f
close_project
open_project "$d/proj/we\"ird \$n{a}me.dspproj"
puts [current_project]
puts [get_filesets]
puts [get_files -fileset sources_1]
puts [get_files -fileset sim_1]
puts "[get_project_property part] [get_project_property target_language] [get_project_property default_lib]"
save_project
set f [open $d/proj/we\"ird\ \$n\{a\}me.dspproj]; set second [read $f]; close $f
puts [expr {$first eq $second}]
puts $second
)";
  const ShellRun r = batch(t, script);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string d = t.path();
  // After reopening, the name comes back unquoted and the four file sets come back in creation
  // order. Names with spaces or braces are braced as Tcl list elements, and part, language and
  // default_lib are restored.
  const std::string expectedStart = std::string("we\"ird $n{a}me\nsources_1 constrs_1 sim_1 sim_2\n") + d +
                                    "/src/top.vhd {" + d + "/src/my \"odd\" {name} $x.v} {" + d +
                                    "/src/sub dir/c.vhd}\n" + d + "/src/top.vhd " + d +
                                    "/outside/lib.vhd\nqd7c325tfbg900-2 Verilog dsp_lib\n1\n";
  EXPECT_EQ(r.out.substr(0, expectedStart.size()), expectedStart) << r.out;
  // On disk, paths are relative to the project folder, a double quote becomes &quot;, and braces
  // and $ stay literal; a .v file gets Type VERILOG. The text is checked through "puts $second".
  EXPECT_TRUE(has(r.out, "<File Path=\"../src/my &quot;odd&quot; {name} $x.v\" Type=\"VERILOG\"/>")) << r.out;
  // A file outside src is also stored relative to the project folder, through "..".
  EXPECT_TRUE(has(r.out, "<File Path=\"../outside/lib.vhd\" Type=\"VHDL\"/>")) << r.out;
}

// The project file is written after every command that changes the project, as the suite keeps it:
// a script that ends without save_project loses nothing, and -discard finds nothing left to drop. A
// change that cannot be saved fails its command, and leaving then warns.
TEST(Dspsh, EveryChangeIsInTheProjectFileAtOnce) {
  TempDir t;
  // The script ends without save_project; the file on disk must still hold a.vhd, and no unsaved
  // warning may appear.
  ShellRun r = batch(t, std::string(kTouch) + R"(
touch $d/a.vhd; touch $d/b.vhd
create_project p $d/proj
add_files $d/a.vhd
)");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(readFileText(t.file("proj/p.dspproj")), "<File Path=\"../a.vhd\" Type=\"VHDL\"/>"));
  EXPECT_FALSE(has(r.err, "not saved")) << r.err;

  // close_project -discard comes after add_files has already written b.vhd, so the reopened list
  // holds both. A folder then takes the project file's place, so create_fileset cannot save: its
  // command fails (status 1), and the exit warns of unsaved changes.
  r = batch(t, R"(
open_project $d/proj/p.dspproj
add_files $d/b.vhd
close_project -discard
open_project $d/proj/p.dspproj
puts [get_files]
file delete $d/proj/p.dspproj
file mkdir $d/proj/p.dspproj
create_fileset extra
)");
  EXPECT_EQ(r.status, 1);
  // get_files lists the files in the order they were added, joined by one space.
  EXPECT_EQ(r.out, t.file("a.vhd") + " " + t.file("b.vhd") + "\n");
  EXPECT_TRUE(has(r.err, "create_fileset: the project file '" + t.file("proj/p.dspproj") + "' could not be saved"))
      << r.err;
  EXPECT_TRUE(has(r.err, "has changes that were not saved")) << r.err;
}

TEST(Dspsh, ForceReplacesOnlyTheProjectFile) {
  TempDir t;
  // An existing project file, an unrelated file in the same folder, and a link named q.dspproj
  // that points outside the folder.
  t.write("proj/p.dspproj", "mine\n");
  t.write("proj/notes.txt", "keep me\n");
  t.write("outside.txt", "outside\n");
  fs::create_symlink(t.file("outside.txt"), t.file("proj/q.dspproj"));
  // Without -force the existing p.dspproj is refused and its content kept.
  ShellRun r = batch(t, "create_project p $d/proj\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "exists; give -force to replace it")) << r.err;
  EXPECT_EQ(readFileText(t.file("proj/p.dspproj")), "mine\n");
  // A link planted at the name is no free name either.
  r = batch(t, "create_project q $d/proj\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(readFileText(t.file("outside.txt")), "outside\n");

  // -force replaces only p.dspproj with a new project; notes.txt stays.
  r = batch(t, "create_project p $d/proj -force\nputs [get_filesets]\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(readFileText(t.file("proj/p.dspproj")), "<Project Version=\"1\">"));
  EXPECT_EQ(readFileText(t.file("proj/notes.txt")), "keep me\n");
}

TEST(Dspsh, BrokenProjectFilesAreRefusedWithFileAndLine) {
  TempDir t;
  const std::string good = "<Project Version=\"1\">\n<Settings TargetLanguage=\"VHDL\"/>\n"
                           "<FileSet Name=\"sources_1\" Type=\"0\">\n";
  t.write("cut.dspproj", good + "<File Path=\"a.vhd\" Ty");
  t.write("filt.mdl", "model = fir\n");
  t.write("filt.bxml", "<Root><CompositeFile><Generation Name=\"NOPE\" State=\"RESET\"/></CompositeFile></Root>\n");
  // The DSP source filt.mdl has filt.bxml beside it with the same stem; the warning below names
  // that composite file.
  t.write("dsp.dspproj", good + "<File Path=\"filt.mdl\" Type=\"DSP\"/>\n</FileSet>\n</Project>\n");
  ShellRun r = batch(t, "open_project $d/cut.dspproj\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "Cannot read the project file '" + t.file("cut.dspproj") + "'")) << r.err;
  EXPECT_TRUE(has(r.err, "(line 4)")) << r.err;
  // A DSP source is rebuilt through its composite file; a broken one does not keep the project shut,
  // and its warning names the source, the composite file and the line.
  r = batch(t, "open_project $d/dsp.dspproj\nputs [get_files]\n");
  // The broken composite file gives only a warning: the project opens, status 0, and filt.mdl
  // stays listed.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, t.file("filt.mdl"))) << r.out;
  EXPECT_TRUE(has(r.err, "WARNING: [dsp 39-440] The source '" + t.file("filt.mdl") + "' stays")) << r.err;
  EXPECT_TRUE(has(r.err, "Cannot read the composite file '" + t.file("filt.bxml") + "'")) << r.err;
  EXPECT_TRUE(has(r.err, "(line 1)")) << r.err;
}

TEST(Dspsh, SimulationProjectFromSimSetInOrder) {
  TempDir t;
  t.write("dsp/filt.mdl", "model = fir\n");
  t.write("dsp/filt.bxml",
          "<Root>\n<CompositeFile CompositeFileTopName=\"filt\">\n"
          "<Generation Name=\"SYNTHESIS\" State=\"GENERATED\" Timestamp=\"1\"/>\n"
          "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n"
          "<File Name=\"brindle/filt.vhd\" Type=\"VHDL\">\n<UsedIn Val=\"SIMULATION\"/>\n</File>\n"
          "<File Name=\"ip/m/m.xci\" Type=\"IP\">\n<UsedIn Val=\"SIMULATION\"/>\n</File>\n"
          "</FileCollection>\n</CompositeFile>\n</Root>\n");
  // Files go into sim_1 in a set order. The expected project keeps that order, drops c.ucf, writes
  // the composite file's VHDL source for filt.mdl, and skips its IP entry.
  const ShellRun r = batch(t, std::string(kTouch) + R"(
file mkdir $d/src $d/out
foreach n {b.v a.vhd c.ucf tb.vhd} { touch $d/src/$n }
create_project p $d/proj
set_project_property default_lib sim_lib
add_files -fileset sim_1 $d/src/b.v $d/src/a.vhd $d/src/c.ucf $d/dsp/filt.mdl $d/src/tb.vhd
puts [write_sim_project $d/out/behav.prj]
close_project
open_project $d/proj/p.dspproj
write_sim_project $d/out/again.prj
foreach bad [list $d/src/a.vhd $d/proj/p.dspproj] {
  if {![catch {write_sim_project $bad} msg]} { puts "wrote $bad" } else { puts $msg }
}
)");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string d = t.path();
  // Each line is the language, the project's default_lib and the quoted absolute path. The
  // composite file's "brindle/filt.vhd" is resolved against the folder of filt.mdl.
  const std::string expected = "verilog sim_lib \"" + d + "/src/b.v\"\nvhdl sim_lib \"" + d + "/src/a.vhd\"\n" +
                               "vhdl sim_lib \"" + d + "/dsp/brindle/filt.vhd\"\nvhdl sim_lib \"" + d +
                               "/src/tb.vhd\"\n";
  EXPECT_EQ(readFileText(t.file("out/behav.prj")), expected);
  // The file written after reopening must match the first, so the sim_1 order survives the project
  // file.
  EXPECT_EQ(readFileText(t.file("out/again.prj")), expected);
  EXPECT_TRUE(has(r.out, "is a source of sim_1; it is not overwritten")) << r.out;
  EXPECT_TRUE(has(r.out, "is the project file; it is not overwritten")) << r.out;
  // The refused target keeps its content, still empty as touch made it.
  EXPECT_EQ(readFileText(t.file("src/a.vhd")), "");
}

TEST(Dspsh, SimulationProjectRefusesPathsTheLineCannotCarry) {
  TempDir t;
  const ShellRun r = batch(t, std::string(kTouch) + R"(
touch $d/good.vhd; touch "$d/say \"hi\".vhd"
create_project p $d/proj
add_files -fileset sim_1 $d/good.vhd [list "$d/say \"hi\".vhd"]
write_sim_project $d/behav.prj
)");
  EXPECT_EQ(r.status, 1);
  // A path with a double quote cannot be written in a quoted line. The command must fail and leave
  // no partial file.
  EXPECT_TRUE(has(r.err, "[dsp 39-280]") || has(r.err, "double quote or a line break")) << r.err;
  EXPECT_FALSE(fs::exists(t.file("behav.prj")));
}

// Wave data input. The test writes it unchanged under .wdb and .wcfg names, so those files clash
// with the outputs.
const std::string kWfv =
    "1\n0\n0\n3\n/run1/top/clk;1;0;0;0;0;0;0;1;1;1;3;1\n/run1/top/a;4;0;0;0;0;0;0;0;1;1;3;1\n"
    "b x;1;0;0;0;0;0;0;0;2;1;3;1\n0 1 0101\n2 1 X000\n1 2 1\n";

TEST(Dspsh, ConvertWaveData) {
  TempDir t;
  t.write("w/run1.wfv", kWfv);
  t.write("w/same.wdb", kWfv);
  t.write("w/clash.wcfg", kWfv);
  // With no output folder the files are written beside the input. With -gtkw and a folder ending
  // in "/", three files go into that folder. The command returns the list of files it wrote.
  ShellRun r = batch(t, R"(
file mkdir $d/out
puts [convert_wave_data $d/w/run1.wfv]
puts [convert_wave_data -gtkw $d/w/run1.wfv $d/out/]
foreach args [list [list $d/w/same.wdb] [list $d/w/clash.wcfg] [list $d/w/run1.wfv $d/w/other.wdb]] {
  catch {convert_wave_data {*}$args} msg
  puts $msg
}
)");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string w = t.file("w");
  EXPECT_TRUE(has(r.out, w + "/run1.wdb " + w + "/run1.wcfg\n")) << r.out;
  const std::string o = t.file("out");
  EXPECT_TRUE(has(r.out, o + "/run1.wdb " + o + "/run1.wcfg " + o + "/run1.gtkw\n")) << r.out;
  EXPECT_TRUE(has(readFileText(w + "/run1.wdb"), "$enddefinitions"));
  EXPECT_TRUE(fs::exists(o + "/run1.gtkw"));
  EXPECT_TRUE(has(r.out, "'" + w + "/same.wdb' is the input file itself")) << r.out;
  EXPECT_TRUE(has(r.out, "'" + w + "/clash.wcfg' is the input file itself")) << r.out;
  EXPECT_TRUE(has(r.out, "must be named 'run1.wdb'")) << r.out;
  // Refused inputs must be left byte for byte as written.
  EXPECT_EQ(readFileText(w + "/same.wdb"), kWfv);
  EXPECT_EQ(readFileText(w + "/clash.wcfg"), kWfv);
  // The same files as wfv2wdb writes; the save file opens on the same time range and
  // differs only in the database it names.
  std::string out;
  // The standalone converter writes the same outputs into w/, so the two sets can be compared.
  ASSERT_EQ(runProgram({std::string(TOOLS_DIR) + "/wfv2wdb/wfv2wdb", "-q", "--gtkw", w + "/run1.wfv", w + "/"}, out), 0);
  EXPECT_EQ(readFileText(o + "/run1.wdb"), readFileText(w + "/run1.wdb"));
  EXPECT_EQ(readFileText(o + "/run1.wcfg"), readFileText(w + "/run1.wcfg"));
  std::string gtkw = readFileText(o + "/run1.gtkw");
  ASSERT_TRUE(has(gtkw, "[dumpfile] \"" + o + "/run1.wdb\"")) << gtkw;
  // The gtkw written to out/ names out/run1.wdb. Replacing the o.size() characters of the folder
  // with w turns it into w/run1.wdb, after which both save files must be equal.
  gtkw.replace(gtkw.find(o + "/run1.wdb"), o.size(), w);
  EXPECT_EQ(gtkw, readFileText(w + "/run1.gtkw"));
  // An empty second argument is an empty database name, which is an error.
  r = batch(t, "convert_wave_data $d/w/run1.wfv {}\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "convert_wave_data: the database name is empty.")) << r.err;
  // A link named like the output that leads to the input is the input.
  TempDir u;
  u.write("run2.wfv", kWfv);
  fs::create_directories(u.file("o"));
  fs::create_symlink(u.file("run2.wfv"), u.file("o/run2.wdb"));
  r = batch(u, "convert_wave_data $d/run2.wfv $d/o\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "is the input file itself")) << r.err;
  EXPECT_EQ(readFileText(u.file("run2.wfv")), kWfv);
}

}  // namespace
