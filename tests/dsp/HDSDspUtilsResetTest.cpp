/*
 * Tests the reset of a DSP source's generated output through HDSDspUtils::cleanUpBrindle and its
 * helpers deleteScopedIPs, deleteCompositeFileGroup and getBxmlSimFiles. Each test builds a
 * scratch tree, runs the reset, then compares the tree listing, file contents and the message ids
 * captured by MsgLogScope. The tree is either a bare WorkFolder or a Project that adds a source
 * database, a DSP source and its composite file. With a null composite the reset removes a fixed
 * set of tool-output names. With a composite it removes the members that lie inside the working
 * folder. Links, mounts, odd names and an enclosing project folder are planted to check that
 * nothing outside the folder changes and that a fresh .bxml template is always written.
 */
#include "dsp/HDSDspUtils.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/HEX.h"
#include "tests/dsp/HousekeepingFixture.h"
#include "tests/support/MountJail.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using housekeeping::argsOf;
using housekeeping::listTree;
using housekeeping::present;
using housekeeping::snapshot;

namespace {

// Every freshly written .bxml template must begin with this text. The tests check it with
// rfind(kTemplateStart, 0) == 0, which matches only at offset 0.
const char* const kTemplateStart = "<Root MajorVersion=\"0\" MinorVersion=\"18\"";

// A working folder one level down, so that whatever a reset might leave beside it stays inside the test's folder.
struct WorkFolder {
  // `dir` is initialised from `root`, and members initialise in declaration order, so `root` must
  // stay declared first.
  TempDir root;
  std::string dir = root.file("work");
  std::string file(const std::string& name) const { return dir + "/" + name; }
  // Names are relative to the working folder and are written through `root` under the "work/"
  // prefix.
  void write(const std::string& name, const std::string& text) const { root.write("work/" + name, text); }
  // The folder as housekeeping names it in messages.
  std::string resolved() const { return fs::canonical(dir).string(); }
};

// What the DSP tool leaves in a working folder of "filt" after a generation.
void writeToolOutput(const WorkFolder& w) {
  // This old content lacks kTemplateStart, so a later check can tell whether the reset replaced
  // the file.
  w.write("filt.bxml", "<Root>old</Root>\n");
  // The list holds one absolute path per line: a file under brindle/ and the test bench at the
  // folder's top level.
  w.write("brindle/filt.simset", w.file("brindle/filt.vhd") + "\n" + w.file("filt_tb.vhd") + "\n");
  w.write("brindle/filt.vhd", "generated");
  w.write("brindle/merrow_ip.tcl_", "moved aside");
  w.write("filt_tb.vhd", "listed test bench");
  w.write("ip/fir0/fir0.xci", "ip");
  // Top-level scripts and logs, including a numbered log name, that the reset without a composite
  // is expected to remove.
  for (const char* f : {"BrindleSubModule.tcl", "ProjectGeneration.tcl", "QsPaProject.tcl", "qspaintcallback.tcl",
                        "filt_brindle.log", "merrow.log", "merrow.jou", "merrow_7.log"}) {
    w.write(f, "tool");
  }
}

TEST(HDSDspUtilsReset, WithoutACompositeTheToolsOutputGoesAndEverythingElseStays) {
  struct Case {
    const char* name;
    std::vector<std::string> models;
  };
  const Case cases[] = {
      {"slx only", {"filt.slx"}},
      {"mdl only", {"filt.mdl"}},
      {"both", {"filt.mdl", "filt.slx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MsgLogScope log;
    WorkFolder w;
    for (const auto& m : c.models) w.write(m, "model " + m);
    writeToolOutput(w);
    housekeeping::writeUserFiles(w.root, "work");
    w.write("notes.txt", "in the working folder");
    w.write("merrow.log.d/inside.log", "a folder named like a log");
    // What an earlier version of the reset left beside the folder is not its business.
    w.root.write("filt.tmp12345", "an old .mdl backup");
    struct stat before {};
    // The inode and the nanosecond part of the mtime are recorded here and compared afterwards,
    // showing the model was neither replaced nor rewritten.
    ASSERT_EQ(::stat(w.file(c.models[0]).c_str(), &before), 0);
    HDGUIStatus status;
    // The flag starts at 1 so that the later expectation of 0 shows the reset cleared it.
    status.setFlag(1);

    // The null composite selects the path that removes files by fixed names.
    ASSERT_TRUE(HDSDspUtils::cleanUpBrindle(nullptr, "filt", w.dir, HDDATypes::GT_ALL, status));

    // The expected listing is the models plus the entries writeUserFiles made and the untouched
    // extras. It is sorted so the comparison does not depend on listing order.
    std::vector<std::string> expected = c.models;
    for (const char* kept : {".ssh", ".ssh/id_rsa", "Documents", "Documents/thesis.tex", "filt.bxml", "merrow.log.d",
                             "merrow.log.d/inside.log", "notes.txt", "other_project", "other_project/top.v"}) {
      expected.push_back(kept);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listTree(w.dir), expected);
    for (const auto& m : c.models) EXPECT_EQ(readFileText(w.file(m)), "model " + m);
    for (const auto& f : housekeeping::userFiles()) EXPECT_EQ(readFileText(w.file(f.first)), f.second);
    // The model was not moved or copied: the same file, untouched.
    struct stat after {};
    ASSERT_EQ(::stat(w.file(c.models[0]).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(readFileText(w.root.file("filt.tmp12345")), "an old .mdl backup");
    EXPECT_EQ(listTree(w.root.path()).size(), expected.size() + 2);  // work/ and the old backup
    EXPECT_EQ(readFileText(w.file("filt.bxml")).rfind(kTemplateStart, 0), 0u);
    EXPECT_NE(readFileText(w.file("filt.bxml")).find("CompositeFileTopName=\"filt\""), std::string::npos);
    EXPECT_EQ(status.getText(), "Deleting generated data for 'filt'...");
    EXPECT_EQ(status.getFlag(), 0);
    // Exactly these three ids, in this order. The middle one carries the resolved folder and the
    // names of the kept top-level entries joined by ", ". The models and filt.bxml are not among
    // those names.
    EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-36@%s", "@39-209@%s%s", "@39-58@"}));
    EXPECT_EQ(argsOf(log, "@39-209@%s%s"),
              (std::vector<std::vector<std::string>>{
                  {w.resolved(), ".ssh, Documents, merrow.log.d, notes.txt, other_project"}}));
  }
}

// With neither filt.slx nor filt.mdl present, the reset returns false, logs a single id, deletes
// nothing and leaves the status text as it was.
TEST(HDSDspUtilsReset, WithoutAModelNothingIsDeleted) {
  MsgLogScope log;
  WorkFolder w;
  w.write("filt.bxml", "<Root>old</Root>\n");
  w.write("brindle/filt.vhd", "generated");
  w.write("merrow.log", "log");
  HDGUIStatus status;
  status.setText("before");
  EXPECT_FALSE(HDSDspUtils::cleanUpBrindle(nullptr, "filt", w.dir, HDDATypes::GT_ALL, status));
  EXPECT_EQ(log.ids(), std::vector<std::string>{"@39-57@"});
  EXPECT_EQ(listTree(w.dir), (std::vector<std::string>{"brindle", "brindle/filt.vhd", "filt.bxml", "merrow.log"}));
  EXPECT_EQ(status.getText(), "before");
}

// A folder sitting where filt.bxml belongs cannot be replaced. The reset returns false, names the
// path under the resolved folder, never logs "@39-58@", and leaves the folder's content in place.
TEST(HDSDspUtilsReset, ACompositeFileThatCannotBeReplacedFailsTheReset) {
  MsgLogScope log;
  WorkFolder w;
  w.write("filt.slx", "model");
  w.write("filt.bxml/inside.txt", "a folder in the composite file's place");
  HDGUIStatus status;
  EXPECT_FALSE(HDSDspUtils::cleanUpBrindle(nullptr, "filt", w.dir, HDDATypes::GT_ALL, status));
  EXPECT_EQ(argsOf(log, "@39-211@%s"), (std::vector<std::vector<std::string>>{{w.resolved() + "/filt.bxml"}}));
  EXPECT_FALSE(log.has("@39-58@"));
  EXPECT_EQ(readFileText(w.file("filt.bxml/inside.txt")), "a folder in the composite file's place");
}

// A name holding a newline makes the reset throw HEXAll before it touches anything. The message
// argument spells the newline as "\x0A", and both the snapshot and the empty log show nothing ran.
TEST(HDSDspUtilsReset, ANameTheFreshTemplateCannotCarryIsRefusedFirst) {
  MsgLogScope log;
  WorkFolder w;
  const std::string name = "fi\nlt";
  w.write(name + ".slx", "model");
  w.write(name + ".bxml", "<Root>old</Root>\n");
  w.write("brindle/gen.vhd", "generated");
  const auto before = snapshot(w.dir);
  HDGUIStatus status;
  try {
    HDSDspUtils::cleanUpBrindle(nullptr, name, w.dir, HDDATypes::GT_ALL, status);
    // Reached only when no exception was thrown.
    ADD_FAILURE() << "reset";
  } catch (const HEXAll& e) {
    ASSERT_TRUE(e.getMessage().has_value());
    EXPECT_EQ(e.getMessage()->getId(), "@39-213@%s");
    EXPECT_EQ(e.getMessage()->getArgs(), std::vector<std::string>{"fi\\x0Alt"});
  }
  EXPECT_EQ(snapshot(w.dir), before);
  EXPECT_TRUE(log.ids().empty());
}

// A project holding a DSP source (by default "filt", model filt.slx, top "filt_top") and a "sim_1" set.
struct Project {
  WorkFolder w;
  TempDir outside;
  HDDASrcDB db;
  HADAFileSet* sources = db.getFileMgr()->createFileSet("sources_1", 0, false);
  HADAFileSet* sim = db.getFileMgr()->createFileSet("sim_1", 1, false);
  HDSDspCompositeFile* composite = nullptr;
  HDGUIStatus status;

  // Without a top name the source has no .bxml yet, so its composite carries none.
  explicit Project(const std::string& name = "filt", const std::string& top = "filt_top",
                   const std::string& modelDir = std::string()) {
    w.write(name + ".slx", "model");
    // The template is written before addSrcFile, so the .bxml already exists when the source is
    // added.
    if (!top.empty()) HDSDspUtils::createBxmlFileTemplate(name, w.dir, top);
    const std::string folder = modelDir.empty() ? w.dir : modelDir;
    HDDASrcFile* src = sources->addSrcFile(folder + "/" + name + ".slx", type(HDDATypes::SFT_DSP));
    composite = src ? dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile()) : nullptr;
  }
  static const HDDASrcFileType* type(unsigned id) { return HDDATypeMgr::getGlobal()->getSFTForId(id); }
  // Writes a file (under the working folder unless `path` is absolute) and makes it a member.
  std::string member(const std::string& path, HDDATypes::SFTId id) {
    // Absolute paths are used as given; anything else is taken as relative to the working folder.
    const std::string full = path[0] == '/' ? path : w.file(path);
    fs::create_directories(fs::path(full).parent_path());
    // Files made by `outside.write` already exist and are not rewritten. Missing ones get the
    // content "generated", which later checks read back to prove a file was kept.
    if (!present(full)) w.root.write(fs::relative(full, w.root.path()).string(), "generated");
    composite->addSrcFile(full, id, status);
    return full;
  }
  std::vector<std::string> simPaths() const { return filesOf(sim); }
};

// Members inside the working folder go, including the folder of an IP. Members outside it are kept
// and reported as skips, whether they sit in another TempDir or climb out through "..". The model
// and a member .mdl are kept and named. Tool scripts and the .vho template go, while the stub and
// a non-member file stay.
TEST(HDSDspUtilsReset, WithACompositeItsMembersGoButNothingOutsideTheFolder) {
  MsgLogScope log;
  Project p;
  ASSERT_NE(p.composite, nullptr);
  const std::string generated = p.member("brindle/filt.vhd", HDDATypes::SFT_VHDL);
  const std::string ipInside = p.member("ip/fir_ip/fir_ip.xci", HDDATypes::SFT_IP);
  const std::string memberFolder = p.w.file("brindle/sub");
  p.w.write("brindle/sub/x.txt", "x");
  // Added directly because it is a folder, not a file for `member` to write.
  p.composite->addSrcFile(memberFolder, HDDATypes::SFT_VHDL, p.status);
  // Names that a tampered composite file could hold.
  const std::string foreign = p.member(p.outside.write("design.vhd", "theirs"), HDDATypes::SFT_VHDL);
  const std::string foreignIp = p.member(p.outside.write("their_ip/their_ip.xci", "theirs"), HDDATypes::SFT_IP);
  // The path is spelled inside brindle/ but "../.." leads to the test's root, beside the working
  // folder.
  const std::string climbing = p.w.file("brindle/../../outside_by_dots.v");
  p.w.root.write("outside_by_dots.v", "theirs");
  p.composite->addSrcFile(climbing, HDDATypes::SFT_VERILOG, p.status);
  // This IP sits in the working folder itself, and the test expects it to survive with its
  // content.
  const std::string topIp = p.member("top_ip.xci", HDDATypes::SFT_IP);  // its folder is the working folder itself
  p.composite->addSrcFile(p.w.file("filt.slx"), HDDATypes::SFT_VHDL, p.status);  // the model itself
  const std::string childModel = p.member("brindle/child.mdl", HDDATypes::SFT_DSP);  // a model all the same
  p.w.write("qspaintcallback.tcl", "puts {}");
  p.w.write("brindle/filt_top.vho", "template");
  p.w.write("brindle/filt_top_stub.vhd", "stub");
  p.w.write("brindle/user_notes.txt", "not a member: a reset with a composite keeps it");
  p.w.write("merrow.log", "log");
  // At least eight members, confirming the composite accepted every addSrcFile above.
  ASSERT_GE(p.composite->getNumSrcFiles(), 8u);
  const auto outsideBefore = snapshot(p.outside.path());

  ASSERT_TRUE(HDSDspUtils::cleanUpBrindle(p.composite, "filt", p.w.dir, HDDATypes::GT_ALL, p.status));

  // The IP's whole folder, ip/fir_ip, is expected to go along with its .xci.
  for (const std::string& gone : {generated, ipInside, memberFolder, p.w.file("ip/fir_ip"),
                                  p.w.file("qspaintcallback.tcl"), p.w.file("brindle/filt_top.vho"),
                                  p.w.file("merrow.log")}) {
    EXPECT_FALSE(present(gone)) << gone;
  }
  EXPECT_EQ(snapshot(p.outside.path()), outsideBefore);
  EXPECT_EQ(readFileText(p.w.root.file("outside_by_dots.v")), "theirs");
  EXPECT_EQ(readFileText(topIp), "generated");
  EXPECT_EQ(readFileText(p.w.file("filt.slx")), "model");
  EXPECT_EQ(readFileText(childModel), "generated");
  EXPECT_TRUE(present(p.w.file("brindle/filt_top_stub.vhd")));
  EXPECT_TRUE(present(p.w.file("brindle/user_notes.txt")));
  // The fresh template keeps the source's top name.
  EXPECT_NE(readFileText(p.w.file("filt.bxml")).find("CompositeFileTopName=\"filt_top\""), std::string::npos);

  const auto ids = log.ids();
  EXPECT_EQ(ids.front(), "@39-36@%s");
  EXPECT_EQ(ids.back(), "@39-58@");
  // Skips are said as skips, never as failures.
  std::vector<std::string> outside;
  for (const auto& a : argsOf(log, "@39-206@%s%s")) outside.push_back(a.at(0));
  // Skips follow member order: the foreign file, the foreign IP's folder rather than its .xci,
  // then the climbing path in its lexically normal form.
  EXPECT_EQ(outside, (std::vector<std::string>{foreign, p.outside.file("their_ip"),
                                               fs::path(climbing).lexically_normal().string()}));
  // topIp is kept, and this id names the working folder as the place it would have removed.
  EXPECT_EQ(argsOf(log, "@39-212@%s"), (std::vector<std::vector<std::string>>{{p.w.dir}}));
  // Both the model and the member .mdl are named, in member order.
  EXPECT_EQ(argsOf(log, "@39-207@%s"), (std::vector<std::vector<std::string>>{{p.w.file("filt.slx")}, {childModel}}));
  for (const char* failure : {"@39-40@%s", "@39-41@%s", "@39-73@%s", "@39-74@%s"}) EXPECT_FALSE(log.has(failure));
}

// The simulation list is found as "<name>.simset" or its lower-case spelling, e.g. "Filt" finds
// "filt.simset". Listed files inside the folder go, the missing one is passed over, and the
// outside file and the model are kept. Entries the source added to "sim_1" are dropped, while the
// user's own entry stays.
TEST(HDSDspUtilsReset, TheSimulationListIsFoundUnderEitherSpellingOfTheName) {
  struct Case {
    const char* name;
    const char* list;  // the file the tool wrote under brindle/
  };
  const Case cases[] = {{"filt", "filt.simset"}, {"Filt", "filt.simset"}, {"Filt", "Filt.simset"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.list);
    MsgLogScope log;
    Project p(c.name, "filt_top");
    ASSERT_NE(p.composite, nullptr);
    const std::string model = p.w.file(std::string(c.name) + ".slx");
    const std::string listedInside = p.w.file("brindle/filt_tb.vhd");
    p.w.write("brindle/filt_tb.vhd", "tb");
    p.w.write("brindle/rel_tb.vhd", "tb");
    const std::string listedOutside = p.outside.write("shared_pkg.vhd", "theirs");
    const std::string listedMissing = p.w.file("brindle/gone.vhd");
    const std::string bxmlSim = p.member("brindle/filt.vhd", HDDATypes::SFT_VHDL);
    // Spaces around a path, a blank line, a missing file, an outside file, the model, and a
    // relative path ending in CR LF.
    p.w.write(std::string("brindle/") + c.list, "  " + listedInside + "  \n\n" + listedMissing + "\n" +
                                                    listedOutside + "\n" + model + "\nbrindle/rel_tb.vhd\r\n");
    // Two files a generation of the source added to "sim_1", one the user added.
    const std::string source = p.composite->getParentSrcFile()->getPath();
    for (const std::string& f : {listedInside, listedOutside, bxmlSim}) {
      HDDASrcFile* entry = p.sim->addSrcFile(f, Project::type(HDDATypes::SFT_VHDL));
      ASSERT_NE(entry, nullptr);
      // setAddedBy marks an entry as added by this source, which is what makes the reset drop it
      // from "sim_1". bxmlSim is left unmarked.
      if (f != bxmlSim) entry->setAddedBy(source);
    }

    ASSERT_TRUE(HDSDspUtils::cleanUpBrindle(p.composite, c.name, p.w.dir, HDDATypes::GT_ALL, p.status));

    EXPECT_FALSE(present(listedInside));
    EXPECT_FALSE(present(p.w.file("brindle/rel_tb.vhd")));  // relative to the folder the tool runs in
    EXPECT_FALSE(present(p.w.file(std::string("brindle/") + c.list)));
    EXPECT_EQ(readFileText(listedOutside), "theirs");
    EXPECT_EQ(readFileText(model), "model");
    EXPECT_EQ(p.simPaths(), std::vector<std::string>{bxmlSim});
    // The missing file is passed over silently; the outside one and the model are named.
    EXPECT_EQ(argsOf(log, "@39-206@%s%s"), (std::vector<std::vector<std::string>>{{listedOutside, p.w.resolved()}}));
    EXPECT_EQ(argsOf(log, "@39-207@%s"), (std::vector<std::vector<std::string>>{{model}}));
  }
}

// deleteScopedIPs removes an IP folder inside the working folder but keeps the ip/ parent and the
// composite's member count. It names the foreign IP once. Called with a null composite, it and
// deleteCompositeFileGroup leave filt.bxml in place.
TEST(HDSDspUtilsReset, ScopedIpFoldersGoAndTheirEntriesStay) {
  MsgLogScope log;
  Project p;
  ASSERT_NE(p.composite, nullptr);
  const std::string ip = p.member("ip/fir_ip/fir_ip.xci", HDDATypes::SFT_IP);
  const std::string foreignIp = p.member(p.outside.write("their_ip/their_ip.xci", "theirs"), HDDATypes::SFT_IP);
  const std::string plain = p.member("brindle/filt.vhd", HDDATypes::SFT_VHDL);
  const std::size_t members = p.composite->getNumSrcFiles();

  HDSDspUtils::deleteScopedIPs(p.composite, "filt", p.w.dir);
  EXPECT_FALSE(present(p.w.file("ip/fir_ip")));
  EXPECT_TRUE(present(p.w.file("ip")));
  EXPECT_EQ(readFileText(foreignIp), "theirs");
  EXPECT_TRUE(present(plain));
  EXPECT_EQ(p.composite->getNumSrcFiles(), members);
  EXPECT_EQ(log.ids(), std::vector<std::string>{"@39-206@%s%s"});

  HDSDspUtils::deleteScopedIPs(nullptr, "filt", p.w.dir);
  HDSDspUtils::deleteCompositeFileGroup(nullptr, "filt", p.w.dir);
  EXPECT_TRUE(present(p.w.file("filt.bxml")));
}

// getBxmlSimFiles appends to the vector, keeping the entries already there. It adds members in
// member order and skips any whose UsedInSimulation attribute is false.
TEST(HDSDspUtilsReset, BxmlSimFilesAreTheMembersUsedInSimulation) {
  Project p;
  ASSERT_NE(p.composite, nullptr);
  const std::string a = p.member("brindle/a.vhd", HDDATypes::SFT_VHDL);
  const std::string b = p.member("brindle/b.vhd", HDDATypes::SFT_VHDL);
  const std::string synthOnly = p.member("brindle/c.vhd", HDDATypes::SFT_VHDL);
  std::unique_ptr<HDDASrcFileIter> it(p.composite->createSrcFileIter(nullptr, false));
  while (it->isValid()) {
    HDDASrcFile* f = it->next();
    if (f->getPath() == synthOnly) f->getAttrs()->setUsedInSimulation(false);
  }
  HSTVector<std::string> files{"/already.v"};
  HDSDspUtils::getBxmlSimFiles(p.composite, files);
  EXPECT_EQ(files, (HSTVector<std::string>{"/already.v", a, b}));
}

// deleteCompositeFileGroup removes the instantiation template named after the top and the target
// language: .vho for VHDL, .veo for Verilog. With an empty top it uses the lower-cased source
// name. A top of "../filt" would lead to filt.vho in the working folder, and that file stays. The
// .bxml goes in every case.
TEST(HDSDspUtilsReset, InstantiationTemplateFollowsTopNameAndLanguage) {
  struct Case {
    const char* name;
    const char* top;
    bool verilog;
    const char* removed;
    const char* kept;
  };
  const Case cases[] = {
      {"filt", "filt_top", false, "brindle/filt_top.vho", "brindle/filt_top.veo"},
      {"filt", "filt_top", true, "brindle/filt_top.veo", "brindle/filt_top.vho"},
      {"Filt", "", false, "brindle/filt.vho", "brindle/Filt.vho"},  // no top name: the name in lower case
      {"filt", "../filt", false, nullptr, "filt.vho"},               // no template has such a name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.top + (c.verilog ? " verilog" : " vhdl"));
    MsgLogScope log;
    Project p(c.name, c.top);
    ASSERT_NE(p.composite, nullptr);
    p.db.setTargetLangVerilog(c.verilog);
    if (c.removed) p.w.write(c.removed, "template");
    p.w.write(c.kept, "template");
    p.w.write(std::string(c.name) + ".bxml",
              std::string("<Root><CompositeFile CompositeFileTopName=\"") + c.top + "\"/></Root>\n");
    // Reloads the .bxml just written, so the composite sees this case's top name.
    p.composite->refresh(false, false);
    HDSDspUtils::deleteCompositeFileGroup(p.composite, c.name, p.w.dir);
    if (c.removed) {
      EXPECT_FALSE(present(p.w.file(c.removed)));
    }
    EXPECT_TRUE(present(p.w.file(c.kept)));
    EXPECT_FALSE(present(p.w.file(std::string(c.name) + ".bxml")));
    EXPECT_TRUE(log.ids().empty());
  }
}

// Every name a reset writes or removes, planted as a link that points out of the
// folder: the link goes (or, where it is a folder on the way, stays and leads
// nowhere), what it points at is left exactly as it was, and the reset succeeds.
TEST(HDSDspUtilsReset, LinksPlantedAtEveryNameItTouchesLeadNowhere) {
  struct Case {
    const char* name;  // in the working folder
    bool folder;       // the link points at a folder (else at a file)
    bool keptWithComposite;
    bool keptWithout;
  };
  const Case cases[] = {
      {"filt.bxml", false, false, false},
      {"brindle", true, true, false},
      {"ip", true, true, false},
      {"ip/fir0", true, true, false},
      {"brindle/merrow_ip.tcl", false, false, false},
      {"brindle/merrow_ip.tcl_", false, false, false},
      {"brindle/filt.simset", false, true, false},
      {"brindle/filt_top.vho", false, false, false},
      {"brindle/gen.v", false, false, false},
      {"ProjectGeneration.tcl", false, false, false},
      {"QsPaProject.tcl", false, false, false},
      {"BrindleSubModule.tcl", false, false, false},
      {"qspaintcallback.tcl", false, false, false},
      {"filt_brindle.log", false, false, false},
      {"merrow.log", false, false, false},
      {"merrow.jou", false, false, false},
      {"merrow_2.log", true, false, false},
  };
  for (const bool withComposite : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (withComposite ? " with a composite" : " without"));
      MsgLogScope log;
      Project p;
      ASSERT_NE(p.composite, nullptr);
      p.outside.write("victim/victim.txt", "precious");
      // The link planted at the simset name leads to this list, which names a file inside the
      // working folder.
      p.outside.write("victim.cfg", p.w.file("brindle/listed.vhd") + "\n");
      p.w.write("brindle/listed.vhd", "listed by a foreign list");
      p.member("brindle/other.v", HDDATypes::SFT_VERILOG);
      if (std::string(c.name) == "ip/fir0") {
        fs::create_directories(p.w.file("ip"));
        p.composite->addSrcFile(p.w.file("ip/fir0/fir0.xci"), HDDATypes::SFT_IP, p.status);
      }
      if (std::string(c.name) == "brindle/gen.v") {
        p.composite->addSrcFile(p.w.file("brindle/gen.v"), HDDATypes::SFT_VERILOG, p.status);
      }
      // Clears whatever setup put at this name so the link can take its place.
      fs::remove_all(p.w.file(c.name));
      fs::create_directories(fs::path(p.w.file(c.name)).parent_path());
      const std::string target = p.outside.file(c.folder ? "victim" : "victim.cfg");
      fs::create_symlink(target, p.w.file(c.name));
      const auto before = snapshot(p.outside.path());

      ASSERT_TRUE(HDSDspUtils::cleanUpBrindle(withComposite ? p.composite : nullptr, "filt", p.w.dir,
                                              HDDATypes::GT_ALL, p.status));

      EXPECT_EQ(snapshot(p.outside.path()), before);
      EXPECT_EQ(readFileText(p.w.file("filt.slx")), "model");
      const bool kept = withComposite ? c.keptWithComposite : c.keptWithout;
      // filt.bxml is rewritten as a template, which the two checks below cover.
      if (std::string(c.name) != "filt.bxml") {
        EXPECT_EQ(fs::is_symlink(p.w.file(c.name)), kept);
      }
      // The reset wrote a fresh template of its own, never through a link.
      EXPECT_FALSE(fs::is_symlink(p.w.file("filt.bxml")));
      EXPECT_EQ(readFileText(p.w.file("filt.bxml")).rfind(kTemplateStart, 0), 0u);
      for (const char* failure : {"@39-40@%s", "@39-41@%s", "@39-73@%s", "@39-74@%s"}) EXPECT_FALSE(log.has(failure));
    }
  }
}

// Links to "/" and a bind-mounted member folder: run where every mount but the
// test's own folder is read-only, so that a fault could reach nothing else.
TEST(HDSDspUtilsReset, LinksToTheRootAndMountedFoldersAreNeverEntered) {
  // The body runs inside a mount namespace and returns an empty string on success or the first
  // failed check. The test is skipped if the namespace cannot be set up.
  Project p;
  ASSERT_NE(p.composite, nullptr);
  const std::string mounted = p.w.root.write("mounted/precious.txt", "precious");
  for (const char* name : {"brindle/root_link", "ip/root_link", "merrow_1.log", "QsPaProject.tcl"}) {
    fs::create_directories(fs::path(p.w.file(name)).parent_path());
    fs::create_directory_symlink("/", p.w.file(name));
  }
  // Members reached only through a link to "/".
  p.composite->addSrcFile(p.w.file("ip/root_link/etc/passwd"), HDDATypes::SFT_IP, p.status);
  p.composite->addSrcFile(p.w.file("brindle/root_link/bin"), HDDATypes::SFT_VHDL, p.status);
  p.w.write("brindle/mnt/.keep", "");
  p.w.write("ip/mnt/.keep", "");
  p.composite->addSrcFile(p.w.file("ip/mnt"), HDDATypes::SFT_VHDL, p.status);
  const MountJailOutcome outcome = runInMountNamespace(p.w.root.path(), true, [&]() -> std::string {
    for (const char* mnt : {"brindle/mnt", "ip/mnt"}) {
      // The same folder is bind-mounted at two points inside the working folder; "ip/mnt" is also
      // a member.
      if (::mount(p.w.root.file("mounted").c_str(), p.w.file(mnt).c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return "cannot bind-mount";
      }
    }
    MsgLogScope log;
    if (!HDSDspUtils::cleanUpBrindle(p.composite, "filt", p.w.dir, HDDATypes::GT_ALL, p.status)) return "reset failed";
    if (readFileText(mounted) != "precious") return "a mount was entered";
    // At least one "@39-208@" message must name the mounted member.
    if (argsOf(log, "@39-208@%s").empty()) return "the mounted member was not named";
    // A second reset, with a null composite, must also leave the mount's content alone.
    if (!HDSDspUtils::cleanUpBrindle(nullptr, "filt", p.w.dir, HDDATypes::GT_ALL, p.status)) return "reset failed";
    if (readFileText(mounted) != "precious") return "a mount was entered";
    for (const char* name : {"brindle/root_link", "ip/root_link", "merrow_1.log", "QsPaProject.tcl"}) {
      if (present(p.w.file(name)) && fs::is_symlink(p.w.file(name))) return std::string(name) + " was kept";
    }
    if (!fs::is_directory(p.w.file("brindle/mnt"))) return "the mount point went";
    return std::string();
  });
  if (!outcome.ran) GTEST_SKIP() << outcome.detail;
  EXPECT_EQ(outcome.detail, "");
  EXPECT_EQ(readFileText(mounted), "precious");
}

// A generated member that is a link to the user's file: saving and reloading the
// source keeps it the link it was, so the reset removes the link and not the file.
TEST(HDSDspUtilsReset, ALinkedMemberStaysALinkAcrossSaveAndReload) {
  MsgLogScope log;
  Project p;
  ASSERT_NE(p.composite, nullptr);
  p.w.write("user/keep.v", "the user's own");
  fs::create_directories(p.w.file("brindle"));
  fs::create_symlink("../user/keep.v", p.w.file("brindle/gen.v"));
  p.composite->addSrcFile(p.w.file("brindle/gen.v"), HDDATypes::SFT_VERILOG, p.status);
  ASSERT_TRUE(p.composite->writeBxmlFile(false));
  EXPECT_NE(readFileText(p.w.file("filt.bxml")).find("<File Name=\"brindle/gen.v\""), std::string::npos);
  p.composite->refresh(false, false);
  std::unique_ptr<HDDASrcFileIter> it(p.composite->createSrcFileIter(nullptr, false));
  ASSERT_TRUE(it->isValid());
  EXPECT_EQ(it->next()->getPath(), p.w.file("brindle/gen.v"));

  ASSERT_TRUE(HDSDspUtils::cleanUpBrindle(p.composite, "filt", p.w.dir, HDDATypes::GT_ALL, p.status));
  EXPECT_FALSE(present(p.w.file("brindle/gen.v")));
  EXPECT_EQ(readFileText(p.w.file("user/keep.v")), "the user's own");
}

// A source whose folder is reached through a link: its members come back under
// the same spelling after a reload and go in a reset; nothing beside the link's
// target is touched.
TEST(HDSDspUtilsReset, AWorkingFolderReachedThroughALinkKeepsItsMembers) {
  MsgLogScope log;
  TempDir t;
  t.write("deep/real/filt.slx", "model");
  t.write("brindle/beside.v", "beside the link: not the source's");
  fs::create_directory_symlink(t.file("deep/real"), t.file("wlink"));
  HDDASrcDB db;
  HADAFileSet* set = db.getFileMgr()->createFileSet("sources_1", 0, false);
  HDSDspUtils::createBxmlFileTemplate("filt", t.file("wlink"), "filt_top");
  auto* c = dynamic_cast<HDSDspCompositeFile*>(
      set->addSrcFile(t.file("wlink/filt.slx"), Project::type(HDDATypes::SFT_DSP))->getCompositeFile());
  ASSERT_NE(c, nullptr);
  HDGUIStatus status;
  t.write("deep/real/brindle/a.v", "generated");
  ASSERT_TRUE(c->addSrcFile(t.file("wlink/brindle/a.v"), HDDATypes::SFT_VERILOG, status));
  ASSERT_TRUE(c->addSrcFile(t.file("brindle/beside.v"), HDDATypes::SFT_VERILOG, status));
  c->writeBxmlFile(false);
  c->refresh(false, false);
  std::vector<std::string> paths;
  std::unique_ptr<HDDASrcFileIter> it(c->createSrcFileIter(nullptr, false));
  while (it->isValid()) paths.push_back(it->next()->getPath());
  EXPECT_EQ(paths, (std::vector<std::string>{t.file("wlink/brindle/a.v"), t.file("brindle/beside.v")}));

  ASSERT_TRUE(HDSDspUtils::cleanUpBrindle(c, "filt", t.file("wlink"), HDDATypes::GT_ALL, status));
  EXPECT_FALSE(present(t.file("deep/real/brindle/a.v")));
  EXPECT_EQ(readFileText(t.file("brindle/beside.v")), "beside the link: not the source's");
  EXPECT_EQ(readFileText(t.file("deep/real/filt.slx")), "model");
}

// If the project folder is the working folder or lies inside it, the reset throws HEXAll with
// "@39-203@" naming the working folder, changes nothing and logs nothing. A sibling project folder
// lets the reset succeed. The user's files in the project folder survive in every case.
TEST(HDSDspUtilsReset, TheProjectsFolderOrOneHoldingItIsRefused) {
  struct Case {
    const char* what;
    const char* projectDir;  // relative to the test's root; the working folder is "work"
    bool refused;
  };
  const Case cases[] = {
      {"the project's folder itself", "work", true},
      {"a folder holding the project", "work/project", true},
      {"a sibling of the project", "project", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MsgLogScope log;
    Project p;
    ASSERT_NE(p.composite, nullptr);
    writeToolOutput(p.w);
    housekeeping::writeUserFiles(p.w.root, c.projectDir);
    p.db.setProjectDir(p.w.root.file(c.projectDir));
    const auto before = snapshot(p.w.root.path());
    try {
      // Reaching the next line means no exception, which only the sibling case expects.
      EXPECT_TRUE(HDSDspUtils::cleanUpBrindle(p.composite, "filt", p.w.dir, HDDATypes::GT_ALL, p.status));
      EXPECT_FALSE(c.refused);
    } catch (const HEXAll& e) {
      EXPECT_TRUE(c.refused) << e.what();
      ASSERT_TRUE(e.getMessage().has_value());
      EXPECT_EQ(e.getMessage()->getId(), "@39-203@%s");
      EXPECT_EQ(e.getMessage()->getArgs(), std::vector<std::string>{p.w.dir});
      EXPECT_EQ(snapshot(p.w.root.path()), before);
      EXPECT_TRUE(log.ids().empty());
    }
    for (const auto& f : housekeeping::userFiles()) {
      EXPECT_EQ(readFileText(p.w.root.file(std::string(c.projectDir) + "/" + f.first)), f.second);
    }
  }
}

}  // namespace
