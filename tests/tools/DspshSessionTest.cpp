// dspsh over a working session with the DSP tool stand-in: each row a few short
// batch scripts (generate, regenerate with other settings, fail, stop, reset,
// reopen), then what is on disk, what sim_1, the project file and the report say,
// and the exit status. Then the tool's callback acting on the project while the
// job that ran the tool goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/tools/DspshSupport.h"

namespace {

using dspshtest::batch;
using dspshtest::has;
using dspshtest::SessionRow;
using dspshtest::ShellRun;

const std::string kTool = std::string(DSPPLUGIN_SOURCE_DIR) + "/tests/tool";
const std::string kProject = "create_project p $d/proj -part qd7l585tbga1157-3\ncreate_dsp_source filt\n";
const std::string kReopen = "open_project $d/proj/p.dspproj\n";
const std::string kGenerated = "generated  generated       generated   no";
const std::string kNotGenerated = "not generated  not generated   not generated  no";
const std::string kVhdl = "proj/filt/brindle/filt.vhd";
const std::string kStub = "proj/filt/brindle/filt_stub.vhd";
const std::string kBench = "proj/filt/brindle/filt_tb.vhd";

// The stand-in as the DSP tool, its "matlab" on the PATH, a home folder of the test's own.
class DspshSession : public ::testing::TestWithParam<SessionRow> {
protected:
  TempDir home;
  ScopedEnv binRoot{"KVB_BINROOT", kTool.c_str()};
  ScopedEnv path{"PATH", (kTool + "/bin:" + std::string(::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin")).c_str()};
  ScopedEnv homeVar{"HOME", home.path().c_str()};
  ScopedEnv fault{"BRINDLE_STANDIN_FAULT", nullptr};
  ScopedEnv sleep{"BRINDLE_STANDIN_SLEEP", nullptr};
};

TEST_P(DspshSession, DiskProjectAndReportAgree) {
  TempDir t;
  dspshtest::expectSession(t, GetParam());
}

std::vector<SessionRow> rows() {
  std::vector<SessionRow> out;
  {
    SessionRow r;
    r.what = "RegeneratedWithoutTestBench";
    r.scripts = {kProject + "generate_dsp_source filt -testbench\ngenerate_dsp_source filt\n"
                            "write_sim_project $d/behav.prj\nshow\n"};
    r.sim = {kVhdl, kStub};
    r.report = {kGenerated, "brindle/filt_stub.vhd"};
    r.reportLacks = {"filt_tb"};
    r.notOnDisk = {kBench};
    r.projectHas = {"<File Path=\"filt/brindle/filt_stub.vhd\" Type=\"VHDL\" AddedBy=\"filt/filt.mdl\"/>"};
    r.projectLacks = {"filt_tb"};
    r.fileLacks = {{"behav.prj", "filt_tb"}};
    out.push_back(r);
  }
  {
    SessionRow r;
    r.what = "RegeneratedInVerilog";
    r.scripts = {kProject + "generate_dsp_source filt -testbench\nset_project_property target_language Verilog\n"
                            "generate_dsp_source filt\nwrite_sim_project $d/behav.prj\nshow\n"};
    r.sim = {"proj/filt/brindle/filt.v", "proj/filt/brindle/filt_stub.v"};
    r.report = {kGenerated, "brindle/filt_stub.v\n"};
    r.reportLacks = {".vhd"};
    r.notOnDisk = {kVhdl, kStub, kBench};
    r.projectLacks = {".vhd"};
    r.fileLacks = {{"behav.prj", ".vhd"}};
    out.push_back(r);
  }
  // A generated file the user adds by hand is theirs: no later generation or reset takes it out,
  // also after the project was closed and opened again; the source's own files still follow its list.
  const std::string claimed = kProject + "generate_dsp_source filt -testbench\n"
                                         "add_files -fileset sim_1 $d/proj/filt/brindle/filt_tb.vhd\n";
  const std::string toVerilog = kReopen + "set_project_property target_language Verilog\ngenerate_dsp_source filt\n";
  {
    SessionRow r;
    r.what = "UsersFileStaysAcrossAReopen";
    r.scripts = {claimed, toVerilog + "show\n"};
    r.sim = {"proj/filt/brindle/filt.v", "proj/filt/brindle/filt_stub.v", kBench};
    r.projectHas = {"<File Path=\"filt/brindle/filt_tb.vhd\" Type=\"VHDL\"/>",
                    "<File Path=\"filt/brindle/filt.v\" Type=\"VERILOG\" AddedBy=\"filt/filt.mdl\"/>"};
    out.push_back(r);
  }
  {
    SessionRow r;
    r.what = "ResetKeepsOnlyTheUsersFile";
    r.scripts = {claimed, toVerilog, kReopen + "reset_dsp_source filt\nshow\n"};
    r.sim = {kBench};
    r.report = {kNotGenerated + "     -\n"};
    r.projectLacks = {"AddedBy"};
    out.push_back(r);
  }
  {
    SessionRow r;
    r.what = "FailedRegeneration";
    r.scripts = {kProject + "generate_dsp_source filt -testbench\nset ::env(BRINDLE_STANDIN_FAULT) error\n"
                            "catch {generate_dsp_source filt} e\nputs \"E: $e\"\nunset ::env(BRINDLE_STANDIN_FAULT)\n"
                            "show\n"};
    r.sim = {kVhdl, kStub, kBench};
    r.outHas = {"E: generate_dsp_source: the DSP tool stand-in was told to fail"};
    r.report = {kNotGenerated, "brindle/filt_tb.vhd"};
    r.reportLacks = {"ip/", "generated  generated"};
    r.notOnDisk = {"proj/filt/ip/filt_mult"};
    r.fileLacks = {{"proj/filt/filt.bxml", "GENERATED"}, {"proj/filt/filt.bxml", "ip/"}};
    out.push_back(r);
  }
  {
    SessionRow r;
    r.what = "StoppedRegeneration";
    r.scripts = {kProject + "generate_dsp_source filt -testbench\n",
                 kReopen + "set ::env(BRINDLE_STANDIN_SLEEP) 60\ncatch {generate_dsp_source filt} e\n"
                           "puts \"E: $e\"\nunset ::env(BRINDLE_STANDIN_SLEEP)\nshow\n"};
    r.interruptAt = "STATUS: Generating Tarvon Brindle sub module for the DSP source 'filt'...";
    r.sim = {kVhdl, kStub, kBench};
    r.outHas = {"E: generate_dsp_source: the generation of the DSP source 'filt' was stopped (Ctrl-C)"};
    r.report = {kNotGenerated};
    r.reportLacks = {"ip/", "generated  generated"};
    r.fileLacks = {{"proj/filt/filt.bxml", "GENERATED"}};
    out.push_back(r);
  }
  // A script that ends without save_project: what it did is in the project file, and the next
  // open finds no file missing.
  {
    SessionRow r;
    r.what = "NoSaveAtTheEnd";
    r.scripts = {kProject + "generate_dsp_source filt -testbench\nreset_dsp_source filt\n", kReopen + "show\n"};
    r.sim = {};
    r.report = {kNotGenerated + "     -\n"};
    r.notOnDisk = {kVhdl};
    r.projectLacks = {"brindle"};
    r.errLacks = {"39-282", "not saved"};
    out.push_back(r);
  }
  // A command that fails after it changed the project: the change is saved all the same. Here the
  // failed generation takes the test bench the user deleted out of sim_1.
  {
    SessionRow r;
    r.what = "FailedCommandsChangeSaved";
    r.scripts = {kProject + "generate_dsp_source filt -testbench\n",
                 kReopen + "file delete $d/" + kBench + "\nset ::env(BRINDLE_STANDIN_FAULT) error\n"
                           "generate_dsp_source filt\n"};
    r.status = 1;
    r.projectHas = {"filt/brindle/filt_stub.vhd"};
    r.projectLacks = {"filt_tb"};
    out.push_back(r);
  }
  {
    SessionRow r;
    r.what = "ProjectWithoutPart";
    r.scripts = {"create_project p $d/proj\ncreate_dsp_source filt\ngenerate_dsp_source filt\n"
                 "puts \"PART: [get_project_property part]\"\nputs [create_project -help]\nshow\n"};
    r.sim = {kVhdl, kStub};
    r.report = {kGenerated};
    r.outHas = {"PART: qd7l585tbga1157-3", "qd7l585tbga1157-3 unless given"};
    r.projectHas = {"Part=\"qd7l585tbga1157-3\""};
    out.push_back(r);
  }
  // A .bxml that cannot be read breaks its own source only: the project opens with a warning naming
  // it and the line, the report shows it as unreadable, a generation is refused, and a reset mends it.
  const std::string broken = "create_project p $d/proj -part qd7l585tbga1157-3\ncreate_dsp_source filt\n"
                             "create_dsp_source lp\ngenerate_dsp_source filt\ngenerate_dsp_source lp\nclose_project\n"
                             "set f [open $d/proj/lp/lp.bxml w]; puts $f \"<Root>\\n<CompositeFile\"; close $f\n";
  {
    SessionRow r;
    r.what = "BrokenBxmlIsResetAndGeneratedAgain";
    r.scripts = {broken, kReopen + "show\ncatch {generate_dsp_source lp} e\nputs \"E: $e\"\nreset_dsp_source lp\n"
                                   "generate_dsp_source lp\nshow\n"};
    r.errHas = {"WARNING: [dsp 39-440] The source '", "/proj/lp/lp.mdl' stays in the project",
                "/proj/lp/lp.bxml'", "(line 3)"};
    r.outHas = {"unreadable  unreadable      unreadable  -", "lp: Cannot read the composite file",
                "reset_dsp_source lp rebuilds it.", "E: generate_dsp_source: [dsp 39-441]"};
    r.sim = {kVhdl, kStub, "proj/lp/brindle/lp.vhd", "proj/lp/brindle/lp_stub.vhd"};
    r.report = {"filt  " , "lp    "};
    r.reportLacks = {"unreadable"};
    out.push_back(r);
  }
  {
    SessionRow r;
    r.what = "BrokenBxmlSourceRemoved";
    r.scripts = {broken, kReopen + "remove_files [get_files *lp.mdl]\nshow\n"};
    r.sim = {kVhdl, kStub};
    r.report = {kGenerated};
    r.reportLacks = {"lp "};
    r.projectLacks = {"lp/"};
    out.push_back(r);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, DspshSession, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<SessionRow>& info) { return info.param.what; });

// The tool's callback is sourced while the job that ran the tool goes on with the
// project and its source. A callback that closes the project or removes the source
// is refused with an error that says why, the job fails with it, and the project
// and the source stay as they were (the sanitizer build runs this too: both freed
// what the job went on to use).
TEST_F(DspshSession, CallbackCannotCloseTheProjectOrRemoveTheSource) {
  struct Case {
    const char* what;
    std::string script;  // the command run as the job sources the tool's callback
    std::string job;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"close in create", "close_project", "create_dsp_source lp",
       "create_dsp_source: close_project: a DSP source job of the project 'p' is running"},
      {"close in generate", "close_project -discard", "generate_dsp_source filt",
       "generate_dsp_source: close_project: a DSP source job of the project 'p' is running"},
      {"remove in generate", "remove_files [get_files *filt.mdl]", "generate_dsp_source filt",
       "is the source of a job that is running"},
      {"second job on the source", "reset_dsp_source filt", "generate_dsp_source filt", "[dsp 39-443]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    const ShellRun r = batch(t, kProject + "generate_dsp_source filt\n"
                                           "rename source ::realSource\n"
                                           "proc source {args} {\n"
                                           "  if {![info exists ::acted]} {set ::acted 1; " + c.script + "}\n"
                                           "  uplevel 1 [list ::realSource {*}$args]\n"
                                           "}\n"
                                           "catch {" + c.job + "} e\n"
                                           "rename source {}; rename ::realSource source\n"
                                           "puts \"E: $e\"\n"
                                           "puts \"OPEN: [current_project] [llength [get_files *filt.mdl]]\"\n"
                                           "puts [report_dsp_sources -return_string]\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "E: " + c.job.substr(0, c.job.find(' ')) + ": ")) << r.out;
    EXPECT_TRUE(has(r.out, c.refusal)) << r.out;
    EXPECT_TRUE(has(r.out, "OPEN: p 1")) << r.out;
    EXPECT_TRUE(has(r.out, "filt  ")) << r.out;
  }
}

}  // namespace
