/*
 * Exercises file sets in a source database: creating and finding sets, adding, finding and
 * removing source files, searching folders, and composite sources whose members are read from a
 * .bxml file of the same stem beside them. Each test gets a fresh temporary folder, database and
 * "sources_1" set from the FileSets fixture. Before each test, the DSP kind is given a constructor
 * through HDDAUtils, so adding such a file builds its composite. The walk helper drains a
 * composite's iterator into a list of paths, so order and filtering compare as plain vectors.
 */
#include "platform/da/HADAFileSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/da/HADAFileMgr.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFilter.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDDAUtils.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

// Builds a minimal .bxml text with top name "t", one synthesis target in the generated state, and
// the given File elements inside the SOURCES collection; an empty argument gives a composite with
// no members.
std::string bxmlWith(const std::string& members) {
  return "<Root>\n<CompositeFile CompositeFileTopName=\"t\">\n"
         "<Generation Name=\"SYNTHESIS\" State=\"GENERATED\" Timestamp=\"1\"/>\n"
         "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n" +
         members + "</FileCollection>\n</CompositeFile>\n</Root>\n";
}

// Paths come in iteration order; with includeSelf true the composite's own parent file comes
// first, as IterationFollowsTheFilter checks.
std::vector<std::string> walk(const HDDACompositeFile& c, const HDDASrcFilter* filter, bool includeSelf) {
  std::vector<std::string> out;
  std::unique_ptr<HDDASrcFileIter> it(c.createSrcFileIter(filter, includeSelf));
  while (it->isValid()) out.push_back(it->next()->getPath());
  // Once isValid is false, next must return null rather than run past the end.
  EXPECT_EQ(it->next(), nullptr);
  return out;
}

class FileSets : public ::testing::Test {
protected:
  void SetUp() override {
    // The plain base stands in for a composite kind; registered once per program.
    HDDAUtils::registerCompositeFileCtor(HDDATypes::SFT_DSP,
                                         [](HDDASrcFile* src) { return new HDDACompositeFile(src); });
  }

  TempDir dir;
  HDDASrcDB db;
  // Made in the fixture, so every test starts with one empty set of type 0, and the name
  // "sources_1" is already taken.
  HADAFileSet* set = db.getFileMgr()->createFileSet("sources_1", 0, true);
  // Collects the messages of the search and add calls that take a status.
  HDGUIStatus status;
};

TEST_F(FileSets, CreateAndFindFileSets) {
  HADAFileMgr* mgr = db.getFileMgr();
  EXPECT_EQ(mgr->getFileSet("sources_1"), set);
  EXPECT_EQ(set->getSrcDB(), &db);
  EXPECT_EQ(mgr->getFileSet("sim_1"), nullptr);
  HADAFileSet* sim = mgr->createFileSet("sim_1", 3, true);
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(sim->getType(), 3);
  // A second set of the same name, or a set with an empty name, is refused with null.
  EXPECT_EQ(mgr->createFileSet("sim_1", 3, true), nullptr);
  EXPECT_EQ(mgr->createFileSet("", 3, true), nullptr);
}

TEST_F(FileSets, AddFindAndRemoveFiles) {
  HDDASrcFile* v = set->addSrcFile(dir.write("a.v", ""), sft(0));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getCompositeFile(), nullptr);
  // Lookup normalises the path, so a detour through x/.. finds the same file.
  EXPECT_EQ(set->getSrcFile(dir.path() + "/x/../a.v"), v);
  // Adding the same path twice, or adding with no file type, returns null.
  EXPECT_EQ(set->addSrcFile(dir.file("a.v"), sft(0)), nullptr);
  EXPECT_EQ(set->addSrcFile(dir.file("b.v"), nullptr), nullptr);
  // With true, an unset library falls back to the database default, which starts as "work" and
  // follows setDefaultLibrary; with false, the file's own empty setting comes back.
  EXPECT_EQ(v->getLibrary(true), "work");
  db.setDefaultLibrary("lib_p");
  EXPECT_EQ(v->getLibrary(true), "lib_p");
  EXPECT_EQ(v->getLibrary(false), "");

  // Built against the set but never added to it.
  HDDASrcFile stranger(dir.file("z.v"), sft(0), set, nullptr);
  // A list holding a file not in the set makes the call report false, yet a.v is still removed, as
  // the next check shows.
  EXPECT_FALSE(set->delSrcFiles({&stranger, v}, false));
  EXPECT_EQ(set->getSrcFile(dir.file("a.v")), nullptr);
}

TEST_F(FileSets, SearchAndAddFilesAndFolders) {
  dir.write("src/a.vhd", "");
  dir.write("src/sub/b.v", "");
  dir.write("src/notes.txt", "");
  const std::string c = dir.write("c.v", "");
  set->addSrcFile(c, sft(0));

  HSTVector<std::string> found;
  // Only the two HDL files under src are listed, in this order; the text file, c.v and the missing
  // path are not.
  set->searchForSrcFiles({dir.file("src"), c, dir.file("missing.v")}, true, found, status);
  EXPECT_EQ(found, (HSTVector<std::string>{dir.file("src/a.vhd"), dir.file("src/sub/b.v")}));
  found.clear();
  // With the second argument false, the same folder yields nothing.
  set->searchForSrcFiles({dir.file("src")}, false, found, status);
  EXPECT_TRUE(found.empty());

  // The text file has no known kind, so not everything could be added.
  EXPECT_FALSE(set->addSrcFilesAndDirs({dir.file("src"), c}, true, status, true));
  EXPECT_NE(set->getSrcFile(dir.file("src/sub/b.v")), nullptr);
  EXPECT_EQ(set->getSrcFile(dir.file("src/a.vhd"))->getSrcFileType()->getId(), 4u);
  // Adding c.v again reports true when the last argument is true and false when it is false, so
  // that flag decides whether a file already present counts as a failure.
  EXPECT_TRUE(set->addSrcFilesAndDirs({c}, false, status, true));
  EXPECT_FALSE(set->addSrcFilesAndDirs({c}, false, status, false));
  // A path that does not exist makes the whole call report false.
  EXPECT_FALSE(set->addSrcFilesAndDirs({dir.file("missing.v")}, false, status, true));
}

TEST_F(FileSets, CompositeKindIsBuiltThroughItsFactoryAndLoaded) {
  dir.write("filt.bxml", bxmlWith("<File Name=\"brindle/filt.vhd\" Type=\"VHDL\"/>\n"));
  // The .mdl file itself is never written; only filt.bxml beside it is read.
  HDDASrcFile* src = set->addSrcFile(dir.file("filt.mdl"), sft(HDDATypes::SFT_DSP));
  ASSERT_NE(src, nullptr);
  HDDACompositeFile* c = src->getCompositeFile();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getParentSrcFile(), src);
  EXPECT_EQ(c->getCompositeFileTopName(), "t");
  // The lower-case name is matched against the SYNTHESIS entry in the .bxml.
  EXPECT_EQ(c->getGeneratedStateFor("Synthesis", true), HDDATypes::GS_GENERATED);
  // Member names in the .bxml are relative to its folder, so brindle/filt.vhd becomes a path under
  // the temporary folder.
  EXPECT_EQ(walk(*c, nullptr, false), std::vector<std::string>{dir.file("brindle/filt.vhd")});
}

// A source whose own file is broken, or includes itself, joins the set empty: it
// is there to be mended or taken out, and says why in a warning and its load error.
TEST_F(FileSets, BrokenCompositeFileJoinsEmptyWithItsReason) {
  MsgLogScope log;
  // Three failures are tried: truncated XML, two files that each list the other, and one that
  // lists itself.
  dir.write("filt.bxml", "<Root>");
  dir.write("a.bxml", bxmlWith("<File Name=\"b.mdl\" Type=\"DSP\"/>\n"));
  dir.write("b.bxml", bxmlWith("<File Name=\"a.mdl\" Type=\"DSP\"/>\n"));
  dir.write("self.bxml", bxmlWith("<File Name=\"self.mdl\" Type=\"DSP\"/>\n"));
  for (const char* name : {"filt", "a", "self"}) {
    SCOPED_TRACE(name);
    // Each round starts with an empty log, so exactly one message is expected.
    ComMsgMgr::clearLog();
    HDDASrcFile* f = set->addSrcFile(dir.file(std::string(name) + ".mdl"), sft(HDDATypes::SFT_DSP));
    ASSERT_NE(f, nullptr);
    const HDDACompositeFile& c = *f->getCompositeFile();
    EXPECT_EQ(c.getNumSrcFiles(), 0u);
    EXPECT_TRUE(c.getGenerationTargets().empty());
    // One warning whose two arguments are the source's path and its load error.
    ASSERT_EQ(log.ids(), std::vector<std::string>{"@39-440@%s%s"});
    EXPECT_EQ(log.messages()[0].getArgs()[0], f->getPath());
    EXPECT_EQ(log.messages()[0].getArgs()[1], c.getLoadError());
    EXPECT_NE(c.getLoadError(), "");
  }
  // For the truncated case, the load error names the .bxml file that failed.
  EXPECT_NE(set->getSrcFile(dir.file("filt.mdl"))->getCompositeFile()->getLoadError().find(dir.file("filt.bxml")),
            std::string::npos);
  // Mended, it loads at the next refresh and the reason is gone.
  dir.write("filt.bxml", bxmlWith(""));
  HDDACompositeFile& filt = *set->getSrcFile(dir.file("filt.mdl"))->getCompositeFile();
  // refresh rereads the mended file, and bxmlWith supplies the one synthesis target counted below.
  filt.refresh(false, false);
  EXPECT_EQ(filt.getLoadError(), "");
  EXPECT_EQ(filt.getGenerationTargets().size(), 1u);
}

// What a source added follows its list: in the list's order, where its first file
// was; what the list dropped goes; a user's file of a listed name stays theirs and
// where it is; a file kept keeps its entry.
TEST_F(FileSets, FilesAddedByASourceFollowItsList) {
  const std::string src = dir.file("filt.mdl");
  std::vector<std::string> f;
  for (const char* n : {"a.vhd", "b.vhd", "c.vhd", "user.vhd", "tb.vhd", "d.v"}) f.push_back(dir.write(n, ""));
  // Lists the set's files by name in order, adding * to each file that records the source that
  // added it.
  const auto paths = [&] {
    std::vector<std::string> out;
    for (const auto& e : set->getSrcFiles()) {
      out.push_back(std::filesystem::path(e->getPath()).filename().string() + (e->getAddedBy().empty() ? "" : "*"));
    }
    return out;
  };
  ASSERT_NE(set->addSrcFile(dir.write("first.vhd", ""), sft(4)), nullptr);
  // All three listed files are new to the set, so all three are returned, and they follow
  // first.vhd in list order.
  EXPECT_EQ(set->setFilesAddedBy(src, {f[0], f[1], f[4]}).size(), 3u);
  // The user's own file goes after them, not among them.
  ASSERT_NE(set->addSrcFile(f[3], sft(4)), nullptr);
  EXPECT_EQ(paths(), (std::vector<std::string>{"first.vhd", "a.vhd*", "b.vhd*", "tb.vhd*", "user.vhd"}));
  set->getSrcFile(f[1])->setLibrary("kept_lib");

  // The test bench dropped, a new file before b, the user's file listed, a missing and a folder passed over.
  EXPECT_EQ(set->setFilesAddedBy(src, {f[2], f[1], f[3], dir.file("gone.vhd"), dir.path(), f[0]}).size(), 1u);
  EXPECT_EQ(paths(), (std::vector<std::string>{"first.vhd", "c.vhd*", "b.vhd*", "a.vhd*", "user.vhd"}));
  EXPECT_EQ(set->getSrcFile(f[1])->getLibrary(false), "kept_lib");
  EXPECT_TRUE(set->getSrcFile(f[3])->getAddedBy().empty());

  // Another source's files are its own; an empty list takes out all of this one's.
  set->setFilesAddedBy(dir.file("lp.mdl"), {f[5], f[0]});
  set->setFilesAddedBy(src, {});
  EXPECT_EQ(paths(), (std::vector<std::string>{"first.vhd", "user.vhd", "d.v*"}));
  EXPECT_EQ(set->getSrcFile(f[5])->getAddedBy(), dir.file("lp.mdl"));
  EXPECT_EQ(set->getSrcFile(f[0]), nullptr);
}

TEST_F(FileSets, IterationFollowsTheFilter) {
  // child.bxml gives the nested composite one simulation member and one synthesis member.
  dir.write("child.bxml", bxmlWith("<File Name=\"c_sim.vhd\" Type=\"VHDL\"><UsedIn Val=\"SIMULATION\"/></File>\n"
                                   "<File Name=\"c_syn.vhd\" Type=\"VHDL\"><UsedIn Val=\"SYNTHESIS\"/></File>\n"));
  dir.write("top.bxml",
            bxmlWith("<File Name=\"sim.v\" Type=\"VERILOG\"><UsedIn Val=\"SIMULATION\"/></File>\n"
                     "<File Name=\"off.v\" Type=\"VERILOG\"><Properties IsEnabled=\"false\"/>"
                     "<UsedIn Val=\"SIMULATION\"/></File>\n"
                     "<File Name=\"child.mdl\" Type=\"DSP\"><UsedIn Val=\"SYNTHESIS\"/></File>\n"));
  HDDASrcFile* top = set->addSrcFile(dir.file("top.mdl"), sft(HDDATypes::SFT_DSP));
  const HDDACompositeFile& c = *top->getCompositeFile();

  // With no filter, only top's direct members are listed, the disabled off.v included, and the
  // nested composite is one entry.
  EXPECT_EQ(walk(c, nullptr, false),
            (std::vector<std::string>{dir.file("sim.v"), dir.file("off.v"), dir.file("child.mdl")}));
  EXPECT_EQ(walk(c, nullptr, true).front(), dir.file("top.mdl"));

  HDDASrcFilter sim;
  sim.setExamineCompositeSrcs(true);
  sim.setUsedInSimulationFilter(true, false);
  // With composites examined and the simulation filter on, child.mdl is not listed, and of its
  // members only c_sim.vhd is.
  EXPECT_EQ(walk(c, &sim, false),
            (std::vector<std::string>{dir.file("sim.v"), dir.file("off.v"), dir.file("c_sim.vhd")}));
  sim.setExcludeDisabled(true);
  // Excluding disabled files then drops off.v, whose IsEnabled is false.
  EXPECT_EQ(walk(c, &sim, false), (std::vector<std::string>{dir.file("sim.v"), dir.file("c_sim.vhd")}));
}

TEST_F(FileSets, BaseGenerationStatesAndReset) {
  // No top name and no members: synthesis is generated, simulation is stale and implementation has
  // no entry.
  dir.write("filt.bxml",
            "<Root><CompositeFile>\n"
            "<Generation Name=\"SYNTHESIS\" State=\"GENERATED\" Timestamp=\"1\"/>\n"
            "<Generation Name=\"SIMULATION\" State=\"STALE\" Timestamp=\"1\"/>\n"
            "</CompositeFile></Root>\n");
  HDDACompositeFile& c = *set->addSrcFile(dir.file("filt.mdl"), sft(HDDATypes::SFT_DSP))->getCompositeFile();
  EXPECT_EQ(c.getGeneratedStateFor("Synthesis", false), HDDATypes::GS_GENERATED);
  // A target with no Generation element reads as not generated.
  EXPECT_EQ(c.getGeneratedStateFor("Implementation", false), HDDATypes::GS_NOT_GENERATED);
  // With one target generated and one stale, "All" reads as stale.
  EXPECT_EQ(c.getGeneratedStateFor("All", false), HDDATypes::GS_STALE);
  EXPECT_FALSE(c.isFullyGenerated());
  // This composite reports success for synthesis and failure for simulation.
  EXPECT_TRUE(c.generateFor({"Synthesis"}, status, false));
  EXPECT_FALSE(c.generateFor({"Simulation"}, status, false));

  // Resetting synthesis makes it not generated, and "All" then reads as not generated too.
  c.reset({"Synthesis"}, status);
  EXPECT_EQ(c.getGeneratedStateFor("Synthesis", false), HDDATypes::GS_NOT_GENERATED);
  EXPECT_EQ(c.getGeneratedStateFor("All", false), HDDATypes::GS_NOT_GENERATED);
}

}  // namespace

namespace {

TEST_F(FileSets, CopyToAndUpdateWritesTheCopyWithMovedMembers) {
  // One member relative to the .bxml folder and one absolute path outside it.
  dir.write("a/filt.bxml", bxmlWith("<File Name=\"brindle/x.vhd\" Type=\"VHDL\"/>\n"
                                    "<File Name=\"/other/y.vhd\" Type=\"VHDL\"/>\n"));
  HDDACompositeFile& c = *set->addSrcFile(dir.file("a/filt.mdl"), sft(HDDATypes::SFT_DSP))->getCompositeFile();
  HUTFile(dir.file("b")).mkDirRecursive();
  // The copy goes into b; the member that lay under a is moved to lie under b, while the absolute
  // path outside a stays as it was.
  ASSERT_TRUE(c.copyToAndUpdate(dir.file("b"), dir.file("a"), dir.file("b")));
  const HDDACompositeFile& copy =
      *set->addSrcFile(dir.file("b/filt.mdl"), sft(HDDATypes::SFT_DSP))->getCompositeFile();
  EXPECT_EQ(walk(copy, nullptr, false), (std::vector<std::string>{dir.file("b/brindle/x.vhd"), "/other/y.vhd"}));
  // The original composite keeps its own member paths.
  EXPECT_EQ(walk(c, nullptr, false), (std::vector<std::string>{dir.file("a/brindle/x.vhd"), "/other/y.vhd"}));
  // A destination folder that does not exist makes the copy fail.
  EXPECT_FALSE(c.copyToAndUpdate(dir.file("missing"), "", ""));
}

}  // namespace
