#include "dsp/HDSDspUtils.h"

#include <gtest/gtest.h>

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
#include "tests/support/MsgLogScope.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The names of everything below `dir`, relative to it, sorted.
std::vector<std::string> listTree(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

// A working folder one level down, so that the models' backups beside it stay inside the test's folder.
struct WorkFolder {
  TempDir root;
  std::string dir = root.file("work");
  std::string file(const std::string& name) const { return dir + "/" + name; }
  void write(const std::string& name, const std::string& text) const { root.write("work/" + name, text); }
};

TEST(HDSDspUtilsReset, WithoutACompositeOnlyTheModelsSurvive) {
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
    w.write("filt.bxml", "<Root>old</Root>\n");
    w.write("brindle/filt.simset", w.file("brindle/filt.vhd") + "\n");
    w.write("brindle/filt.vhd", "generated");
    w.write("merrow.log/inside.log", "a folder is emptied too");
    w.write("notes.txt", "in the working folder");
    HDGUIStatus status;
    status.setFlag(1);

    ASSERT_TRUE(HDSDspUtils::cleanUpBrindle(nullptr, "filt", w.dir, HDDATypes::GT_ALL, status));

    std::vector<std::string> expected = c.models;
    expected.push_back("filt.bxml");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listTree(w.dir), expected);
    for (const auto& m : c.models) EXPECT_EQ(readFileText(w.file(m)), "model " + m);
    EXPECT_NE(readFileText(w.file("filt.bxml")).find("CompositeFileTopName=\"filt\""), std::string::npos);
    EXPECT_EQ(listTree(w.root.path()).size(), expected.size() + 1) << "a backup was left beside the folder";
    EXPECT_EQ(status.getText(), "Deleting generated data for 'filt'...");
    EXPECT_EQ(status.getFlag(), 0);
    EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-36@%s", "@39-58@"}));
  }
}

TEST(HDSDspUtilsReset, AnOlderBackupBesideTheFolderIsNotRestored) {
  MsgLogScope log;
  WorkFolder w;
  w.write("filt.slx", "current");
  w.root.write("filt.tmp12345", "an old .mdl backup");
  HDGUIStatus status;
  ASSERT_TRUE(HDSDspUtils::cleanUpBrindle(nullptr, "filt", w.dir, HDDATypes::GT_ALL, status));
  EXPECT_FALSE(fs::exists(w.file("filt.mdl")));
  EXPECT_EQ(readFileText(w.file("filt.slx")), "current");
  EXPECT_EQ(readFileText(w.root.file("filt.tmp12345")), "an old .mdl backup");
}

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
  explicit Project(const std::string& name = "filt", const std::string& top = "filt_top") {
    w.write(name + ".slx", "model");
    if (!top.empty()) HDSDspUtils::createBxmlFileTemplate(name, w.dir, top);
    HDDASrcFile* src = sources->addSrcFile(w.file(name + ".slx"), type(HDDATypes::SFT_DSP));
    composite = src ? dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile()) : nullptr;
  }
  static const HDDASrcFileType* type(unsigned id) { return HDDATypeMgr::getGlobal()->getSFTForId(id); }
  // Writes a file (under the working folder unless `path` is absolute) and makes it a member.
  std::string member(const std::string& path, HDDATypes::SFTId id) {
    const std::string full = path[0] == '/' ? path : w.file(path);
    fs::create_directories(fs::path(full).parent_path());
    if (!fs::exists(full)) w.root.write(fs::relative(full, w.root.path()).string(), "generated");
    composite->addSrcFile(full, id, status);
    return full;
  }
  std::vector<std::string> simPaths() const {
    std::vector<std::string> out;
    for (const auto& f : sim->getSrcFiles()) out.push_back(f->getPath());
    return out;
  }
};

TEST(HDSDspUtilsReset, WithACompositeItsMembersGoButNothingOutsideTheFolder) {
  MsgLogScope log;
  Project p;
  ASSERT_NE(p.composite, nullptr);
  const std::string generated = p.member("brindle/filt.vhd", HDDATypes::SFT_VHDL);
  const std::string ipInside = p.member("ip/fir_ip/fir_ip.xci", HDDATypes::SFT_IP);
  const std::string memberFolder = p.w.file("brindle/sub");
  p.w.write("brindle/sub/x.txt", "x");
  p.composite->addSrcFile(memberFolder, HDDATypes::SFT_VHDL, p.status);
  // Names that a tampered composite file could hold.
  const std::string foreign = p.member(p.outside.write("design.vhd", "theirs"), HDDATypes::SFT_VHDL);
  const std::string foreignIp = p.member(p.outside.write("their_ip/their_ip.xci", "theirs"), HDDATypes::SFT_IP);
  const std::string climbing = p.w.file("brindle/../../outside_by_dots.v");
  p.w.root.write("outside_by_dots.v", "theirs");
  p.composite->addSrcFile(climbing, HDDATypes::SFT_VERILOG, p.status);
  p.member("top_ip.xci", HDDATypes::SFT_IP);  // its folder is the working folder itself
  p.composite->addSrcFile(p.w.file("filt.slx"), HDDATypes::SFT_VHDL, p.status);  // the model itself
  p.w.write("qspaintcallback.tcl", "puts {}");
  p.w.write("brindle/filt_top.vho", "template");
  p.w.write("brindle/filt_top_stub.vhd", "stub");
  p.w.write("merrow.log", "log");
  ASSERT_GE(p.composite->getNumSrcFiles(), 8u);

  ASSERT_TRUE(HDSDspUtils::cleanUpBrindle(p.composite, "filt", p.w.dir, HDDATypes::GT_ALL, p.status));

  for (const std::string& gone : {generated, ipInside, memberFolder, p.w.file("ip/fir_ip"),
                                  p.w.file("qspaintcallback.tcl"), p.w.file("brindle/filt_top.vho"),
                                  p.w.file("merrow.log")}) {
    EXPECT_FALSE(fs::exists(gone)) << gone;
  }
  EXPECT_EQ(readFileText(foreign), "theirs");
  EXPECT_EQ(readFileText(foreignIp), "theirs");
  EXPECT_EQ(readFileText(p.w.root.file("outside_by_dots.v")), "theirs");
  EXPECT_EQ(readFileText(p.w.file("top_ip.xci")), "generated");
  EXPECT_EQ(readFileText(p.w.file("filt.slx")), "model");
  EXPECT_TRUE(fs::exists(p.w.file("brindle/filt_top_stub.vhd")));
  // The fresh template keeps the source's top name.
  EXPECT_NE(readFileText(p.w.file("filt.bxml")).find("CompositeFileTopName=\"filt_top\""), std::string::npos);

  const auto ids = log.ids();
  EXPECT_EQ(ids.front(), "@39-36@%s");
  EXPECT_EQ(ids.back(), "@39-58@");
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "@39-74@%s"), 3);  // foreign, climbing, the model
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "@39-41@%s"), 2);  // their_ip, the working folder
}

TEST(HDSDspUtilsReset, SimSetListedFilesGoFromDiskAndFromSim1) {
  MsgLogScope log;
  Project p;
  ASSERT_NE(p.composite, nullptr);
  const std::string listedInside = p.w.file("brindle/filt_tb.vhd");
  p.w.write("brindle/filt_tb.vhd", "tb");
  const std::string listedOutside = p.outside.write("shared_pkg.vhd", "theirs");
  const std::string listedMissing = p.w.file("brindle/gone.vhd");
  const std::string bxmlSim = p.member("brindle/filt.vhd", HDDATypes::SFT_VHDL);
  p.w.write("brindle/filt.simset",
            "  " + listedInside + "  \n\n" + listedMissing + "\n" + listedOutside + "\n" + p.w.file("filt.slx") + "\n");
  for (const std::string& f : {listedInside, listedOutside, bxmlSim}) {
    ASSERT_NE(p.sim->addSrcFile(f, Project::type(HDDATypes::SFT_VHDL)), nullptr);
  }

  ASSERT_TRUE(HDSDspUtils::cleanUpBrindle(p.composite, "filt", p.w.dir, HDDATypes::GT_ALL, p.status));

  EXPECT_FALSE(fs::exists(listedInside));
  EXPECT_FALSE(fs::exists(p.w.file("brindle/filt.simset")));
  EXPECT_EQ(readFileText(listedOutside), "theirs");
  EXPECT_EQ(readFileText(p.w.file("filt.slx")), "model");
  EXPECT_TRUE(p.simPaths().empty());
  // The missing file is passed over silently; the outside one and the model are named.
  std::vector<std::string> warned;
  for (const auto& m : log.messages()) {
    if (m.getId() == "@39-74@%s") warned.push_back(m.getArgs().at(0));
  }
  EXPECT_EQ(warned, (std::vector<std::string>{listedOutside, p.w.file("filt.slx")}));
}

TEST(HDSDspUtilsReset, ScopedIpFoldersGoAndTheirEntriesStay) {
  MsgLogScope log;
  Project p;
  ASSERT_NE(p.composite, nullptr);
  const std::string ip = p.member("ip/fir_ip/fir_ip.xci", HDDATypes::SFT_IP);
  const std::string foreignIp = p.member(p.outside.write("their_ip/their_ip.xci", "theirs"), HDDATypes::SFT_IP);
  const std::string plain = p.member("brindle/filt.vhd", HDDATypes::SFT_VHDL);
  const std::size_t members = p.composite->getNumSrcFiles();

  HDSDspUtils::deleteScopedIPs(p.composite, "filt", p.w.dir);
  EXPECT_FALSE(fs::exists(p.w.file("ip/fir_ip")));
  EXPECT_TRUE(fs::exists(p.w.file("ip")));
  EXPECT_EQ(readFileText(foreignIp), "theirs");
  EXPECT_TRUE(fs::exists(plain));
  EXPECT_EQ(p.composite->getNumSrcFiles(), members);
  EXPECT_EQ(log.ids(), std::vector<std::string>{"@39-41@%s"});

  HDSDspUtils::deleteScopedIPs(nullptr, "filt", p.w.dir);
  HDSDspUtils::deleteCompositeFileGroup(nullptr, "filt", p.w.dir);
  EXPECT_TRUE(fs::exists(p.w.file("filt.bxml")));
}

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.verilog ? " verilog" : " vhdl"));
    MsgLogScope log;
    Project p(c.name, c.top);
    ASSERT_NE(p.composite, nullptr);
    p.db.setTargetLangVerilog(c.verilog);
    p.w.write(c.removed, "template");
    p.w.write(c.kept, "template");
    p.w.write(std::string(c.name) + ".bxml", "<Root/>\n");
    HDSDspUtils::deleteCompositeFileGroup(p.composite, c.name, p.w.dir);
    EXPECT_FALSE(fs::exists(p.w.file(c.removed)));
    EXPECT_TRUE(fs::exists(p.w.file(c.kept)));
    EXPECT_FALSE(fs::exists(p.w.file(std::string(c.name) + ".bxml")));
    EXPECT_TRUE(log.ids().empty());
  }
}

TEST(HDSDspUtilsReset, AFailedBackupStopsBeforeAnythingIsDeleted) {
  MsgLogScope log;
  WorkFolder w;
  w.write("filt.mdl", "model");
  w.write("brindle/filt.vhd", "generated");
  fs::create_directories(w.root.file("filt.tmp12345"));  // the backup cannot be written there
  HDGUIStatus status;
  EXPECT_FALSE(HDSDspUtils::cleanUpBrindle(nullptr, "filt", w.dir, HDDATypes::GT_ALL, status));
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-36@%s", "@39-57@"}));
  EXPECT_EQ(readFileText(w.file("brindle/filt.vhd")), "generated");
  EXPECT_EQ(readFileText(w.file("filt.mdl")), "model");
}

}  // namespace
