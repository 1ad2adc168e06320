// dspsh's DSP source commands driven by batch scripts through the DSP tool
// stand-in: a source created (or imported), generated with a test bench, its
// simulation project written and run with GHDL or Icarus Verilog in the file's
// order, then reset; every refusal as a Tcl error with exit status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"
#include "tests/tools/DspshSupport.h"

namespace {

namespace fs = std::filesystem;
using dspshtest::batch;
using dspshtest::has;
using dspshtest::kTouch;
using dspshtest::ShellRun;

const std::string kTool = std::string(DSPPLUGIN_SOURCE_DIR) + "/tests/tool";
const std::string kExample = std::string(DSPPLUGIN_SOURCE_DIR) + "/examples/fir_lowpass.mdl";
const char* const kProject = "create_project p $d/proj -part qd7l585tbga1157-3\n";

// The DSP tool stand-in as the launcher, its "matlab" on the PATH, and a home
// folder of the test's own, for every dspsh the test starts.
class DspshDsp : public ::testing::Test {
protected:
  TempDir home;
  ScopedEnv binRoot{"KVB_BINROOT", kTool.c_str()};
  ScopedEnv path{"PATH", (kTool + "/bin:" + std::string(::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin")).c_str()};
  ScopedEnv homeVar{"HOME", home.path().c_str()};
  ScopedEnv fault{"BRINDLE_STANDIN_FAULT", nullptr};
  ScopedEnv sleep{"BRINDLE_STANDIN_SLEEP", nullptr};
};

TEST_F(DspshDsp, CommandHelp) {
  TempDir t;
  const ShellRun r = batch(t, "foreach c {create_dsp_source open_dsp_source generate_dsp_source reset_dsp_source "
                              "report_dsp_sources} { puts [$c -help] }\n");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* usage : {"Usage: create_dsp_source [-dir dir] [-language VHDL|Verilog] [-import model] name",
                            "Usage: open_dsp_source name", "Usage: generate_dsp_source [-testbench] name",
                            "Usage: reset_dsp_source name", "Usage: report_dsp_sources [-return_string]"}) {
    EXPECT_TRUE(has(r.out, usage)) << usage << "\n" << r.out;
  }
}

// Each line alone after a new project: a Tcl error naming what is wrong, exit
// status 1, and no DSP tool run.
TEST_F(DspshDsp, ErrorsNameWhatIsWrong) {
  struct Case {
    std::string script, expected;
  };
  const std::string h = home.path();
  const std::vector<Case> cases = {
      {"create_dsp_source", "wrong # args: should be \"create_dsp_source"},
      {"create_dsp_source f -bogus", "create_dsp_source: unknown option '-bogus'"},
      {"create_dsp_source f -dir", "the option -dir needs a value"},
      {"create_dsp_source a/b", "create_dsp_source: the DSP source name 'a/b' must be a single file name"},
      {"create_dsp_source ..", "must be a single file name"},
      {"create_dsp_source \"a\\nb\"", "must be a single file name"},
      {"create_dsp_source \"a\\0b\"", "must be a single file name"},
      {"create_dsp_source \"a\\x01b\"", "must be a single file name"},
      {"file link -symbolic $d/proj/filt /; create_dsp_source filt", "[dsp 39-201]"},
      {"file link -symbolic $d/proj/filt $env(HOME); create_dsp_source filt", "[dsp 39-202]"},
      {"file mkdir $d/x; touch $d/x/f.mdl; create_dsp_source f -dir $d/x -import $d/x/f.mdl", "[dsp 39-102]"},
      {"touch $d/afile; create_dsp_source f -dir $d/afile", "[dsp 39-39] Could not create the folder"},
      {"create_dsp_source f -language C", "create_dsp_source: the language 'C' is not known"},
      {"create_dsp_source f -dir {}", "create_dsp_source: -dir needs a folder."},
      {"create_dsp_source f -dir /", "create_dsp_source: [dsp 39-201] The working folder '/'"},
      {"create_dsp_source f -dir ~", "create_dsp_source: [dsp 39-202] The working folder '" + h + "'"},
      {"create_dsp_source f -dir ~/", "[dsp 39-202]"},
      {"cd $d/proj; create_dsp_source f -dir .", "create_dsp_source: [dsp 39-203] The working folder '"},
      {"create_dsp_source f -dir $d", "[dsp 39-203]"},
      {"file mkdir $d/mine; touch $d/mine/notes.txt keep; create_dsp_source f -dir $d/mine",
       "create_dsp_source: [dsp 39-205] The folder '"},
      {"file mkdir $d/x; touch $d/x/f.slx; create_dsp_source f -dir $d/x",
       "create_dsp_source: [dsp 39-102] A model named 'f' already exists"},
      {"create_dsp_source f -import $d/none.mdl", "create_dsp_source: the model to import '"},
      {"touch $d/m.txt; create_dsp_source f -import $d/m.txt", "is not a .mdl or .slx file"},
      {"file mkdir $d/m.mdl; create_dsp_source f -import $d/m.mdl", "does not exist or is not a file"},
      {"open_dsp_source nope", "open_dsp_source: the project has no DSP source 'nope' (it has none)."},
      {"generate_dsp_source nope", "generate_dsp_source: the project has no DSP source 'nope'"},
      {"generate_dsp_source -testbench", "wrong # args: should be \"generate_dsp_source"},
      {"reset_dsp_source nope", "reset_dsp_source: the project has no DSP source 'nope'"},
      {"report_dsp_sources x", "wrong # args: should be \"report_dsp_sources"},
      {"close_project; create_dsp_source f", "create_dsp_source: no project is open."},
      {"close_project; report_dsp_sources", "report_dsp_sources: no project is open."},
  };
  for (const Case& c : cases) {
    TempDir t;
    const ShellRun r = batch(t, std::string(kTouch) + kProject + c.script + "\nputs reached\n");
    EXPECT_EQ(r.status, 1) << c.script;
    EXPECT_FALSE(has(r.out, "reached")) << c.script;
    EXPECT_TRUE(has(r.err, c.expected)) << c.script << "\n" << r.err;
    EXPECT_FALSE(has(r.err, "STATUS: Creating DSP Source")) << c.script;
  }
  // The user's folder was refused as it was.
  TempDir t;
  batch(t, std::string(kTouch) + kProject + "file mkdir $d/mine; touch $d/mine/notes.txt keep\n"
                                            "create_dsp_source f -dir $d/mine\n");
  EXPECT_EQ(readFileText(t.file("mine/notes.txt")), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(t.file("mine")), fs::directory_iterator()), 1);
}

// A model added by hand in the project's own folder is a DSP source the job refuses to work in; the
// report still shows it, and generating it is an error that names the folder.
TEST_F(DspshDsp, ASourceInARefusedFolderIsReportedAndNotGenerated) {
  TempDir t;
  const ShellRun r = batch(t, std::string(kTouch) + kProject +
                                  "touch $d/proj/x.mdl {model = fir}\nadd_files $d/proj/x.mdl\n"
                                  "puts [report_dsp_sources -return_string]\ngenerate_dsp_source x\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.out, "x     " + t.path() + "/proj")) << r.out;
  EXPECT_TRUE(has(r.err, "generate_dsp_source: [dsp 39-203] The working folder '" + t.path() + "/proj'")) << r.err;
  EXPECT_FALSE(has(r.err, "STATUS: Generating")) << r.err;
  EXPECT_FALSE(fs::exists(t.file("proj/BrindleSubModule.tcl")));
}

// The report's columns line up at a terminal whatever letters the names hold.
TEST_F(DspshDsp, ReportColumnsLineUpForNamesOutsideAscii) {
  TempDir t;
  const ShellRun r = batch(t, std::string(kTouch) + kProject +
                                  "file mkdir $d/m\n"
                                  "foreach n {\u00e9t\u00e9 ab \u6f22\u5b57x} {touch $d/m/$n.mdl; add_files $d/m/$n.mdl}\n"
                                  "puts -nonewline [report_dsp_sources -return_string]\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Where the Folder column starts on each line, in characters.
  std::vector<std::size_t> starts;
  std::size_t lineStart = 0;
  for (std::size_t end = r.out.find('\n'); end != std::string::npos; end = r.out.find('\n', lineStart = end + 1)) {
    const std::string line = r.out.substr(lineStart, end - lineStart);
    const std::size_t at = line.find(lineStart == 0 ? "Folder" : "/");
    ASSERT_NE(at, std::string::npos) << line;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < at; ++i) chars += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    starts.push_back(chars);
  }
  ASSERT_EQ(starts.size(), 4u) << r.out;
  for (const std::size_t s : starts) EXPECT_EQ(s, starts.front()) << r.out;
}

TEST_F(DspshDsp, AFailingToolIsAnErrorOfTheCommand) {
  TempDir t;
  ShellRun r = batch(t, std::string(kProject) + "create_dsp_source filt\n" +
                            "set ::env(BRINDLE_STANDIN_FAULT) error\ngenerate_dsp_source filt\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "generate_dsp_source: the DSP tool stand-in was told to fail")) << r.err;
  TempDir u;
  r = batch(u, std::string(kProject) + "set ::env(BRINDLE_STANDIN_FAULT) exit\ncreate_dsp_source filt\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "create_dsp_source: [dsp 39-171] MATLAB ended with an error")) << r.err;
}

// The files of a simulation project file ("LANG LIB "PATH"" lines), in order.
std::vector<std::string> simProjectFiles(const std::string& text, const std::string& language) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    EXPECT_EQ(line.rfind(language + " work \"", 0), 0u) << line;
    const std::size_t open = line.find('"');
    out.push_back(line.substr(open + 1, line.size() - open - 2));
  }
  return out;
}

// Analyses, elaborates and runs `files` in order; the output of the run.
int simulate(const TempDir& t, const std::string& language, const std::vector<std::string>& files,
             const std::string& top, std::string& output) {
  const std::string work = t.file("simwork");
  fs::create_directories(work);
  if (language == "vhdl") {
    for (const std::string& f : files) {
      if (runProgram({"ghdl", "-a", "--std=08", "--workdir=" + work, f}, output) != 0) return -1;
    }
    if (runProgram({"ghdl", "-e", "--std=08", "--workdir=" + work, top}, output) != 0) return -1;
    return runProgram({"ghdl", "-r", "--std=08", "--workdir=" + work, top}, output);
  }
  // The compiled file names its sources as given; relative names from their folder keep it readable to vvp.
  std::vector<std::string> args = {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh",
                                   fs::path(files.front()).parent_path().string(),
                                   "iverilog", "-Wall", "-o", work + "/sim.vvp", "-s", top};
  for (const std::string& f : files) args.push_back(fs::path(f).filename().string());
  if (runProgram(args, output) != 0) return -1;
  return runProgram({"vvp", "-n", work + "/sim.vvp"}, output);
}

struct Round {
  const char* language;  // the project's target language
  std::string name;      // the DSP source
  std::string hdlName;   // its entity or module
  std::string options;   // of create_dsp_source
  std::string folder;    // its working folder, relative to the test's folder
  const char* ext;
};

void PrintTo(const Round& r, std::ostream* os) { *os << r.language << " source '" << r.name << "'"; }

class DspshRound : public DspshDsp, public ::testing::WithParamInterface<Round> {};

TEST_P(DspshRound, CreateGenerateSimulateAndReset) {
  const Round& c = GetParam();
  TempDir t;
  const std::string d = fs::canonical(t.path()).string();
  const std::string dir = d + "/" + c.folder;
  const std::string script = std::string("set name ") + "{" + c.name + "}\n" +
                             "create_project p $d/proj -part qd7l585tbga1157-3 -language " + c.language + "\n" +
                             "puts [create_dsp_source $name " + c.options + "]\n" +
                             "puts [report_dsp_sources -return_string]\n"
                             "puts [generate_dsp_source $name -testbench]\n"
                             "puts [report_dsp_sources -return_string]\n"
                             "write_sim_project $d/behav.prj\n"
                             "set_project_property part qd7c325tfbg900-2\n"
                             "puts [report_dsp_sources -return_string]\n"
                             "set_project_property part qd7l585tbga1157-3\n"
                             "open_dsp_source $name\n"
                             "puts [report_dsp_sources -return_string]\n"
                             // The tool saves the model with other coefficients: the output is stale, in the project file too.
                             "set ::env(BRINDLE_STANDIN_EDIT_COEFFICIENTS) {1 2 3}\n"
                             "open_dsp_source $name\n"
                             "close_project\n"
                             "open_project $d/proj/p.dspproj\n"
                             "puts [report_dsp_sources -return_string]\n"
                             "close_project\n";
  ShellRun r = batch(t, "\n" + script, {kExample});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string n = c.name;
  const std::string model = dir + "/" + n + ".mdl";
  EXPECT_TRUE(has(r.out, model + "\n")) << r.out;
  for (const char* status : {"STATUS: Creating working directory for the DSP source '", "STATUS: Creating project for the DSP source...",
                             "STATUS: Creating DSP Source for ", "STATUS: Generating Tarvon Brindle sub module for the DSP source '"}) {
    EXPECT_TRUE(has(r.err, status)) << status << "\n" << r.err;
  }
  const std::vector<std::string> expected = {dir + "/brindle/" + n + "." + c.ext, dir + "/brindle/" + n + "_stub." + c.ext,
                                             dir + "/brindle/" + n + "_tb." + c.ext};
  // The report: not generated, then generated with its scoped IPs and simulation files, then stale for another part.
  EXPECT_TRUE(has(r.out, "not generated  not generated   not generated  no     -\n")) << r.out;
  EXPECT_TRUE(has(r.out, "generated  generated       generated   no     ip/")) << r.out;
  EXPECT_TRUE(has(r.out, "brindle/" + n + "_tb." + c.ext + "\n")) << r.out;
  EXPECT_TRUE(has(r.out, "stale      stale           stale       yes: part changed")) << r.out;
  // Opened without a change it stays generated; changed in the tool, it is stale.
  const std::size_t reopened = r.out.rfind("generated  generated       generated   no     ip/");
  const std::size_t edited = r.out.find("stale      stale           stale       yes: model changed");
  EXPECT_NE(reopened, std::string::npos) << r.out;
  EXPECT_NE(edited, std::string::npos) << r.out;
  EXPECT_LT(r.out.find("yes: part changed"), reopened);
  EXPECT_LT(reopened, edited);

  const std::vector<std::string> files = simProjectFiles(readFileText(t.file("behav.prj")), c.language == std::string("VHDL") ? "vhdl" : "verilog");
  EXPECT_EQ(files, expected);
  std::string output;
  EXPECT_EQ(simulate(t, c.language == std::string("VHDL") ? "vhdl" : "verilog", files, c.hdlName + "_tb", output), 0)
      << output;
  EXPECT_TRUE(has(output, "PASS: " + c.hdlName + "_tb: all ")) << output;

  r = batch(t, std::string("set name {") + c.name + "}\n" +
                   "open_project $d/proj/p.dspproj\n"
                   "reset_dsp_source $name\n"
                   "puts \"sim_1: [get_files -quiet -fileset sim_1]\"\n"
                   "puts [report_dsp_sources -return_string]\n"
                   "save_project\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "sim_1: \n")) << r.out;
  EXPECT_TRUE(has(r.out, "not generated  not generated   not generated  no     -\n")) << r.out;
  EXPECT_TRUE(has(r.err, "STATUS: Deleting generated data for '")) << r.err;
  for (const std::string& f : expected) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_TRUE(!fs::exists(dir + "/ip") || fs::is_empty(dir + "/ip"));
  EXPECT_TRUE(fs::exists(model));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, DspshRound,
    ::testing::Values(Round{"VHDL", "filt", "filt", "", "proj/filt", "vhd"},
                      // An imported model, a folder of the user's choice, and a name a shell, MATLAB or Tcl would read.
                      Round{"Verilog", "lp 'a' {b} $c", "lp_a_b_c", "-dir \"$d/my designs/lp\" -import [lindex $argv 1]",
                            "my designs/lp", "v"}),
    [](const ::testing::TestParamInfo<Round>& info) { return std::string(info.param.language); });

}  // namespace
