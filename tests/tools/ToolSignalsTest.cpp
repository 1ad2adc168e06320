// The tools told to end (INT, TERM, HUP, QUIT) in the middle of their work: each is
// held at its first write to the temporary of an output (so that it provably has more
// to do), signalled there, and must end by that signal with no temporary left and every
// earlier output as it was. dspsh's Ctrl-C stops a running conversion and the shell
// goes on; TERM, HUP or QUIT during a DSP tool run stop the tool's whole process group
// before dspsh ends, and so do INT and TERM in a tclsh with the library's Tcl package.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Processes.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"
#include "tests/tools/DspshSupport.h"
#include "tests/tools/ToolSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
      out.push_back(e.path().string());
  }
  return out;
}

bool endedBy(int status, int sig) { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }

std::string commandsOf(const std::vector<pid_t>& pids) {
  std::string out;
  for (pid_t p : pids) {
    std::string cmd = readFileText("/proc/" + std::to_string(p) + "/cmdline");
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    out += "\n" + std::to_string(p) + ": " + cmd;
  }
  return out;
}

// A folder with a converted wave data file r.wfv (its .wdb, .wcfg and .gtkw in place),
// and big.wfv, large enough that its database is written in many blocks.
class Interrupted : public ::testing::Test {
protected:
  void SetUp() override {
    generate({"--seed", "2", "--samples", "300"}, dir.file("r.wfv"));
    ToolRun first = runTool(dir, "wfv2wdb", {"-q", "--gtkw", dir.file("r.wfv")});
    ASSERT_EQ(first.status, 0) << first.err;
    for (const char* name : {"r.wdb", "r.wcfg", "r.gtkw"}) earlier.push_back(readFileText(dir.file(name)));
    generate({"--seed", "3", "--samples", "400000"}, dir.file("big.wfv"));
  }

  void generate(std::vector<std::string> args, const std::string& out) {
    args.push_back(out);
    ToolRun r = runTool(dir, "wfvgen", args);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // The earlier outputs of r.wfv, byte for byte.
  void expectEarlierOutputs() {
    const char* names[] = {"r.wdb", "r.wcfg", "r.gtkw"};
    for (std::size_t i = 0; i < earlier.size(); ++i)
      EXPECT_TRUE(readFileText(dir.file(names[i])) == earlier[i]) << names[i] << " was replaced";
  }

  // r.wfv with big.wfv's content: converting it writes a database of many blocks.
  void makeInputBig() { fs::copy_file(dir.file("big.wfv"), dir.file("r.wfv"), fs::copy_options::overwrite_existing); }

  std::string script(const std::string& body) { return dir.write("script.tcl", "set d [lindex $argv 0]\n" + body); }

  TempDir dir;
  std::vector<std::string> earlier;
};

TEST_F(Interrupted, EachToolEndsByTheSignalLeavingNoTemporaryAndNoOutputReplaced) {
  makeInputBig();
  dir.write("out.wcfg", "an earlier configuration");
  dir.write("gen.wfv", "an earlier wave data file");
  const std::string convert = script("convert_wave_data -gtkw $d/r.wfv\n");
  const struct {
    const char* tool;
    std::vector<std::string> args;
    const char* temporaryOf;  // the output whose temporary the tool is held at
    std::vector<int> signals;
  } cases[] = {
      {"wfv2wdb", {"-q", "--gtkw", dir.file("r.wfv")}, "r.wdb", {SIGINT, SIGTERM, SIGHUP}},
      {"wcfgstyle", {dir.file("r.wdb"), dir.file("big.wfv"), dir.file("out.wcfg")}, "out.wcfg", {SIGINT, SIGTERM, SIGHUP}},
      {"wfvgen", {"--samples", "1000000000", dir.file("gen.wfv")}, "gen.wfv", {SIGINT, SIGTERM, SIGHUP}},
      {"dspsh", {"-mode", "batch", "-source", convert, "-tclargs", dir.path()}, "r.wdb", {SIGTERM, SIGHUP, SIGQUIT}},
  };
  for (const auto& c : cases) {
    for (const int sig : c.signals) {
      SCOPED_TRACE(std::string(c.tool) + ", " + ::strsignal(sig));
      std::vector<std::string> argv = {c.tool == std::string("dspsh") ? dspshtest::dspsh() : toolPath(c.tool)};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      TracedChild run(argv, dir.file("output.txt"));
      ASSERT_TRUE(run.runUntilWriteTo("/." + std::string(c.temporaryOf) + ".", ".tmp"))
          << describeWaitStatus(run.exitStatus()) << "\n" << readFileText(dir.file("output.txt"));
      EXPECT_FALSE(temporaries(dir.path()).empty());
      const int status = run.signalAndWait(sig);
      EXPECT_TRUE(endedBy(status, sig)) << describeWaitStatus(status) << "\n" << readFileText(dir.file("output.txt"));
      EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
      expectEarlierOutputs();
      EXPECT_EQ(readFileText(dir.file("out.wcfg")), "an earlier configuration");
      EXPECT_EQ(readFileText(dir.file("gen.wfv")), "an earlier wave data file");
    }
  }
}

// Ctrl-C in dspsh stops the command that converts, not the shell: the command fails
// saying so, nothing was replaced or left behind, and the same command then succeeds.
TEST_F(Interrupted, CtrlCStopsAConversionInDspshWhichThenRunsAgain) {
  makeInputBig();
  const std::string session = script(
      "proc bytes {path} {set f [open $path rb]; set t [read $f]; close $f; return $t}\n"
      "proc outputs {} {global d; lmap n {r.wdb r.wcfg r.gtkw} {bytes $d/$n}}\n"
      "set before [outputs]\n"
      "puts \"stopped: [catch {convert_wave_data -gtkw $d/r.wfv} message]: $message\"\n"
      "puts \"unchanged: [expr {[outputs] eq $before}]\"\n"
      "puts \"left: [glob -nocomplain -types hidden -tails -directory $d *.tmp]\"\n"
      "puts \"again: [llength [convert_wave_data -gtkw $d/r.wfv]]\"\n");
  TracedChild run({dspshtest::dspsh(), "-mode", "batch", "-source", session, "-tclargs", dir.path()},
                  dir.file("output.txt"));
  ASSERT_TRUE(run.runUntilWriteTo("/.r.wdb.", ".tmp")) << readFileText(dir.file("output.txt"));
  const int status = run.signalAndWait(SIGINT);
  const std::string out = readFileText(dir.file("output.txt"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describeWaitStatus(status) << "\n" << out;
  EXPECT_NE(out.find("stopped: 1: convert_wave_data: the conversion of '" + dir.file("r.wfv") +
                     "' was stopped (Ctrl-C); no file was replaced and none was left behind."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("unchanged: 1\nleft: \nagain: 3\n"), std::string::npos) << out;
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

// While the DSP tool stand-in sleeps in the middle of a generation, the shell is told to
// end: the tool's process group is gone by the time the shell has ended by the signal, so
// nothing the tool would have written can appear afterwards. The same in dspsh and in a
// plain tclsh that loaded the library's Tcl package (where INT, Ctrl-C, ends the shell).
TEST(ShellEndSignals, StopTheDspToolsProcessGroupFirst) {
  const std::string tool = std::string(DSPPLUGIN_SOURCE_DIR) + "/tests/tool";
  const char* path = ::getenv("PATH");
  ScopedEnv binRoot("KVB_BINROOT", tool.c_str());
  ScopedEnv matlab("PATH", (tool + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str());
  ScopedEnv sleep("BRINDLE_STANDIN_SLEEP", nullptr);
  // (A sanitizer build preloads its run-time into tclsh; the DSP tool must not inherit it.)
  const std::string loadPackage = "unset -nocomplain env(LD_PRELOAD)\nlappend auto_path {" +
                                  std::string(DSPPLUGIN_TCL_LIBRARY_DIR) + "}\npackage require dspplugin\n";
  const struct {
    std::vector<std::string> beforeScript;
    std::vector<std::string> beforeFolder;
    std::string preamble;
    std::vector<int> signals;
    std::vector<std::string> env;
  } shells[] = {
      {{dspshtest::dspsh(), "-mode", "batch", "-source"}, {"-tclargs"}, "", {SIGTERM, SIGHUP, SIGQUIT}, {}},
      {{TCLSH_PATH}, {}, loadPackage, {SIGINT, SIGTERM}, {TCLSH_ENV}},
  };
  for (const auto& sh : shells) {
    for (const int sig : sh.signals) {
      SCOPED_TRACE(sh.beforeScript[0] + " " + ::strsignal(sig));
      TempDir t;
      const std::string script = t.write("flow.tcl", sh.preamble +
                                                         "set d [lindex $argv 0]\n"
                                                         "create_project p $d/proj\n"
                                                         "create_dsp_source filt\n"
                                                         "set ::env(BRINDLE_STANDIN_SLEEP) 60\n"
                                                         "close [open $d/generating w]\n"
                                                         "generate_dsp_source filt\n");
      std::vector<std::string> argv = sh.beforeScript;
      argv.push_back(script);
      argv.insert(argv.end(), sh.beforeFolder.begin(), sh.beforeFolder.end());
      argv.push_back(t.path());
      std::vector<std::string> env;
      for (const std::string& e : sh.env)
        if (!e.empty()) env.push_back(e);
      const pid_t shell = startProgram(argv, t.file("output.txt"), env);
      ASSERT_GT(shell, 0);
      // The stand-in holds the generation: Octave runs in the launch's group.
      pid_t group = 0;
      const bool running = waitUntil([&] {
        if (!fs::exists(t.file("generating"))) return false;
        for (pid_t child : childrenOf(shell)) {
          for (pid_t p : runningProcessesOfGroup(child)) {
            if (readFileText("/proc/" + std::to_string(p) + "/cmdline").find("octave") != std::string::npos) {
              group = child;
              return true;
            }
          }
        }
        return false;
      });
      if (!running) ::kill(shell, SIGKILL);
      ASSERT_TRUE(running) << readFileText(t.file("output.txt"));
      ::kill(shell, sig);
      const int status = waitForExit(shell);
      EXPECT_TRUE(endedBy(status, sig)) << describeWaitStatus(status) << "\n" << readFileText(t.file("output.txt"));
      // The group's SIGKILL was sent before the shell ended; it is delivered at once, though not synchronously.
      EXPECT_TRUE(waitUntil([&] { return runningProcessesOfGroup(group).empty(); }, std::chrono::seconds(5)))
          << "the DSP tool outlived the shell: " << commandsOf(runningProcessesOfGroup(group));
      EXPECT_FALSE(fs::exists(t.file("proj/filt/brindle/filt.vhd")));
      EXPECT_EQ(temporaries(t.path()), std::vector<std::string>{});
    }
  }
}

// A generation that imports many scoped IPs, told to end once every IP file is written
// and the .bxml is being rewritten, but before any of them is in place: dspsh ends by the
// signal, and none of the IP files appears, the .bxml lists none of them, and none of
// the hundreds of temporaries held is left (more than the writer ever has open at once).
TEST(DspshEndSignals, AnImportStoppedBeforeItsFilesAreInPlaceLeavesNoneOfThem) {
  TempDir bin;
  // A launcher that stands in for the DSP tool and only writes the files: the model on
  // create, an IP script of 300 cores on generate, and a callback.
  const std::string launcher = bin.write(
      "brindle",
      "#!/bin/sh\n"
      "code=''\n"
      "while [ $# -gt 0 ]; do case \"$1\" in -r) code=\"$2\"; shift 2;; *) shift;; esac; done\n"
      "case \"$code\" in\n"
      "  *tvCreateDesignForPA*) echo 'model = fir' > filt.mdl ;;\n"
      "  *tvGenerateForPA*) mkdir -p brindle; seq 1 300 | awk '{printf \"create_ip -name dsp_mult -version 1.2 "
      "-vendor tarvon.com -library ip -module_name m%d\\n}\\n\", $1}' > brindle/merrow_ip.tcl ;;\n"
      "esac\n"
      "echo 'puts {done}' > qspaintcallback.tcl\n");
  ASSERT_EQ(::chmod(launcher.c_str(), 0755), 0);
  ScopedEnv binRoot("KVB_BINROOT", bin.path().c_str());
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    TempDir t;
    const std::string create = t.write("create.tcl",
                                       "set d [lindex $argv 0]\ncreate_project p $d/proj\ncreate_dsp_source filt\n"
                                       "save_project\n");
    std::string out;
    ASSERT_EQ(runProgram({dspshtest::dspsh(), "-mode", "batch", "-source", create, "-tclargs", t.path()}, out), 0)
        << out;
    const std::string bxml = readFileText(t.file("proj/filt/filt.bxml"));
    const std::string generate = t.write("generate.tcl",
                                         "set d [lindex $argv 0]\nopen_project $d/proj/p.dspproj\n"
                                         "generate_dsp_source filt\n");
    TracedChild run({dspshtest::dspsh(), "-mode", "batch", "-source", generate, "-tclargs", t.path()},
                    t.file("output.txt"));
    ASSERT_TRUE(run.runUntilWriteTo("/.filt.bxml.", ".tmp")) << readFileText(t.file("output.txt"));
    // Two files for each IP, and the .bxml's own temporary.
    EXPECT_EQ(temporaries(t.path()).size(), 601u);
    const int status = run.signalAndWait(sig);
    EXPECT_TRUE(endedBy(status, sig)) << describeWaitStatus(status) << "\n" << readFileText(t.file("output.txt"));
    EXPECT_EQ(temporaries(t.path()), std::vector<std::string>{});
    std::vector<std::string> ipFiles;
    for (const auto& e : fs::recursive_directory_iterator(t.file("proj/filt/ip"))) {
      if (!e.is_directory()) ipFiles.push_back(e.path().string());
    }
    EXPECT_EQ(ipFiles, std::vector<std::string>{});
    EXPECT_EQ(readFileText(t.file("proj/filt/filt.bxml")), bxml);
  }
}

}  // namespace
