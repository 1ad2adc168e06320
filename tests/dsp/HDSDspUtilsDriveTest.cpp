// The command lines and scripts that drive the DSP tool, exactly as the tool
// expects them for ordinary names, and the launch and callback handling around
// them. A small shell script stands in for the launcher here and records what
// it was given; the stand-in that really runs MATLAB code is in
// HDSDspToolStandInTest.
#include "dsp/HDSDspUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "platform/ar/HARPartMgr.h"
#include "platform/ar/HDARPart.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/HEX.h"
#include "platform/st/HSTStringUtils.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/tcl/task_manager.h"
#include "platform/ut/HUTEnv.h"
#include "platform/ut/HUTFile.h"
#include "platform/xml/HXMLText.h"
#include "tests/dsp/HDSDspUtilsTestPeer.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TclScripts.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

using hdi::tcltasks::task_manager;

const char* const kDefaults =
    "struct('Family', 'Lumera7', 'Device', 'qd7l585t', 'Speed', '-3', 'Package', 'bga1157', 'SynthesisTool', 'KVS', "
    "'SynthesisLanguage', 'VHDL', 'SynthesisStrategy', 'Calder Synthesis Defaults', 'ImplementationStrategy', "
    "'Calder Implementation Defaults', 'TargetDirectory', '";

// Puts batch mode back as it was.
class BatchMode {
public:
  explicit BatchMode(bool on) : old_(HTCTclUtils::isBatchMode()) { HTCTclUtils::setBatchMode(on); }
  ~BatchMode() { HTCTclUtils::setBatchMode(old_); }

private:
  bool old_;
};

TEST(HDSDspUtilsDrive, SettingsStructure) {
  struct Case {
    const char* language;
    bool batch;
    bool testbench;
    const char* tail;  // after the target folder
  };
  const Case cases[] = {
      {"VHDL", false, false, "', 'BrindleSubModule', '1')"},
      {"verilog", false, true, "', 'testbench', '1', 'BrindleSubModule', '1')"},
      {"Vhdl", true, false, "', 'batchMode', '1', 'BrindleSubModule', '1')"},
      {"vhdl", true, true, "', 'batchMode', '1', 'testbench', '1', 'BrindleSubModule', '1')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    BatchMode batch(c.batch);
    const std::string language = HSTStringUtils::to_upper(c.language);
    EXPECT_EQ(HDSDspUtils::getDSPSubModuleSettingStruct("Lumera7", "qd7l585t", "-3", "bga1157", "KVS", c.language,
                                                        "Calder Synthesis Defaults", "Calder Implementation Defaults",
                                                        "/w/My Designs/filt", c.testbench),
              "struct('Family', 'Lumera7', 'Device', 'qd7l585t', 'Speed', '-3', 'Package', 'bga1157', "
              "'SynthesisTool', 'KVS', 'SynthesisLanguage', '" +
                  language +
                  "', 'SynthesisStrategy', 'Calder Synthesis Defaults', 'ImplementationStrategy', "
                  "'Calder Implementation Defaults', 'TargetDirectory', '/w/My Designs/filt" +
                  c.tail);
  }
  // Without a DSP source the project's defaults.
  EXPECT_EQ(HDSDspUtils::getDSPSubModuleSettingStruct(nullptr, "/w/filt", false),
            std::string(kDefaults) + "/w/filt', 'BrindleSubModule', '1')");
}

TEST(HDSDspUtilsDrive, PartInfoAndProjectSettings) {
  const HDARPart noFamily("7x100csg324-1", nullptr, "7x100", "csg324", "-1", "e", "");
  struct Case {
    const HDARPart* part;
    const char* expected;  // family device package speed
  };
  const Case cases[] = {
      {HARPartMgr::getGlobal()->getPart("qd7l585tbga1157-3"), "lumera7 qd7l585t bga1157 -3"},
      // The newer generation carries its further grades in the speed.
      {HARPartMgr::getGlobal()->getPart("qdlu3pffvc1517-2-e-l"), "lumeraus qdlu3p ffvc1517 -2-e-l"},
      {HARPartMgr::getGlobal()->getPart("qdlu9pflga2104-1-i"), "lumeraus qdlu9p flga2104 -1-i"},
      // Without a family the family stays and no grade is added; a device gets its prefix.
      {&noFamily, "F qd7x100 csg324 -1"},
      {nullptr, "F D P S"},
  };
  for (const Case& c : cases) {
    std::string family = "F", device = "D", package = "P", speed = "S";
    HDSDspUtils::getPartInfo(c.part, family, device, package, speed);
    EXPECT_EQ(family + " " + device + " " + package + " " + speed, c.expected);
  }

  std::vector<std::string> s(8);
  HDSDspUtils::getPAProjectSettings(nullptr, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
  EXPECT_EQ(s, (std::vector<std::string>{"Lumera7", "qd7l585t", "-3", "bga1157", "KVS", "VHDL",
                                         "Calder Synthesis Defaults", "Calder Implementation Defaults"}));
  // A source of a project on the older flow, in Verilog, on a newer part.
  TempDir dir;
  HDDASrcDB db;
  db.setCurrentPart(HARPartMgr::getGlobal()->getPart("qdlu9pflga2104-2-e"));
  db.setUsesCurrentSynthesisFlow(false);
  db.setTargetLangVerilog(true);
  HADAFileSet* set = db.getFileMgr()->createFileSet("sources_1", 0, true);
  HDDASrcFile* src = set->addSrcFile(dir.file("filt.mdl"), HDDATypeMgr::getGlobal()->getSFTForId(HDDATypes::SFT_DSP));
  auto* file = dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile());
  ASSERT_NE(file, nullptr);
  HDSDspUtils::getPAProjectSettings(file, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
  EXPECT_EQ(s, (std::vector<std::string>{"lumeraus", "qdlu9p", "-2-e", "flga2104", "ZMR", "VERILOG", "ZMR Defaults*",
                                         "OPH Defaults*"}));
}

TEST(HDSDspUtilsDrive, CommandLineAroundTheEntryCall) {
  TempDir tool;
  tool.write("startupparams", "  -nodisplay \n\n-r addpath('/opt/lib');\n-nosplash\n");
  const std::string entry = " tvGenerateForPA('filt.mdl', S";
  struct Case {
    const char* binRoot;
    const char* toolRoot;  // TARVON_BRINDLE; null: unset
    const char* debug;
    std::string expected;
  };
  const Case cases[] = {
      // With no start-up parameters the launcher is followed by three blanks.
      {"/suite/bin", nullptr, nullptr, "/suite/bin/brindle   -r \" cd '/w/filt'; tvGenerateForPA('filt.mdl', S)\""},
      {"/suite/bin", nullptr, "1", "/suite/bin/brindle -dbg   -r \" cd '/w/filt'; tvGenerateForPA('filt.mdl', S)\""},
      {"/suite/bin", tool.path().c_str(), nullptr,
       "/suite/bin/brindle -nodisplay -nosplash  -r \" addpath('/opt/lib'); cd '/w/filt'; "
       "tvGenerateForPA('filt.mdl', S)\""},
      // A launcher folder the shell would split is one quoted word.
      {"/opt/my suite's bin", nullptr, nullptr,
       "'/opt/my suite'\\''s bin/brindle'   -r \" cd '/w/filt'; tvGenerateForPA('filt.mdl', S)\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv binRoot("KVB_BINROOT", c.binRoot);
    ScopedEnv toolRoot("TARVON_BRINDLE", c.toolRoot);
    ScopedEnv debug(HUTEnv::DEBUG_VAR, c.debug);
    EXPECT_EQ(HDSDspUtilsTestPeer::cmdLine("/w/filt", entry), c.expected);
  }
  // What the shell would read in the code is escaped inside its double quotes;
  // a folder with a line break goes through MATLAB's function form.
  ScopedEnv binRoot("KVB_BINROOT", "/suite/bin");
  EXPECT_EQ(HDSDspUtilsTestPeer::cmdLine("/w/it's $x", " f('a\"b`c\\d'"),
            "/suite/bin/brindle   -r \" cd '/w/it''s \\$x'; f('a\\\"b\\`c\\\\d')\"");
  EXPECT_EQ(HDSDspUtilsTestPeer::cmdLine("/w/a\nb", " f("),
            "/suite/bin/brindle   -r \" cd(['/w/a' char(10) 'b']); f()\"");
}

// A launcher that records its arguments (NUL-separated) and its folder in the
// folder it runs in, leaves FAKE_CALLBACK as the callback script and exits with FAKE_EXIT.
class FakeLauncher : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string launcher = bin.write("brindle",
                                           "#!/bin/sh\n"
                                           ": > launcher.args\n"
                                           "for a in \"$@\"; do printf '%s\\0' \"$a\" >> launcher.args; done\n"
                                           "pwd -P > launcher.cwd\n"
                                           "[ -z \"$FAKE_CALLBACK\" ] || printf '%s' \"$FAKE_CALLBACK\" > qspaintcallback.tcl\n"
                                           "exit ${FAKE_EXIT:-0}\n");
    ASSERT_EQ(::chmod(launcher.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(work.file("filt").c_str(), 0755), 0);
    dir = canonical(work.file("filt"));
  }

  // The arguments the launcher was started with in the working folder.
  std::vector<std::string> args() const { return nulSeparated(readFileText(dir + "/launcher.args")); }

  TempDir bin;
  TempDir work;
  std::string dir;
  ScopedEnv binRoot{"KVB_BINROOT", bin.path().c_str()};
  ScopedEnv toolRoot{"TARVON_BRINDLE", nullptr};
  ScopedEnv debug{HUTEnv::DEBUG_VAR, nullptr};
  ScopedEnv merrow{HUTEnv::MERROW_VAR, nullptr};
  ScopedEnv callback{"FAKE_CALLBACK", nullptr};
  ScopedEnv exitCode{"FAKE_EXIT", nullptr};
  BatchMode batch{false};
  MsgLogScope log;
  HDGUIStatus status;
};

TEST_F(FakeLauncher, EachDriverCallsItsEntryPointWithTheSettings) {
  std::string model;
  ASSERT_TRUE(HDSDspUtils::crBrindleScript_NewProject("filt", work.file("filt"), "verilog",
                                                      HARPartMgr::getGlobal()->getPart("qd7c325tfbg900-2"), "ovem",
                                                      model, status, ""));
  EXPECT_EQ(readFileText(dir + "/launcher.cwd"), dir + "\n");
  EXPECT_EQ(args(), (std::vector<std::string>{
                        "-r", " cd '" + dir +
                                  "'; tvCreateDesignForPA('filt', 0, struct('Family', 'corvex7', 'Device', 'qd7c325t', "
                                  "'Speed', '-2', 'Package', 'fbg900', 'SynthesisTool', 'Merrow', 'SynthesisLanguage', "
                                  "'VERILOG', 'SynthesisStrategy', 'Merrow Synthesis Defaults', "
                                  "'ImplementationStrategy', 'Merrow Implementation Defaults', 'TargetDirectory', '" +
                                  dir + "', 'BrindleSubModule', '1'))"}));
  // The tool made no model here: the model is then the .slx.
  EXPECT_EQ(model, dir + "/filt.slx");

  // The older suite, an imported model, batch mode.
  {
    ScopedEnv older(HUTEnv::MERROW_VAR, "0");
    BatchMode on(true);
    const std::string given = work.write("given.mdl", "model");
    ASSERT_TRUE(HDSDspUtils::crBrindleScript_NewProject("filt", dir, "vhdl", nullptr, "ovem", model, status, given));
    EXPECT_EQ(args().at(1), " cd '" + dir +
                                "'; tvCreateDesignForPA('filt', 1, struct('Family', 'Lumera7', 'Device', 'qd7l585t', "
                                "'Speed', '-3', 'Package', 'bga1157', 'SynthesisTool', 'ZMR', 'SynthesisLanguage', "
                                "'VHDL', 'SynthesisStrategy', 'ZMR Defaults*', 'ImplementationStrategy', "
                                "'OPH Defaults*', 'TargetDirectory', '" +
                                dir + "', 'batchMode', '1', 'BrindleSubModule', '1'))");
    EXPECT_EQ(model, dir + "/filt.mdl");
    EXPECT_EQ(readFileText(model), "model");
    // The model to import is the one already in place: nothing to copy, nothing lost.
    ASSERT_TRUE(HDSDspUtils::crBrindleScript_NewProject("filt", dir, "vhdl", nullptr, "ovem", model, status,
                                                        dir + "/../filt/filt.mdl"));
    EXPECT_EQ(readFileText(model), "model");
  }

  // Only the .slx model: editing opens it; generating passes the test-bench switch.
  ASSERT_EQ(::unlink((dir + "/filt.mdl").c_str()), 0);
  work.write("filt/filt.slx", "model");
  ASSERT_TRUE(HDSDspUtils::crBrindleScript_EditDSPSource(nullptr, "filt", dir, status));
  EXPECT_EQ(args().at(1), " cd '" + dir + "'; tvOpenDesignForPA('filt.slx', " + kDefaults + dir +
                              "', 'BrindleSubModule', '1'))");
  ASSERT_TRUE(HDSDspUtils::generateBrindle(nullptr, "filt", dir, status, true));
  EXPECT_EQ(args().at(1), " cd '" + dir + "'; tvGenerateForPA('filt.slx', " + kDefaults + dir +
                              "', 'testbench', '1', 'BrindleSubModule', '1'))");
  work.write("filt/filt.mdl", "model");
  ASSERT_TRUE(HDSDspUtils::generateBrindle(nullptr, "filt", dir, status, false));
  EXPECT_EQ(args().at(1), " cd '" + dir + "'; tvGenerateForPA('filt.mdl', " + kDefaults + dir +
                              "', 'BrindleSubModule', '1'))");
}

TEST_F(FakeLauncher, AfterARunTheCallbackIsReportedThenSourcedThenRemoved) {
  ScopedEnv callback("FAKE_CALLBACK", "puts {generated}\nset ::fromCallback [info script]\n");
  work.write("filt/filt.mdl", "model");
  tclEval("set ::fromCallback none");
  ASSERT_TRUE(HDSDspUtils::generateBrindle(nullptr, "filt", dir, status, false));
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-79@%s", "@39-168@%s"}));
  EXPECT_EQ(log.messages()[1].getArgs()[0], "generated\n");
  EXPECT_EQ(tclEval("set ::fromCallback"), dir + "/qspaintcallback.tcl");
  EXPECT_FALSE(present(dir + "/qspaintcallback.tcl"));

  // A failed child leaves no callback to take in, and a stale one was removed before it ran.
  ScopedEnv fails("FAKE_EXIT", "3");
  ScopedEnv none("FAKE_CALLBACK", nullptr);
  work.write("filt/qspaintcallback.tcl", "set ::fromCallback stale\n");
  EXPECT_THROW(HDSDspUtils::generateBrindle(nullptr, "filt", dir, status, false), HEXAll);
  EXPECT_EQ(tclEval("set ::fromCallback"), dir + "/qspaintcallback.tcl");
  EXPECT_FALSE(present(dir + "/qspaintcallback.tcl"));
}

TEST_F(FakeLauncher, NamesAndFoldersTheDriversRefuseBeforeAnythingRuns) {
  std::string model;
  for (const std::string& name : {std::string(""), std::string(".."), std::string("a/b"), std::string("a\\b")}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(HDSDspUtils::crBrindleScript_NewProject(name, dir, "vhdl", nullptr, "", model, status, ""), HEXAll);
    EXPECT_THROW(HDSDspUtils::generateBrindle(nullptr, name, dir, status, false), HEXAll);
    EXPECT_THROW(HDSDspUtils::crBrindleScript_EditDSPSource(nullptr, name, dir, status), HEXAll);
  }
  for (const std::string& folder : {std::string("/"), std::string(""), std::string(::getenv("HOME") ? ::getenv("HOME") : "/root")}) {
    SCOPED_TRACE(folder);
    EXPECT_THROW(HDSDspUtils::generateBrindle(nullptr, "filt", folder, status, false), HEXAll);
  }
  EXPECT_FALSE(present(dir + "/launcher.args"));
}

TEST_F(FakeLauncher, LaunchSetsTheStatusRemovesAStaleCallbackAndReportsTheEnd) {
  const ComMsgMgrInstance start =
      ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_INFO, "@39-79@%s", "filt");
  const ComMsgMgrInstance stopped = ComMsgMgrInstance::createInstance::eval(
      2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_WARNING, "@39-109@%s%s", "filt", "state");
  work.write("filt/qspaintcallback.tcl", "puts {stale}\n");
  status.setFlag(7);
  // The child sees no callback from an earlier run.
  EXPECT_TRUE(HDSDspUtils::launchBrindle(dir, "test ! -e qspaintcallback.tcl", "filt", "Running", start, stopped,
                                         status, false));
  EXPECT_EQ(status.getText(), "Running");
  EXPECT_EQ(status.getFlag(), 0);
  EXPECT_EQ(log.ids(), std::vector<std::string>{"@39-79@%s"});

  // A stop asked for before the child starts: nothing runs.
  ComMsgMgr::clearLog();
  status.requestStop();
  EXPECT_FALSE(HDSDspUtils::launchBrindle(dir, "touch ran", "filt", "Running", start, stopped, status, false));
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-79@%s", "@39-109@%s%s"}));
  EXPECT_FALSE(present(dir + "/ran"));

  // A launch that cannot happen names the reason and fails as the tool's launch.
  ComMsgMgr::clearLog();
  status.setState(0);
  try {
    HDSDspUtils::launchBrindle(dir + "/gone", "true", "filt", "Running", start, stopped, status, true);
    ADD_FAILURE() << "expected an error";
  } catch (const HEXAll& e) {
    EXPECT_EQ(e.getText(), "Tarvon Brindle could not be launched.");
  }
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-79@%s", "@39-266@%s"}));
}

// The callback script's lines as the tool writes them, and what comes of them:
// the printed text as one message, an error as a message and a Tcl error.
TEST_F(FakeLauncher, CallbackLinesBecomeMessagesAndErrors) {
  struct Case {
    const char* what;
    std::string content;
    std::string info;   // "@39-168@%s" from puts lines; empty: none
    std::string error;  // the Tcl error (also sent); empty: none
  };
  const Case cases[] = {
      {"one word", "puts {ready}\n", "ready\n", ""},
      {"no final line feed", "puts {ready}", "ready\n", ""},
      {"a brace before the last stays with it", "puts {a}b}\n", "a}b}\n", ""},
      {"empty text", "puts {}\n", "\n", ""},
      {"only at the very start", "  puts {x}\nxputs {y}\n", "", ""},
      {"a carriage return stays", "puts {x}\r\n", "x}\r\n", ""},
      {"several lines", "puts {one}\nset x 1\nputs {two}\n", "one\ntwo\n", ""},
      {"an error word", "error {broken}\n", "", "broken"},
      {"lines after an error belong to it", "puts {a}\nerror {bad}\nmore\nputs {b}\n", "a\nb\n",
       "bad}\nmore\nputs {b}\n"},
      {"an error that would run code", "error {x} ; set ::pwned 1 ; {\n", "", "x} ; set ::pwned 1 ; {\n"},
      {"an error text in brackets", "error {[set ::pwned 1]}\n", "", "[set ::pwned 1]"},
      {"nothing", "", "", ""},
  };
  tclEval("unset -nocomplain ::pwned");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComMsgMgr::clearLog();
    const std::string path = work.write("filt/qspaintcallback.tcl", c.content);
    std::string thrown;
    try {
      HDSDspUtils::printBrindleRunTimeErrMsg(path);
    } catch (const HEXAll& e) {
      thrown = e.getText();
    }
    std::vector<std::string> sent;
    for (const auto& m : log.messages()) {
      EXPECT_EQ(m.getId(), "@39-168@%s");
      EXPECT_EQ(m.getSeverity(), ComMsgMgr::MSG_ERROR);
      sent.push_back(m.getArgs()[0]);
    }
    std::vector<std::string> expected;
    if (!c.info.empty()) expected.push_back(c.info);
    if (!c.error.empty()) expected.push_back(c.error);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(thrown, c.error);
    // An error leaves the script for the user; otherwise it is gone.
    EXPECT_EQ(present(path), !c.error.empty());
    EXPECT_EQ(tclEval("info exists ::pwned"), "0");
  }
  HDSDspUtils::printBrindleRunTimeErrMsg(dir + "/missing.tcl");
}

// The tool saying it failed without saying why is still a failure, with a text
// that names the script, never an empty error.
TEST_F(FakeLauncher, AnErrorLineWithoutATextIsAnErrorNamingTheScript) {
  for (const char* content : {"error {\n", "error {}\n", "puts {x}\nerror {  }\n", "error {\n\n"}) {
    SCOPED_TRACE(content);
    ComMsgMgr::clearLog();
    const std::string path = work.write("filt/qspaintcallback.tcl", content);
    try {
      HDSDspUtils::printBrindleRunTimeErrMsg(path);
      ADD_FAILURE() << "expected an error";
    } catch (const HEXAll& e) {
      ASSERT_TRUE(e.getMessage().has_value());
      EXPECT_EQ(e.getMessage()->getId(), "@39-405@%s");
      EXPECT_EQ(e.getMessage()->getArgs(), std::vector<std::string>{path});
    }
    EXPECT_EQ(log.ids().back(), "@39-405@%s");
    EXPECT_TRUE(present(path));
  }
}

// A launcher that cannot run is named, with KVB_BINROOT, before any driver writes
// or removes anything; the MATLAB text is left for a MATLAB that failed.
TEST_F(FakeLauncher, ALauncherThatCannotRunIsNamedBeforeAnythingIsTouched) {
  const std::string launcher = bin.file("brindle");
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* binRoot;
    std::string path;
    std::string why;
  };
  const Case cases[] = {
      {"KVB_BINROOT unset", [] {}, nullptr, "/brindle", "No such file or directory (KVB_BINROOT is not set)"},
      {"no launcher there", [] {}, "/nonexistent/bin", "/nonexistent/bin/brindle", "No such file or directory"},
      {"not executable", [&] { ::chmod(launcher.c_str(), 0644); }, bin.path().c_str(), launcher,
       "it is not executable"},
      {"a folder", [&] { ::unlink(launcher.c_str()); ::mkdir(launcher.c_str(), 0755); }, bin.path().c_str(),
       launcher, "it is a folder"},
  };
  work.write("filt/filt.mdl", "model");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    ScopedEnv binRoot("KVB_BINROOT", c.binRoot);
    const std::vector<std::function<void()>> drivers = {
        [&] {
          std::string model;
          HDSDspUtils::crBrindleScript_NewProject("fresh", dir, "vhdl", nullptr, "", model, status, "");
        },
        [&] { HDSDspUtils::crBrindleScript_EditDSPSource(nullptr, "filt", dir, status); },
        [&] { HDSDspUtils::generateBrindle(nullptr, "filt", dir, status, false); },
    };
    for (const auto& driver : drivers) {
      try {
        driver();
        ADD_FAILURE() << "expected an error";
      } catch (const HEXAll& e) {
        ASSERT_TRUE(e.getMessage().has_value());
        EXPECT_EQ(e.getMessage()->getId(), "@39-400@%s%s");
        EXPECT_EQ(e.getMessage()->getArgs(), (std::vector<std::string>{c.path, c.why}));
      }
    }
    // Nothing was written: no script, no composite file, no run.
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(dir)) entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"filt.mdl"});
  }
}

TEST_F(FakeLauncher, TheCallbackIsSourcedOnceAndRemoved) {
  const std::string path = work.write("filt/qspaintcallback.tcl", "set ::callbackRan [info script]\n");
  tclEval("set ::callbackRan {}");
  HDSDspUtils::runCallbackTcl(path);
  EXPECT_EQ(tclEval("set ::callbackRan"), path);
  EXPECT_FALSE(present(path));
  HDSDspUtils::runCallbackTcl(path);  // gone: nothing to do

  // A script that fails stays where it is.
  work.write("filt/qspaintcallback.tcl", "error {it failed}\n");
  try {
    HDSDspUtils::runCallbackTcl(path);
    ADD_FAILURE() << "expected the script's error";
  } catch (const HEXAll& e) {
    EXPECT_EQ(e.getText(), "it failed");
  }
  EXPECT_TRUE(present(path));
}

// Tcl names files in the system's encoding: the script of a folder whose name
// it cannot carry is refused, and never is a file of another name run instead.
TEST_F(FakeLauncher, ACallbackInAFolderTclCannotNameIsNotRunElsewhere) {
  const std::string utf8 = "caf\xc3\xa9";
  const std::string latin1 = "caf\xe9";
  for (const std::string& folder : {utf8, latin1}) {
    const std::string decoy = folder == utf8 ? latin1 : utf8;
    SCOPED_TRACE(HXMLText::shown(folder));
    const std::string path = work.write(folder + "/qspaintcallback.tcl", "set ::ran right\n");
    work.write(decoy + "/qspaintcallback.tcl", "set ::ran decoy\n");
    tclEval("set ::ran none");
    std::string text;
    if (HTCTclUtils::toFileNameText(path, text)) {
      HDSDspUtils::runCallbackTcl(path);
      EXPECT_EQ(tclEval("set ::ran"), "right");
      EXPECT_FALSE(present(path));
    } else {
      try {
        HDSDspUtils::runCallbackTcl(path);
        ADD_FAILURE() << "expected a refusal";
      } catch (const HEXAll& e) {
        ASSERT_TRUE(e.getMessage().has_value());
        EXPECT_EQ(e.getMessage()->getId(), "@39-265@%s");
      }
      EXPECT_EQ(tclEval("set ::ran"), "none");
      EXPECT_TRUE(present(path));
    }
  }
  // Valid UTF-8 can be named under any locale the suite runs in.
  std::string text;
  EXPECT_TRUE(HTCTclUtils::toFileNameText(work.file(utf8), text));
}

TEST_F(FakeLauncher, SubModuleScriptAndFileRemoval) {
  HDSDspUtils::createBrindleSubModuleTcl("My Filter", work.file("filt"));
  EXPECT_EQ(readFileText(dir + "/BrindleSubModule.tcl"),
            "namespace eval ::tarvon::dsp::brindlesubmodule {\n"
            "set is_generating_brindlesubmodule {true}\n"
            "set submodule_name {My Filter}\n"
            "}\n"
            "source ProjectGeneration.tcl -notrace\n");
  try {
    HDSDspUtils::createBrindleSubModuleTcl("filt", work.file("absent"));
    ADD_FAILURE() << "expected an error";
  } catch (const HEXAll& e) {
    ASSERT_TRUE(e.getMessage().has_value());
    EXPECT_EQ(e.getMessage()->getId(), "@39-268@%s%s");
  }

  // A link goes as a link; what it points at stays.
  const std::string target = work.write("keep.txt", "keep");
  ASSERT_EQ(::symlink(target.c_str(), (dir + "/old.tcl").c_str()), 0);
  HDSDspUtils::rmBrindleFile(dir + "/old.tcl");
  EXPECT_FALSE(present(dir + "/old.tcl"));
  EXPECT_EQ(readFileText(target), "keep");
  HDSDspUtils::rmBrindleFile(dir + "/BrindleSubModule.tcl");
  EXPECT_FALSE(present(dir + "/BrindleSubModule.tcl"));
  HDSDspUtils::rmBrindleFile(dir + "/absent.tcl");
  EXPECT_TRUE(HDSDspUtils::verifyBrindleProjectGeneration(dir, "filt", false));
}

}  // namespace
