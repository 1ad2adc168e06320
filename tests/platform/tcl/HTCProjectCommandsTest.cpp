/*
 * Runs the Tcl project commands against an HDDASrcDB set as the current project. The fixture
 * registers how DSP sources get their composite file, makes its own database current with an empty
 * "sources_1", and resets the current project afterwards. Scripts go through tclEval and tclError,
 * and filesOf lists a set's paths. The tests cover the scripts the DSP source manager builds, file
 * names full of Tcl specials, exact error texts that leave the project unchanged, help, and
 * commands with no project open.
 */
#include "platform/tcl/HTCProjectCommands.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/acg/HACGIPInst.h"
#include "platform/acg/HACGIPMgr.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDDAUtils.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/HEX.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/tcl/task_manager.h"
#include "platform/ut/HUTFile.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/ScopedFolder.h"
#include "tests/support/TclScripts.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TempDir.h"

namespace {

using hdi::tcltasks::task_manager;

// The script that brings a DSP source's simulation list into sim_1, built the
// way the DSP source manager builds it from the list's lines.
std::string simsetScript(const std::vector<std::string>& entries) {
  // sim_1 is created only when get_filesets -quiet finds none, so the script can run again without
  // create_fileset failing on an existing set.
  std::string script =
      "set sf [get_filesets -quiet sim_1]\n"
      "set n [llength $sf]\n"
      "if {$n == 0} {\n"
      "create_fileset -simset sim_1\n"
      "}\n";
  for (const std::string& e : entries) {
    // A path with a blank, tab or newline is wrapped in two levels of braces. The word is then a
    // one-element list, and add_files takes the whole path as one name instead of splitting it.
    // For example, ".../my files/b.vhd" becomes "{{.../my files/b.vhd}}".
    const bool blank = e.find_first_of(" \t\n") != std::string::npos;
    script += "add_files -fileset sim_1 -norecurse " + std::string(blank ? "{{" : "{") + e + (blank ? "}}" : "}") + "\n";
  }
  return script;
}

// The script that drops a project-wide IP of the same module name as a scoped one.
std::string cleanUpGlobalIPScript(const std::string& module) {
  // The module name is pasted in unquoted, so it must be a plain Tcl word. lsearch gives -1 when
  // the name is absent, which skips the removal.
  return "set HDSDspScopedIPExistingIPsList [get_ips -quiet]\n"
         "if {[lsearch $HDSDspScopedIPExistingIPsList " + module + "] >= 0} {\n"
         "remove_files [get_files " + module + ".xci]\n"
         "}\n";
}

class ProjectCommands : public ::testing::Test {
protected:
  // The DSP ctor lets getCompositeFile return an HDDACompositeFile, which the scoped IP test
  // needs. Making db current is what lets the commands see it; TearDown clears it so no later test
  // reaches a destroyed database.
  void SetUp() override {
    HDDAUtils::registerCompositeFileCtor(HDDATypes::SFT_DSP,
                                         [](HDDASrcFile* src) { return new HDDACompositeFile(src); });
    HDDASrcDB::setCurrent(&db);
  }
  void TearDown() override { HDDASrcDB::setCurrent(nullptr); }

  ScopedFolder folder_;
  MsgLogScope log;
  TempDir dir;
  HDDASrcDB db;
  // Members are initialised in declaration order, so db exists before this set is created in it.
  HADAFileSet* sources = db.getFileMgr()->createFileSet("sources_1", 0, true);
};

// The first run creates sim_1 as a simulation set, types the ".v" file as Verilog from its
// extension and leaves sources_1 alone. The second run must add neither a set nor a file.
TEST_F(ProjectCommands, TheSimulationListScriptFillsSim1AndMayRunAgain) {
  const std::string a = dir.write("filt/brindle/a.vhd", "");
  const std::string b = dir.write("filt/my files/b.vhd", "");
  const std::string c = dir.write("filt/brindle/tb_filt.v", "");
  const std::string script = simsetScript({a, b, c});
  EXPECT_NE(script.find("add_files -fileset sim_1 -norecurse {" + a + "}\n"), std::string::npos);
  EXPECT_NE(script.find("add_files -fileset sim_1 -norecurse {{" + b + "}}\n"), std::string::npos);

  EXPECT_EQ(tclError(script), "(no error)");
  HADAFileSet* sim = db.getFileMgr()->getFileSet("sim_1");
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(sim->getType(), HTCProjectCommands::SIMULATION_SET);
  EXPECT_EQ(filesOf(sim), (std::vector<std::string>{a, b, c}));
  EXPECT_EQ(sim->getSrcFile(c)->getSrcFileType()->getId(), HDDATypes::SFT_VERILOG);
  EXPECT_TRUE(filesOf(sources).empty());

  // A second generation runs the same script: the set is there, the files too.
  EXPECT_EQ(tclError(script), "(no error)");
  EXPECT_EQ(filesOf(sim), (std::vector<std::string>{a, b, c}));
  EXPECT_EQ(tclEval("get_filesets"), "sources_1 sim_1");
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ProjectCommands, CleanUpGlobalIPDropsOnlyTheProjectWideIP) {
  dir.write("dsp/filt.slx", "model");
  // Type id 25 is the one the type test pairs with the "mdl" extension.
  HDDASrcFile* dsp = sources->addSrcFile(dir.file("dsp/filt.slx"), HDDATypeMgr::getGlobal()->getSFTForId(25));
  ::mkdir(dir.file("dsp/ip").c_str(), 0755);
  ::mkdir(dir.file("ip").c_str(), 0755);
  HSTVector<std::string> messages;
  HDGUIStatus status;
  HACGIPMgr* mgr = HACGIPMgr::getIPMgr(sources);
  // The scoped IP is attached to the DSP source's composite file, and the global one goes into
  // sources_1. get_ips lists fifo0 first although it was created second.
  HACGIPInst* scoped = mgr->createDSPScopedIP(HACGVersionedIdentifier("tarvon.com:ip:dsp_mult:1.2"), "mult0",
                                              dir.file("dsp/ip"), dsp->getCompositeFile(), messages, status);
  HACGIPInst* global =
      mgr->createIP(HACGVersionedIdentifier("tarvon.com:ip:dsp_fifo:2.0"), "fifo0", dir.file("ip"), sources, messages);
  ASSERT_NE(scoped, nullptr);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(tclEval("get_ips"), "fifo0 mult0");
  // get_files gives the path back as a single Tcl word.
  EXPECT_EQ(tclEval("get_files fifo0.xci"), HTCTclUtils::toWord(global->getIPFilePath()));

  // Only fifo0's .xci leaves sources_1, and the DSP source stays.
  EXPECT_EQ(tclError(cleanUpGlobalIPScript("fifo0")), "(no error)");
  EXPECT_EQ(filesOf(sources), std::vector<std::string>{dsp->getPath()});
  EXPECT_EQ(tclEval("get_ips"), "mult0");
  // Removed from the project, not from disk.
  EXPECT_TRUE(HUTFile(global->getIPFilePath()).isFile());

  EXPECT_TRUE(log.messages().empty());

  // A scoped IP is its DSP source's: no file set lists it, so nothing is
  // removed (get_files says that nothing matched).
  EXPECT_EQ(tclError(cleanUpGlobalIPScript("mult0")), "(no error)");
  EXPECT_EQ(tclEval("get_ips"), "mult0");
  EXPECT_EQ(tclError(cleanUpGlobalIPScript("absent0")), "(no error)");
  EXPECT_EQ(filesOf(sources), std::vector<std::string>{dsp->getPath()});
  EXPECT_EQ(log.ids(), std::vector<std::string>{"@39-245@%s%s"});
}

TEST_F(ProjectCommands, FileNamesSurviveAsListElements) {
  // The names hold blanks, balanced and unbalanced braces, a dollar sign, brackets, a semicolon,
  // quotes, a backslash, a leading hash, a tab and non-UTF-8 bytes. toList builds a proper list of
  // them and toWord quotes that list as one argument. add_files returns the added paths, one list
  // element per file.
  const std::vector<std::string> names = {"with blank.v", "br{ace}.v", "un{balanced.v", "dollar$x.v",
                                          "[exit 3].v",   "semi;colon.v", "q\"uote'.v",   "back\\slash.v",
                                          "#hash.v",      "tab\tname.v",  "\xff\xfe.v"};
  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back(dir.write(n, ""));
  EXPECT_EQ(tclEval("llength [add_files -norecurse " + HTCTclUtils::toWord(HTCTclUtils::toList(paths)) + "]"),
            std::to_string(paths.size()));
  EXPECT_EQ(filesOf(sources), paths);
  // get_files returns the same list form toList builds, and foreach shows that each element is one
  // whole path.
  EXPECT_EQ(tclEval("get_files"), HTCTclUtils::toList(paths));
  EXPECT_EQ(tclEval("set out {}; foreach f [get_files] { lappend out $f }; set out"), HTCTclUtils::toList(paths));
  // Each name found by its own (escaped) pattern, then everything removed through the list.
  EXPECT_EQ(tclEval("get_files " + HTCTclUtils::toWord(paths[2])), HTCTclUtils::toWord(paths[2]));
  EXPECT_EQ(tclError("remove_files [get_files]"), "(no error)");
  EXPECT_TRUE(filesOf(sources).empty());
}

TEST_F(ProjectCommands, FileSetsFilesAndPatterns) {
  const std::string v = dir.write("src/top.v", "");
  dir.write("src/sub/inner.vhd", "");
  dir.write("src/notes.txt", "");
  // A set named constrs_1 created without options is given the constraint set type.
  EXPECT_EQ(tclEval("create_fileset constrs_1"), "constrs_1");
  EXPECT_EQ(db.getFileMgr()->getFileSet("constrs_1")->getType(), HTCProjectCommands::CONSTRAINT_SET);
  // Without -norecurse a folder brings its files of known kinds.
  EXPECT_EQ(tclEval("llength [add_files " + HTCTclUtils::toWord(dir.file("src")) + "]"), "2");
  // top.v is already in the project, so adding it again adds nothing and returns empty.
  EXPECT_EQ(tclEval("add_files " + HTCTclUtils::toWord(v)), "");
  EXPECT_EQ(tclEval("get_files *.v"), HTCTclUtils::toWord(v));
  // Files without -fileset went to sources_1, so constrs_1 stays empty.
  EXPECT_EQ(tclEval("get_files -fileset constrs_1"), "");
  EXPECT_EQ(tclEval("get_filesets s*"), "sources_1");
  // -quiet suppresses the no-match message. Without it, one message is logged and the result is
  // still empty rather than an error.
  EXPECT_EQ(tclEval("get_filesets -quiet nothing*"), "");
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(tclEval("get_filesets nothing*"), "");
  ASSERT_EQ(log.ids(), std::vector<std::string>{"@39-245@%s%s"});
  EXPECT_EQ(log.messages()[0].getText(), "No file sets matched 'nothing*'.");
  // remove_files returns what it removed, leaving only sub/inner.vhd.
  EXPECT_EQ(tclEval("remove_files -fileset sources_1 " + HTCTclUtils::toWord(v)), HTCTclUtils::toWord(v));
  EXPECT_EQ(tclEval("llength [get_files]"), "1");
  // Relative paths are taken from the interpreter's current folder.
  EXPECT_EQ(tclEval("cd " + HTCTclUtils::toWord(dir.file("src")) + "; add_files -norecurse top.v"),
            HTCTclUtils::toWord(v));
}

// Each bad call must fail with exactly this text and leave sources_1 empty and the set count at
// one. A list with one missing file adds none of it, not even the valid a.v.
TEST_F(ProjectCommands, ErrorsNameWhatIsWrongAndChangeNothing) {
  const std::string v = dir.write("a.v", "");
  const std::string missing = dir.file("missing.v");
  const std::string txt = dir.write("notes.txt", "");
  const struct {
    std::string script;
    std::string error;
  } cases[] = {
      {"get_filesets -bogus", "get_filesets: unknown option '-bogus': should be \"get_filesets [-quiet] "
                              "[patterns...]\"."},
      {"create_fileset", "wrong # args: should be \"create_fileset [-simset] [-constrset] name\""},
      {"create_fileset sources_1", "create_fileset: the project already has a file set named 'sources_1'."},
      {"create_fileset -simset -constrset s", "create_fileset: -simset and -constrset cannot be given together."},
      {"add_files -fileset", "add_files: the option -fileset needs a value: should be \"add_files [-fileset name] "
                             "[-norecurse] files...\"."},
      {"add_files -fileset nope " + v, "add_files: the project has no file set named 'nope'."},
      {"add_files -norecurse [list " + v + " " + missing + "]",
       "add_files: the file '" + missing + "' does not exist."},
      {"add_files -norecurse [list " + v + " " + dir.path() + "]",
       "add_files: '" + dir.path() + "' is a folder, and -norecurse adds files only."},
      {"add_files [list " + v + " " + txt + "]", "add_files: '" + txt + "' is not a kind of file the project knows."},
      {"remove_files " + missing, "remove_files: the file '" + missing + "' is not in the project."},
      {"remove_files -fileset sim_9 " + v, "remove_files: the project has no file set named 'sim_9'."},
      {"get_files -fileset nope", "get_files: the project has no file set named 'nope'."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tclError(c.script), c.error) << c.script;
    EXPECT_TRUE(filesOf(sources).empty()) << c.script;
    EXPECT_EQ(db.getFileMgr()->getFileSets().size(), 1u) << c.script;
  }
  ASSERT_NE(sources->addSrcFile(v, HDDATypeMgr::getGlobal()->getSFTForId(0)), nullptr);
  // Removal is all or nothing too: one missing name keeps a.v in the set.
  EXPECT_EQ(tclError("remove_files [list " + v + " " + missing + "]"),
            "remove_files: the file '" + missing + "' is not in the project.");
  EXPECT_EQ(filesOf(sources), std::vector<std::string>{v});
}

TEST_F(ProjectCommands, EveryCommandAnswersHelp) {
  for (const char* cmd : {"get_filesets", "create_fileset", "add_files", "get_files", "remove_files", "get_ips",
                          "source"}) {
    const std::string help = tclEval(std::string(cmd) + " -help");
    // rfind at position 0 checks that the help starts with "Usage: " and the command name.
    EXPECT_EQ(help.rfind(std::string("Usage: ") + cmd, 0), 0u) << help;
    EXPECT_NE(help.find("-help"), std::string::npos) << help;
  }
}

TEST_F(ProjectCommands, WithoutAnOpenProjectCommandsSaySo) {
  HDDASrcDB::setCurrent(nullptr);
  for (const char* cmd : {"get_filesets", "create_fileset x", "add_files x.v", "get_files", "remove_files x.v",
                          "get_ips -quiet"}) {
    // The command name is the text up to the first space.
    const std::string name = std::string(cmd).substr(0, std::string(cmd).find(' '));
    EXPECT_EQ(tclError(cmd), name + ": no project is open.") << cmd;
  }
  // A project that goes away stops being the current one.
  {
    // Destroying a database that is current clears the current project.
    HDDASrcDB gone;
    HDDASrcDB::setCurrent(&gone);
    EXPECT_EQ(HDDASrcDB::getCurrent(), &gone);
  }
  EXPECT_EQ(HDDASrcDB::getCurrent(), nullptr);
  EXPECT_EQ(tclError("get_files"), "get_files: no project is open.");
}

TEST_F(ProjectCommands, SourceTakesTheSuitesFlags) {
  // The path holds a blank, a dollar sign and brackets, so it is passed as a word built by toWord.
  const std::string script = dir.write("my dir/$cb [x].tcl", "set dspplugin_sourced [info script]\nreturn done\n");
  // -notrace and -quiet are accepted before or after the path. source returns the script's return
  // value, and info script inside it gives the path.
  EXPECT_EQ(tclEval("source " + HTCTclUtils::toWord(script) + " -notrace"), "done");
  EXPECT_EQ(tclEval("set dspplugin_sourced"), script);
  EXPECT_EQ(tclEval("source -quiet -notrace " + HTCTclUtils::toWord(script)), "done");
  const std::string failing = dir.write("fail.tcl", "error {the tool failed}\n");
  // An error raised in the script is passed on as is, and a missing script gives Tcl's own
  // "couldn't read file" text.
  EXPECT_EQ(tclError("source {" + failing + "} -notrace"), "the tool failed");
  EXPECT_EQ(tclError("source {" + dir.file("none.tcl") + "} -notrace"),
            "couldn't read file \"" + dir.file("none.tcl") + "\": no such file or directory");
}

}  // namespace
