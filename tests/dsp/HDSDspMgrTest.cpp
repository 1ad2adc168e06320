// The DSP source manager's wiring of generated output into the project: the
// simulation list into "sim_1", the behavioural simulation project lines, the
// stub and template names, and the constraint copy with its messages.
#include "dsp/HDSDspMgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <fstream>
#include <string>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/HEX.h"
#include "tests/dsp/HousekeepingFixture.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

// Builds the composite file text for a source whose top name is `top`. `members` is pasted
// unescaped into the SOURCES collection. The synthesis generation starts in the RESET state with
// an empty timestamp.
std::string bxml(const std::string& top, const std::string& members = "") {
  return "<Root MajorVersion=\"0\" MinorVersion=\"18\">\n<CompositeFile CompositeFileTopName=\"" + top +
         "\" CanBeSetAsTop=\"false\">\n"
         "<Generation Name=\"SYNTHESIS\" State=\"RESET\" Timestamp=\"\"/>\n"
         "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n" +
         members + "</FileCollection>\n</CompositeFile>\n</Root>\n";
}

// Builds one member entry. `name` goes into its attribute exactly as written, so a test can put
// XML entities such as &quot; or &#10; into a member's name. `extra` carries child elements such
// as UsedIn, Library or Properties.
std::string member(const std::string& name, const std::string& type, const std::string& extra) {
  return "<File Name=\"" + name + "\" Type=\"" + type + "\">\n" + extra + "</File>\n";
}

// Each test gets its own temporary folder and its own source database, which has a "sources_1"
// design set. Members are built in declaration order, so `db` exists before `sources` asks its
// file manager for a set. `mgr` is the single process-wide manager, the same object in every test.
class DspMgr : public ::testing::Test {
protected:
  // A DSP source `name` in the project's design set, with `bxmlText` as its composite file when not empty.
  HDSDspCompositeFile* add(const std::string& name, const std::string& bxmlText = "") {
    // The .bxml is written beside the model's path before the source is added. The model file
    // itself is never written, only named. The "plain" source in the naming test has no .bxml, yet
    // it still gets a composite file.
    if (!bxmlText.empty()) dir.write(name + ".bxml", bxmlText);
    // addSrcFile may return null. In that case add returns null and the caller stops at its
    // ASSERT_NE.
    HDDASrcFile* src = sources->addSrcFile(dir.file(name + ".mdl"), sft(HDDATypes::SFT_DSP));
    return src ? dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile()) : nullptr;
  }

  // Returns the paths of "sim_1" in the set's own order, so the tests check order as well as
  // content.
  std::vector<std::string> simFiles() const { return filesOf(db.getFileMgr()->getFileSet("sim_1")); }

  HDSDspMgr& mgr = *HDSDspMgr::getDSPMgr();
  TempDir dir;
  HDDASrcDB db;
  HADAFileSet* sources = db.getFileMgr()->createFileSet("sources_1", 0, true);
  HDGUIStatus status;
  MsgLogScope log;
};

TEST_F(DspMgr, TheSingletonIsTheStaticInstance) { EXPECT_EQ(HDSDspMgr::getDSPMgr(), &HDSDspMgr::s_DSPMgr); }

TEST_F(DspMgr, StubAndTemplateNamesFollowTopNameAndProjectLanguage) {
  HDSDspCompositeFile* withTop = add("filt", bxml("top"));
  HDSDspCompositeFile* withoutTop = add("plain");
  ASSERT_NE(withTop, nullptr);
  ASSERT_NE(withoutTop, nullptr);
  struct Case {
    HDSDspCompositeFile* composite;
    bool verilog;
    std::string stub, templ;
  };
  // Without a composite, the names come from the source name with VHDL endings, even while the
  // project is set to Verilog. With a composite, its top name wins when one is set, otherwise the
  // source name is used. The project language then picks "_stub.v"/".veo" or "_stub.vhd"/".vho".
  // For example, withTop in Verilog gives "/w" + "/brindle/" + "top" + "_stub.v".
  const std::vector<Case> cases = {
      {nullptr, true, "/w/brindle/filt_stub.vhd", "/w/brindle/filt.vho"},
      {withTop, true, "/w/brindle/top_stub.v", "/w/brindle/top.veo"},
      {withTop, false, "/w/brindle/top_stub.vhd", "/w/brindle/top.vho"},
      {withoutTop, true, "/w/brindle/filt_stub.v", "/w/brindle/filt.veo"},
  };
  for (const Case& c : cases) {
    // The language is set on the project and read at each call, so every case sees only its own
    // setting.
    db.setTargetLangVerilog(c.verilog);
    EXPECT_EQ(mgr.getTopHdlSrcName(c.composite, "filt", "/w"), c.stub);
    EXPECT_EQ(mgr.getInstantiationTemplateName(c.composite, "filt", "/w"), c.templ);
  }
}

TEST_F(DspMgr, SimulationListGoesIntoSimSetInOrderTrimmedAndFromTheSourceFolder) {
  // The tool names the list after the lower-case source name.
  HDSDspCompositeFile* dsp = add("Filt");
  ASSERT_NE(dsp, nullptr);
  const std::string a = dir.write("brindle/Filt.vhd", "");
  const std::string stub = dir.write("brindle/Filt_stub.vhd", "");
  const std::string tb = dir.write("brindle/Filt_tb.v", "");
  // Trace of the list. "  a \t\r" is trimmed to `a`. Blank and CR-only lines are skipped. The
  // relative "brindle/Filt_stub.vhd" is resolved against the source folder and becomes `stub`.
  // "gone.vhd" does not exist and is dropped. `tb` has no final newline and is still read. The
  // file is named in lower case although the source is "Filt".
  dir.write("brindle/filt.simset", "  " + a + " \t\r\n\n   \r\n\r\nbrindle/Filt_stub.vhd\r\n" + dir.file("gone.vhd") +
                                       "\n" + tb);
  // "sim_1" does not exist beforehand, so this test checks that the call creates the set (with
  // type 3) as well as filling it.
  ASSERT_EQ(db.getFileMgr()->getFileSet("sim_1"), nullptr);
  mgr.addSimSetFiles(dsp, status);
  const HADAFileSet* sim = db.getFileMgr()->getFileSet("sim_1");
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(sim->getType(), 3);
  EXPECT_EQ(simFiles(), (std::vector<std::string>{a, stub, tb}));
  // Again: the files are there already and stay once.
  mgr.addSimSetFiles(dsp, status);
  EXPECT_EQ(simFiles(), (std::vector<std::string>{a, stub, tb}));
}

// A list that cannot be read (a pipe of that name, a folder) leaves the source's files in
// "sim_1" as they are, at once: no file of the list is known to be gone.
TEST_F(DspMgr, AListThatIsNoFileChangesNothing) {
  HDSDspCompositeFile* dsp = add("filt");
  ASSERT_NE(dsp, nullptr);
  const std::string a = dir.write("brindle/a.vhd", "");
  dir.write("brindle/filt.simset", a + "\n");
  mgr.addSimSetFiles(dsp, status);
  ASSERT_EQ(simFiles(), std::vector<std::string>{a});
  // Opening a FIFO for reading blocks until a writer appears. This second call can therefore
  // return only if the manager refuses anything that is not a regular file.
  ASSERT_EQ(::unlink(dir.file("brindle/filt.simset").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("brindle/filt.simset").c_str(), 0644), 0);
  mgr.addSimSetFiles(dsp, status);
  EXPECT_EQ(simFiles(), std::vector<std::string>{a});
}

TEST_F(DspMgr, MissingOrBlankListStillMakesTheSimSet) {
  // An empty string here means that no list file is written at all. The other input holds only
  // blanks and line ends. In both cases "sim_1" must be created and stay empty. Each pass makes a
  // fresh project and folder, so the set from the first pass cannot answer for the second.
  for (const std::string& list : {std::string(), std::string(" \n\r\n\t\n")}) {
    HDDASrcDB project;
    HADAFileSet* set = project.getFileMgr()->createFileSet("sources_1", 0, true);
    TempDir folder;
    if (!list.empty()) folder.write("brindle/filt.simset", list);
    HDDASrcFile* src = set->addSrcFile(folder.file("filt.mdl"), sft(HDDATypes::SFT_DSP));
    auto* dsp = dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile());
    mgr.addSimSetFiles(dsp, status);
    const HADAFileSet* sim = project.getFileMgr()->getFileSet("sim_1");
    ASSERT_NE(sim, nullptr);
    EXPECT_TRUE(sim->getSrcFiles().empty());
  }
}

TEST_F(DspMgr, NoCompositeOrNoProjectAddsNothing) {
  mgr.addSimSetFiles(nullptr, status);
  // A source file that belongs to no file set.
  HDDASrcFile loose(dir.file("filt.mdl"), sft(HDDATypes::SFT_DSP), nullptr, nullptr);
  HDSDspCompositeFile dsp(&loose);
  // write returns the path it wrote, so the list names a real file.
  dir.write("brindle/filt.simset", dir.write("a.vhd", "") + "\n");
  mgr.addSimSetFiles(&dsp, status);
  EXPECT_EQ(db.getFileMgr()->getFileSet("sim_1"), nullptr);
}

TEST_F(DspMgr, BehaviouralSimulationLinesForSimulatedHdlMembersOnly) {
  const std::string sim = "<UsedIn Val=\"SIMULATION\"/>\n";
  // Only members typed VHDL or VERILOG, used in SIMULATION and not disabled produce a line.
  // synth_only, off, the IP and the UCF produce none. Each line holds the language in lower case,
  // the library ("work" unless one is given) and the member's absolute path in quotes, resolved
  // against the source folder.
  HDSDspCompositeFile* dsp =
      add("filt", bxml("filt", member("brindle/filt.vhd", "VHDL", sim) +
                                   member("brindle/filt.v", "VERILOG", "<Library Name=\"dsp_lib\"/>\n" + sim) +
                                   member("brindle/synth_only.vhd", "VHDL", "<UsedIn Val=\"SYNTHESIS\"/>\n") +
                                   member("brindle/off.vhd", "VHDL",
                                          "<Properties IsEnabled=\"false\"/>\n" + sim) +
                                   member("ip/m/m.xci", "IP", sim) + member("data/filt.ucf", "UCF", sim)));
  ASSERT_NE(dsp, nullptr);
  const std::string out = dir.file("behav.prj");
  {
    // The inner scope closes the stream, so the output is flushed before it is read back.
    std::ofstream stream(out);
    mgr.updateBehSimPrjFile(dsp, stream);
  }
  EXPECT_EQ(readFileText(out), "vhdl work \"" + dir.file("brindle/filt.vhd") + "\"\nverilog dsp_lib \"" +
                                   dir.file("brindle/filt.v") + "\"\n");
}

TEST_F(DspMgr, BehaviouralSimulationLinesRefuseWhatTheFormatCannotCarry) {
  // This stream is never opened. The null composite is refused with @39-68@ before anything would
  // reach it.
  std::ofstream none;
  try {
    mgr.updateBehSimPrjFile(nullptr, none);
    ADD_FAILURE() << "a null composite was accepted";
  } catch (const HEXAll& e) {
    ASSERT_TRUE(e.getMessage());
    EXPECT_EQ(e.getMessage()->getId(), "@39-68@");
  }
  const std::string sim = "<UsedIn Val=\"SIMULATION\"/>\n";
  struct Case {
    std::string members, id;
  };
  // Each case puts a valid member first. A name holding a double quote or a line break (entities
  // in the .bxml) cannot sit inside the quoted path field, and it gives @39-280@ with one
  // argument. A library name with a space would split the space-separated fields, and it gives
  // @39-281@ with two arguments.
  const std::vector<Case> cases = {
      {member("a.vhd", "VHDL", sim) + member("b&quot;c.vhd", "VHDL", sim), "@39-280@%s"},
      {member("a.vhd", "VHDL", sim) + member("b&#10;c.v", "VERILOG", sim), "@39-280@%s"},
      {member("a.vhd", "VHDL", sim) + member("b.vhd", "VHDL", "<Library Name=\"my lib\"/>\n" + sim), "@39-281@%s%s"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case gets its own source name, so it also gets its own .bxml and its own source.
    const std::string name = "s" + std::to_string(i);
    HDSDspCompositeFile* dsp = add(name, bxml(name, cases[i].members));
    ASSERT_NE(dsp, nullptr);
    const std::string out = dir.file(name + ".prj");
    {
      // After the throw the output file must still be empty. So every member is checked before the
      // first line is written.
      std::ofstream stream(out);
      try {
        mgr.updateBehSimPrjFile(dsp, stream);
        ADD_FAILURE() << "case " << i << " was written";
      } catch (const HEXAll& e) {
        ASSERT_TRUE(e.getMessage());
        EXPECT_EQ(e.getMessage()->getId(), cases[i].id);
      }
    }
    // Not even the good line before the bad one.
    EXPECT_EQ(readFileText(out), "") << i;
  }
}

TEST_F(DspMgr, ConstraintCopyByModificationTime) {
  const long t = 1700000000;
  struct Case {
    const char* what;
    bool implementationDir;
    long sourceTime;  // 0: no source constraint file
    long targetTime;  // 0: no target file
    bool copied;
    std::string id;
  };
  // The source is data/<name>.ucf and the target is implementation/<name>.ncf, both under the
  // model's folder. A copy happens only when the source exists, the implementation folder exists,
  // and the target is missing or strictly older (t against t + 1). Equal times and a newer target
  // are left alone and log nothing. A new target logs @39-29@ and a replaced one logs @39-49@.
  const std::vector<Case> cases = {
      {"no source", true, 0, t, false, ""},
      {"no implementation folder", false, t, 0, false, ""},
      {"new target", true, t, 0, true, "@39-29@%s%s"},
      {"older target", true, t + 1, t, true, "@39-49@%s%s"},
      {"same time", true, t, t, false, ""},
      {"newer target", true, t, t + 1, false, ""},
  };
  for (const Case& c : cases) {
    TempDir folder;
    // The source belongs to no file set. Only its path matters, because the constraint paths are
    // derived from the model's folder.
    HDDASrcFile src(folder.file("filt.mdl"), sft(HDDATypes::SFT_DSP), nullptr, nullptr);
    HDSDspCompositeFile dsp(&src);
    const std::string ucf = folder.file("data/filt.ucf");
    const std::string ncf = folder.file("implementation/filt.ncf");
    // The time is set after the write, because the write itself stamps the current time.
    if (c.sourceTime) setMTime(folder.write("data/filt.ucf", "NET clk PERIOD = 5 ns;\n"), c.sourceTime);
    if (c.implementationDir) std::filesystem::create_directories(folder.file("implementation"));
    if (c.targetTime) setMTime(folder.write("implementation/filt.ncf", "old\n"), c.targetTime);
    MsgLogScope scope;
    mgr.copyUcfConstrsForTopToNcf(&dsp);
    // Without a copy the target keeps "old\n", or it stays absent, which the test expects to read
    // as empty text.
    const std::string expected = c.copied ? "NET clk PERIOD = 5 ns;\n" : c.targetTime ? "old\n" : "";
    EXPECT_EQ(readFileText(ncf), expected) << c.what;
    if (c.id.empty()) {
      EXPECT_TRUE(scope.ids().empty()) << c.what;
      continue;
    }
    ASSERT_EQ(scope.ids(), std::vector<std::string>{c.id}) << c.what;
    const auto args = housekeeping::argsOf(scope, c.id)[0];
    // The two messages take their arguments in opposite orders. A replacement names the full
    // target path and then the source's file name. A new copy names the file name first and then
    // the target.
    if (c.targetTime) {
      EXPECT_EQ(args, (std::vector<std::string>{ncf, "filt.ucf"})) << c.what;
    } else {
      EXPECT_EQ(args, (std::vector<std::string>{"filt.ucf", ncf})) << c.what;
    }
  }
}

TEST_F(DspMgr, FailedConstraintCopiesAreWarnings) {
  {
    // Over an older target that cannot be replaced (a folder of that name).
    TempDir folder;
    HDDASrcFile src(folder.file("filt.mdl"), sft(HDDATypes::SFT_DSP), nullptr, nullptr);
    HDSDspCompositeFile dsp(&src);
    setMTime(folder.write("data/filt.ucf", "x\n"), 2000);
    // Writing a file inside it makes implementation/filt.ncf a folder. Its time is then set older
    // than the source, so a replacement is attempted and fails with @39-42@, naming the target and
    // then the source, both as full paths.
    folder.write("implementation/filt.ncf/keep", "");
    setMTime(folder.file("implementation/filt.ncf"), 1000);
    MsgLogScope scope;
    mgr.copyUcfConstrsForTopToNcf(&dsp);
    EXPECT_EQ(housekeeping::argsOf(scope, "@39-42@%s%s"),
              (std::vector<std::vector<std::string>>{{folder.file("implementation/filt.ncf"), folder.file("data/filt.ucf")}}));
  }
  {
    // To a new target from a source that cannot be read as a file.
    TempDir folder;
    HDDASrcFile src(folder.file("filt.mdl"), sft(HDDATypes::SFT_DSP), nullptr, nullptr);
    HDSDspCompositeFile dsp(&src);
    // The source is a folder, so reading it fails with @39-38@, which names the source and then
    // the target. No partial target is left behind.
    folder.write("data/filt.ucf/inner", "");
    std::filesystem::create_directories(folder.file("implementation"));
    MsgLogScope scope;
    mgr.copyUcfConstrsForTopToNcf(&dsp);
    EXPECT_EQ(housekeeping::argsOf(scope, "@39-38@%s%s"),
              (std::vector<std::vector<std::string>>{{folder.file("data/filt.ucf"), folder.file("implementation/filt.ncf")}}));
    EXPECT_FALSE(housekeeping::present(folder.file("implementation/filt.ncf")));
  }
  {
    // Links planted at the target and at its folder, both leading out of the source's folder.
    TempDir folder;
    TempDir outside;
    HDDASrcFile src(folder.file("filt.mdl"), sft(HDDATypes::SFT_DSP), nullptr, nullptr);
    HDSDspCompositeFile dsp(&src);
    setMTime(folder.write("data/filt.ucf", "x\n"), 2000);
    setMTime(outside.write("filt.ncf", "precious\n"), 1000);
    std::filesystem::create_directories(folder.file("implementation"));
    // The link sits at the target and points outside. The copy replaces the link itself with a
    // regular file holding the new text, and the file it pointed at keeps its content.
    std::filesystem::create_symlink(outside.file("filt.ncf"), folder.file("implementation/filt.ncf"));
    mgr.copyUcfConstrsForTopToNcf(&dsp);
    EXPECT_FALSE(std::filesystem::is_symlink(folder.file("implementation/filt.ncf")));
    EXPECT_EQ(readFileText(folder.file("implementation/filt.ncf")), "x\n");
    EXPECT_EQ(readFileText(outside.file("filt.ncf")), "precious\n");

    std::filesystem::remove_all(folder.file("implementation"));
    // The outside file is removed so the later check can tell whether anything was written there.
    std::filesystem::remove(outside.file("filt.ncf"));
    // Now the implementation folder itself is a link to the outside folder. The copy is refused
    // with @39-38@, and no file appears outside.
    std::filesystem::create_directory_symlink(outside.path(), folder.file("implementation"));
    MsgLogScope scope;
    mgr.copyUcfConstrsForTopToNcf(&dsp);
    EXPECT_EQ(scope.ids(), std::vector<std::string>{"@39-38@%s%s"});
    EXPECT_FALSE(housekeeping::present(outside.file("filt.ncf")));
  }
  // No source: nothing is looked for at the file-system root.
  MsgLogScope scope;
  mgr.copyUcfConstrsForTopToNcf(nullptr);
  EXPECT_TRUE(scope.ids().empty());
}

}  // namespace
