// dspsh sessions in which the DSP job fails, is stopped or is given what it must
// refuse, each a short batch script against the DSP tool stand-in: afterwards the
// disk, the file sets, the report and the saved project file agree, the same
// command run again succeeds, and every message says what is true. A launcher
// that plants a link or a pipe where the tool's output belongs is refused without
// blocking and without running anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/MountJail.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"
#include "tests/tools/DspshSupport.h"

namespace {

namespace fs = std::filesystem;
using dspshtest::has;
using dspshtest::kTouch;
using dspshtest::ShellRun;

const std::string kTool = std::string(DSPPLUGIN_SOURCE_DIR) + "/tests/tool";
const std::string kExample = std::string(DSPPLUGIN_SOURCE_DIR) + "/examples/fir_lowpass.mdl";
const char* const kProject = "create_project p $d/proj -part qd7l585tbga1157-3\nset model [lindex $argv 1]\n";
// What the project says once the script is done, then saved.
const char* const kEpilogue =
    "puts \"SOURCES: [get_files -quiet -fileset sources_1]\"\n"
    "puts \"SIM: [get_files -quiet -fileset sim_1]\"\n"
    "puts \"REPORT: [report_dsp_sources -return_string]\"\n"
    "save_project\n";

std::string pathWithStandIn() {
  const char* path = ::getenv("PATH");
  return kTool + "/bin:" + (path ? path : "/usr/bin:/bin");
}

// A batch run bounded in time: a job that blocks ends with status 124 instead of holding the suite.
ShellRun boundedBatch(const TempDir& t, const std::string& script) {
  const std::string path = t.write("script.tcl", "set d [lindex $argv 0]\n" + script);
  ShellRun r;
  r.status = runProgram({"timeout", "60", dspshtest::dspsh(), "-mode", "batch", "-source", path, "-tclargs",
                         t.path(), kExample},
                        r.out, false, t.file("stderr.txt"));
  r.err = readFileText(t.file("stderr.txt"));
  return r;
}

class DspshFailureSession : public ::testing::Test {
protected:
  TempDir home;
  ScopedEnv binRoot{"KVB_BINROOT", kTool.c_str()};
  ScopedEnv path{"PATH", pathWithStandIn().c_str()};
  ScopedEnv homeVar{"HOME", home.path().c_str()};
  ScopedEnv fault{"BRINDLE_STANDIN_FAULT", nullptr};
  ScopedEnv sleep{"BRINDLE_STANDIN_SLEEP", nullptr};
};

struct Row {
  const char* what;
  std::string script;                // after the project is created; $d is the test's folder, $model a model
  std::vector<std::string> out;      // in standard output
  std::vector<std::string> err;      // in standard error
  std::vector<std::string> notErr;   // never in standard error
  std::vector<std::string> gone;     // paths below the test's folder that must not exist
  std::vector<std::string> project;  // in the saved project file
};

// A failed or stopped create or import leaves nothing behind, and the same
// command then succeeds; refused folders and outputs are refused before
// anything is touched; a clean run shows no error; a missing launcher is named.
TEST_F(DspshFailureSession, FailuresLeaveNothingBehindAndTheSameCommandSucceedsAfterwards) {
  const std::string longName(230, 'f');
  // Its model's name is one byte too long for the file system (255), the folder's is not.
  const std::string longerName(252, 'g');
  const std::string retry =
      "puts \"LEFT: [file exists $d/proj/filt]\"\n"
      "unset -nocomplain ::env(BRINDLE_STANDIN_FAULT) ::env(BRINDLE_STANDIN_SLEEP)\n"
      "create_dsp_source filt -import $model\n";
  const std::string created = "SOURCES: " + std::string("$D/proj/filt/filt.mdl");
  const std::vector<Row> rows = {
      {"an error in the tool's callback, then the same import",
       "set ::env(BRINDLE_STANDIN_FAULT) error\n"
       "catch {create_dsp_source filt -import $model} e; puts \"FAILED: $e\"\n" + retry,
       {"FAILED: create_dsp_source: the DSP tool stand-in was told to fail (BRINDLE_STANDIN_FAULT=error)",
        "LEFT: 0", created, "SIM: \n", "filt  $D/proj/filt  filt.mdl  not generated"},
       {"INFO: [dsp 39-404] The DSP source 'filt' was not created; what was made for it in '$D/proj/filt' has "
        "been removed"},
       {"A model named"},
       {},
       {"filt/filt.mdl"}},
      {"the tool ends with an error, then the same import",
       "set ::env(BRINDLE_STANDIN_FAULT) exit\n"
       "catch {create_dsp_source filt -import $model} e; puts \"FAILED: $e\"\n" + retry,
       {"FAILED: create_dsp_source: [dsp 39-171] MATLAB ended with an error", "LEFT: 0", created},
       {"[dsp 39-404]"},
       {"A model named"},
       {},
       {}},
      {"stopped with Ctrl-C, then the same import",
       "set ::env(BRINDLE_STANDIN_SLEEP) 30\n"
       "exec sh -c \"sleep 1; kill -INT [pid]\" &\n"
       "catch {create_dsp_source filt -import $model} e; puts \"FAILED: $e\"\n" + retry,
       {"FAILED: create_dsp_source: the creation of the DSP source 'filt' was stopped (Ctrl-C); nothing of it was "
        "kept, and create_dsp_source can be run again.",
        "LEFT: 0", created},
       {"WARNING: [dsp 39-108] Creating the DSP source 'filt' was interrupted.", "[dsp 39-404]"},
       {"A model named", "empties its folder"},
       {},
       {}},
      {"a name the tool cannot write files for, then a name it can",
       "catch {create_dsp_source " + longName + " -import $model} e; puts \"FAILED: $e\"\n" + retry,
       {"FAILED: create_dsp_source: cannot write $D/proj/" + longName + "/" + longName + "_brindle.log",
        "LEFT: 0", created},
       {"[dsp 39-404]"},
       {},
       {"proj/" + longName},
       {}},
      {"a name the model cannot be copied to says why",
       "catch {create_dsp_source " + longerName + " -import $model} e; puts \"FAILED: $e\"\n" + retry,
       {"FAILED: create_dsp_source: can not create mdl file: $D/proj/" + longerName + "/" + longerName +
            ".mdl: cannot create '$D/proj/" + longerName + "/" + longerName + ".mdl': File name too long",
        "LEFT: 0", created},
       {"[dsp 39-404]"},
       {},
       {"proj/" + longerName},
       {}},
      {"a back slash in the folder is refused before anything is made",
       "catch {create_dsp_source filt -dir \"$d/a\\\\b\"} e; puts \"FAILED: $e\"\n"
       "puts \"MADE: [glob -nocomplain -directory $d a*]\"\n" + retry,
       {"FAILED: create_dsp_source: the folder '$D/a\\\\b' holds a back slash, which the DSP tool takes for a "
        "folder separator; name a folder without one.",
        "MADE: \n", created},
       {},
       {},
       {"a\\b", "a"},
       {}},
      {"a launcher that is not there is named, not MATLAB, and nothing is left",
       "set binRoot $::env(KVB_BINROOT); unset ::env(KVB_BINROOT)\n"
       "catch {create_dsp_source filt -import $model} e; puts \"FAILED: $e\"\n"
       "set ::env(KVB_BINROOT) $binRoot\n" + retry,
       {"FAILED: create_dsp_source: [dsp 39-400] The DSP tool's launcher '/brindle' cannot be run: No such file or "
        "directory (KVB_BINROOT is not set). KVB_BINROOT names the folder that holds the launcher 'brindle'.",
        "LEFT: 0", created},
       {},
       {"Matlab was not found", "brindle: not found"},
       {},
       {}},
      {"a clean create and generation show no error",
       "create_dsp_source filt\ngenerate_dsp_source filt -testbench\n",
       {"Created the model filt.mdl", "Generated VHDL of filt.mdl",
        "SIM: $D/proj/filt/brindle/filt.vhd $D/proj/filt/brindle/filt_stub.vhd $D/proj/filt/brindle/filt_tb.vhd",
        "filt  $D/proj/filt  filt.mdl  generated  generated       generated"},
       {"STATUS: Generating Tarvon Brindle sub module"},
       {"ERROR"},
       {},
       {"filt/brindle/filt_tb.vhd"}},
      {"what the user must act on is still an error-level message",
       "create_dsp_source filt\n"
       "set f [open $d/proj/filt/filt.mdl r]; set text [read $f]; close $f\n"
       "set f [open $d/proj/filt/filt.mdl w]; puts -nonewline $f [string map {{output_width = 16} {output_width = "
       "10}} $text]; close $f\n"
       "generate_dsp_source filt\n",
       {"filt  $D/proj/filt  filt.mdl  generated"},
       {"ERROR: [dsp 39-168] filt.mdl: output_width 10 is narrower than input_width 12; the output keeps only the "
        "10 most significant bits of the 24-bit sum"},
       {},
       {},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir t;
    const std::string d = fs::canonical(t.path()).string();
    const auto expand = [&](std::string text) {
      for (std::size_t at = text.find("$D"); at != std::string::npos; at = text.find("$D", at + d.size())) {
        text.replace(at, 2, d);
      }
      return text;
    };
    const ShellRun r = boundedBatch(t, std::string(kTouch) + kProject + row.script + kEpilogue);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& s : row.out) EXPECT_TRUE(has(r.out, expand(s))) << expand(s) << "\n" << r.out;
    for (const std::string& s : row.err) EXPECT_TRUE(has(r.err, expand(s))) << expand(s) << "\n" << r.err;
    for (const std::string& s : row.notErr) EXPECT_FALSE(has(r.err, expand(s))) << s << "\n" << r.err;
    for (const std::string& p : row.gone) EXPECT_FALSE(fs::exists(fs::symlink_status(t.file(p)))) << p;
    const std::string saved = readFileText(t.file("proj/p.dspproj"));
    for (const std::string& s : row.project) EXPECT_TRUE(has(saved, s)) << s << "\n" << saved;
  }
}

// write_sim_project writes over no file of the project, under any name: a
// symbolic or hard link to one is caught as well. A file of its own is written.
TEST_F(DspshFailureSession, TheSimulationProjectFileIsNeverAFileOfTheProject) {
  TempDir t;
  const ShellRun r = boundedBatch(
      t, std::string(kTouch) + kProject +
             "proc slurp {path} {set f [open $path rb]; set text [read $f]; close $f; return $text}\n"
             "create_dsp_source filt -import $model\n"
             "generate_dsp_source filt -testbench\n"
             "touch $d/top.vhd {entity top is end;}; add_files $d/top.vhd\n"
             "touch $d/pins.ucf {NET a LOC = A1;}; add_files -fileset constrs_1 $d/pins.ucf\n"
             "save_project\n"
             "set ip $d/proj/filt/ip/filt_mult\n"
             "file link -symbolic $d/model_link.mdl $d/proj/filt/filt.mdl\n"
             "file link -hard $d/bxml_hard $d/proj/filt/filt.bxml\n"
             "set targets [list $d/proj/p.dspproj $d/proj/filt/filt.mdl $d/model_link.mdl $d/proj/filt/filt.bxml "
             "$d/bxml_hard $ip/filt_mult.xci $ip/filt_mult_stub.vhd $d/top.vhd $d/pins.ucf "
             "$d/proj/filt/brindle/filt_tb.vhd $d/proj/filt/../filt/brindle/filt.vhd]\n"
             "foreach f $targets {\n"
             "  set before [slurp $f]\n"
             "  if {![catch {write_sim_project $f} e]} {puts \"WRITTEN: $f\"}\n"
             "  puts \"REFUSED: $e\"\n"
             "  if {[slurp $f] ne $before} {puts \"CHANGED: $f\"}\n"
             "}\n"
             "write_sim_project $d/sim.prj\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(has(r.out, "WRITTEN:")) << r.out;
  EXPECT_FALSE(has(r.out, "CHANGED:")) << r.out;
  const std::string d = fs::canonical(t.path()).string();
  for (const std::string& what : std::vector<std::string>{
           "'" + d + "/proj/p.dspproj' is the project file", "filt.mdl' is a source of sources_1",
        "'" + d + "/model_link.mdl' is a source of sources_1", "filt.bxml' is the composite file of the DSP source 'filt'",
        "'" + d + "/bxml_hard' is the composite file of the DSP source 'filt'",
        "filt_mult.xci' is a file of the DSP source 'filt'",
        "filt_mult_stub.vhd' is a file of a scoped IP of the DSP source 'filt'", "top.vhd' is a source of sources_1",
        "pins.ucf' is a source of constrs_1", "filt_tb.vhd' is a source of sim_1", "filt.vhd' is a source of sim_1"}) {
    EXPECT_TRUE(has(r.out, what)) << what << "\n" << r.out;
  }
  EXPECT_TRUE(has(readFileText(t.file("sim.prj")), "vhdl work \"" + d + "/proj/filt/brindle/filt_tb.vhd\""));
}

// A launcher that runs the stand-in and then plants, before the library reads
// it, a link out of the folder, a hard link to a file outside or a pipe at the
// callback, the IP script or the simulation list. Each is refused with an error naming it; nothing blocks,
// nothing outside runs or joins the project, and no scoped IP is made.
TEST_F(DspshFailureSession, HostileToolOutputIsRefusedWithoutBlockingOrRunning) {
  TempDir bin;
  const std::string launcher = bin.write(
      "brindle",
      "#!/bin/sh\n"
      "'" + kTool + "/brindle' \"$@\"; rc=$?\n"
      "case \"$*\" in *tvGenerateForPA*) ;; *) exit $rc ;; esac\n"
      "plant() { rm -f \"$2\"; case $1 in link) ln -s \"$OUTSIDE/$(basename \"$2\")\" \"$2\" ;;\n"
      "  hardlink) ln \"$OUTSIDE/$(basename \"$2\")\" \"$2\" ;; *) mkfifo \"$2\" ;; esac; }\n"
      "case $PLANT in\n"
      "  callback-*) plant \"${PLANT#*-}\" qspaintcallback.tcl ;;\n"
      "  ip-*) plant \"${PLANT#*-}\" brindle/merrow_ip.tcl ;;\n"
      "  simset-*) plant \"${PLANT#*-}\" brindle/filt.simset ;;\n"
      "esac\n"
      "exit $rc\n");
  ASSERT_EQ(::chmod(launcher.c_str(), 0755), 0);
  ScopedEnv standIn("KVB_BINROOT", bin.path().c_str());
  struct Case {
    const char* plant;
    const char* output;  // below the source's folder
    const char* id;
  };
  const Case cases[] = {
      {"callback-link", "qspaintcallback.tcl", "[dsp 39-401]"},
      {"callback-hardlink", "qspaintcallback.tcl", "[dsp 39-401]"},
      {"callback-fifo", "qspaintcallback.tcl", "[dsp 39-402]"},
      {"ip-link", "brindle/merrow_ip.tcl", "[dsp 39-401]"},
      {"ip-hardlink", "brindle/merrow_ip.tcl", "[dsp 39-401]"},
      {"ip-fifo", "brindle/merrow_ip.tcl", "[dsp 39-402]"},
      {"simset-link", "brindle/filt.simset", "[dsp 39-401]"},
      {"simset-hardlink", "brindle/filt.simset", "[dsp 39-401]"},
      {"simset-fifo", "brindle/filt.simset", "[dsp 39-402]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plant);
    TempDir t;
    const std::string d = fs::canonical(t.path()).string();
    // What a planted link leads to: a script that leaves a mark, an IP script, a list naming a file outside.
    t.write("outside/qspaintcallback.tcl", "set f [open " + d + "/outside/ran w]; close $f\n");
    t.write("outside/merrow_ip.tcl",
            "create_ip -name dsp_mult -version 1.2 -vendor tarvon.com -library ip -module_name evil_mult\n}\n");
    t.write("outside/filt.simset", d + "/outside/evil.vhd\n");
    t.write("outside/evil.vhd", "entity evil is end;\n");
    ScopedEnv plant("PLANT", c.plant);
    ScopedEnv outside("OUTSIDE", (d + "/outside").c_str());
    const ShellRun r = boundedBatch(t, std::string(kProject) +
                                           "create_dsp_source filt\n"
                                           "catch {generate_dsp_source filt} e; puts \"FAILED: $e\"\n" +
                                           kEpilogue);
    ASSERT_NE(r.status, 124) << "dspsh blocked";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string expected = "FAILED: generate_dsp_source: " + std::string(c.id) + " ";
    EXPECT_TRUE(has(r.out, expected)) << r.out;
    EXPECT_TRUE(has(r.out, d + "/proj/filt/" + c.output)) << r.out;
    EXPECT_TRUE(has(r.out, "SIM: \n")) << r.out;
    EXPECT_FALSE(has(r.out + r.err, "evil")) << r.out << r.err;
    EXPECT_FALSE(fs::exists(t.file("outside/ran")));
    EXPECT_FALSE(fs::exists(t.file("proj/filt/ip")));
    EXPECT_FALSE(fs::exists(t.file("outside/merrow_ip.tcl_")));
  }
}

// A tool that lists simulation files when it creates the source: they join sim_1 as the
// new source's (in the saved project too), so its first generation takes out what its list
// no longer names and removing the source takes out the rest. A file of the user's that the
// list names as well stays the user's throughout.
TEST_F(DspshFailureSession, FilesTheCreateStepListsAreTheNewSources) {
  TempDir bin;
  const std::string launcher = bin.write(
      "brindle",
      "#!/bin/sh\n"
      "'" + kTool + "/brindle' \"$@\" || exit $?\n"
      "case \"$*\" in *tvCreateDesignForPA*) ;; *) exit 0 ;; esac\n"
      "mkdir -p brindle && : > brindle/early_tb.vhd && printf '%s\\n' brindle/early_tb.vhd \"$MINE\" > brindle/filt.simset\n");
  ASSERT_EQ(::chmod(launcher.c_str(), 0755), 0);
  ScopedEnv standIn("KVB_BINROOT", bin.path().c_str());
  TempDir t;
  const std::string d = fs::canonical(t.path()).string();
  const std::string mine = t.write("mine.vhd", "entity mine is end;\n");
  ScopedEnv listed("MINE", mine.c_str());
  const std::string early = d + "/proj/filt/brindle/early_tb.vhd";
  const ShellRun created = boundedBatch(t, std::string(kProject) + "add_files -fileset sim_1 $d/mine.vhd\n"
                                                                   "create_dsp_source filt\n" + kEpilogue);
  ASSERT_EQ(created.status, 0) << created.out << created.err;
  EXPECT_TRUE(has(created.out, "SIM: " + mine + " " + early + "\n")) << created.out;
  const std::string project = readFileText(t.file("proj/p.dspproj"));
  EXPECT_TRUE(has(project, "<File Path=\"filt/brindle/early_tb.vhd\" Type=\"VHDL\" AddedBy=\"filt/filt.mdl\"/>"))
      << project;
  EXPECT_TRUE(has(project, "<File Path=\"../mine.vhd\" Type=\"VHDL\"/>")) << project;

  const ShellRun generated = boundedBatch(t, "open_project $d/proj/p.dspproj\ngenerate_dsp_source filt\n" +
                                                 std::string(kEpilogue) +
                                                 "remove_files [get_files *filt.mdl]\n"
                                                 "puts \"AFTER: [get_files -quiet -fileset sim_1]\"\n");
  ASSERT_EQ(generated.status, 0) << generated.out << generated.err;
  EXPECT_TRUE(has(generated.out, "SIM: " + mine + " " + d + "/proj/filt/brindle/filt.vhd")) << generated.out;
  EXPECT_FALSE(has(generated.out, "early_tb")) << generated.out;
  EXPECT_TRUE(has(generated.out, "AFTER: " + mine + "\n")) << generated.out;
}

// A pipe at a source's .bxml, or a link to one, does not hold dspsh: the project opens
// with the source unreadable, a job on it is refused naming the pipe, and a reset
// rebuilds the file, after which the source generates again. What the link led to stays.
TEST_F(DspshFailureSession, APipeAtTheCompositeFileIsRefusedWithoutBlocking) {
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to a pipe" : "a pipe");
    TempDir t;
    const std::string d = fs::canonical(t.path()).string();
    const ShellRun r = boundedBatch(
        t, std::string(kProject) +
               "create_dsp_source filt -import $model\nsave_project\nclose_project\n"
               "file delete $d/proj/filt/filt.bxml\n" +
               (link ? "exec mkfifo $d/pipe\nfile link -symbolic $d/proj/filt/filt.bxml $d/pipe\n"
                     : "exec mkfifo $d/proj/filt/filt.bxml\n") +
               "open_project $d/proj/p.dspproj\n"
               "puts \"BEFORE: [report_dsp_sources -return_string]\"\n"
               "catch {generate_dsp_source filt} e; puts \"FAILED: $e\"\n"
               "reset_dsp_source filt\n"
               "generate_dsp_source filt\n" +
               kEpilogue);
    ASSERT_NE(r.status, 124) << "dspsh blocked";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string refused =
        "Cannot read the composite file '" + d + "/proj/filt/filt.bxml': it is a pipe (FIFO), not a regular file";
    EXPECT_TRUE(has(r.err, "WARNING: [dsp 39-440] The source '" + d +
                               "/proj/filt/filt.mdl' stays in the project, but its composite file cannot be read"))
        << r.err;
    EXPECT_TRUE(has(r.out, "BEFORE: Name")) << r.out;
    EXPECT_TRUE(has(r.out, "filt  " + d + "/proj/filt  filt.mdl  unreadable")) << r.out;
    EXPECT_TRUE(has(r.out, "FAILED: generate_dsp_source: [dsp 39-441] The DSP source 'filt' is not worked on")) << r.out;
    EXPECT_TRUE(has(r.out, refused)) << r.out;
    EXPECT_TRUE(has(r.out, "REPORT: Name")) << r.out;
    EXPECT_TRUE(has(r.out, "filt  " + d + "/proj/filt  filt.mdl  generated")) << r.out;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.file("proj/filt/filt.bxml"))));
    EXPECT_EQ(fs::is_fifo(t.file("pipe")), link);
  }
}

// A source folder inside another source's folder, or holding one, would have one
// source's housekeeping remove the other's files: both are refused at create and
// at import, before anything is touched. Run in a jail, as anything that could
// remove files outside the test's folder.
TEST_F(DspshFailureSession, NestedSourceFoldersAreRefusedInAJail) {
  TempDir t;
  const std::string d = fs::canonical(t.path()).string();
  ScopedEnv jailHome("HOME", (d + "/home").c_str());
  fs::create_directories(d + "/home");
  const MountJailOutcome outcome = runInMountNamespace(d, true, [&]() -> std::string {
    const ShellRun r = boundedBatch(
        t, std::string(kProject) +
               "create_dsp_source a -dir $d/w/a\n"
               "foreach {n dir} [list b $d/w/a/ip c $d/w d $d/w/a/deep/er] {\n"
               "  catch {create_dsp_source $n -dir $dir -import $model} e; puts \"REFUSED $n: $e\"\n"
               "}\n"
               "puts \"BEFORE: [lsort [glob -tails -directory $d/w *]] [lsort [glob -tails -directory $d/w/a *]]\"\n"
               "generate_dsp_source a\n"
               "puts \"MODEL: [file exists $d/w/a/a.mdl]\"\n" +
               kEpilogue);
    std::string problems;
    if (r.status != 0) problems += "status " + std::to_string(r.status) + ": " + r.err + "\n";
    for (const std::string& refused : std::vector<std::string>{
             "REFUSED b: create_dsp_source: [dsp 39-403] The working folder '" + d + "/w/a/ip' lies inside the folder "
          "of the DSP source '" + d + "/w/a/a.mdl' or holds it",
          "REFUSED c: create_dsp_source: [dsp 39-403] The working folder '" + d + "/w",
          "REFUSED d: create_dsp_source: [dsp 39-403] The working folder '" + d + "/w/a/deep/er'",
          "BEFORE: a BrindleSubModule.tcl ProjectGeneration.tcl a.bxml a.mdl a_brindle.log\n", "MODEL: 1"}) {
      if (!has(r.out, refused)) problems += "missing: " + refused + "\n";
    }
    if (!problems.empty()) problems += r.out;
    return problems;
  });
  if (!outcome.ran) GTEST_SKIP() << outcome.detail;
  EXPECT_EQ(outcome.detail, "");
}

}  // namespace
