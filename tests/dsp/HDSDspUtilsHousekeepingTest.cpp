#include "dsp/HDSDspUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDAUtils.h"
#include "platform/msg/HEX.h"
#include "tests/dsp/HDSDspUtilsTestPeer.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const char* const kTemplate =
    "<Root MajorVersion=\"0\" MinorVersion=\"18\" xmlns=\"\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"Compositefile.xsd\">\n"
    "<CompositeFile CompositeFileTopName=\"@TOP@\" CanBeSetAsTop=\"false\" CanDisplayChildGraph=\"true\">\n"
    "<Description>A description of the composite file</Description>\n"
    "<Generation Name=\"SYNTHESIS\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
    "<Generation Name=\"IMPLEMENTATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
    "<Generation Name=\"SIMULATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
    "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n"
    "</FileCollection>\n"
    "</CompositeFile>\n"
    "</Root>\n";

std::string templateFor(const std::string& top) {
  std::string text = kTemplate;
  return text.replace(text.find("@TOP@"), 5, top);
}

TEST(HDSDspUtilsTemplate, WrittenOnceWithTheTopNameOrTheSourceName) {
  TempDir work;
  HDSDspUtils::createBxmlFileTemplate("filt", work.path(), "filt_top");
  EXPECT_EQ(readFileText(work.file("filt.bxml")), templateFor("filt_top"));

  HDSDspUtils::createBxmlFileTemplate("fir", work.path() + "/.", "");
  EXPECT_EQ(readFileText(work.file("fir.bxml")), templateFor("fir"));

  // An existing composite file holds the user's generation record: never overwritten.
  work.write("filt.bxml", "<Root>kept</Root>\n");
  HDSDspUtils::createBxmlFileTemplate("filt", work.path(), "other");
  EXPECT_EQ(readFileText(work.file("filt.bxml")), "<Root>kept</Root>\n");

  // Nothing but the composite files is left behind in the folder.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(work.path())) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2u);
}

TEST(HDSDspUtilsTemplate, TheDatabaseReadsItBackAndOddNamesStayData) {
  TempDir work;
  const std::string top = "a\"b<c&d";
  HDSDspUtils::createBxmlFileTemplate("odd", work.path(), top);
  HDDACompositeFile composite(nullptr);
  HDDAUtils::parseCompositeXmlFile(composite, work.file("odd.bxml"));
  EXPECT_EQ(composite.getCompositeFileTopName(), top);
  ASSERT_EQ(composite.getGenerationTargets().size(), 3u);
  for (const auto& target : composite.getGenerationTargets()) {
    EXPECT_EQ(target->getState(), HDDATypes::GS_NOT_GENERATED);
  }
}

TEST(HDSDspUtilsTemplate, UnwritableFolderIsAnError) {
  TempDir work;
  EXPECT_THROW(HDSDspUtils::createBxmlFileTemplate("filt", work.file("missing"), ""), HEXAll);
}

TEST(HDSDspUtilsPaths, ResolvedPathIsCanonicalWithForwardSlashes) {
  TempDir work;
  fs::create_directories(work.file("a/b"));
  fs::create_directory_symlink(work.file("a/b"), work.file("link"));
  const std::string real = fs::canonical(work.file("a/b")).string();

  const std::string backslashed = work.path() + "\\a\\b\\..\\b";
  EXPECT_EQ(HDSDspUtilsTestPeer::resolved(backslashed), real);
  EXPECT_EQ(HDSDspUtilsTestPeer::resolved(work.file("link") + "/"), real);
  EXPECT_EQ(HDSDspUtilsTestPeer::resolved(work.file("a/b/new\\sub")), real + "/new/sub");
  EXPECT_EQ(HDSDspUtilsTestPeer::resolved(""), "");
}

TEST(HDSDspUtilsFolders, CreateDirMakesParentsAndReportsFailure) {
  MsgLogScope log;
  TempDir work;
  HDSDspUtils::createDir(work.file("x/y/z"));
  EXPECT_TRUE(fs::is_directory(work.file("x/y/z")));
  HDSDspUtils::createDir(work.file("x/y/z"));  // already there: fine

  const std::string blocked = work.write("file", "") + "/sub";
  try {
    HDSDspUtils::createDir(blocked);
    ADD_FAILURE() << "expected HEXAll";
  } catch (const HEXAll& e) {
    ASSERT_TRUE(e.getMessage().has_value());
    EXPECT_EQ(e.getMessage()->getId(), "@39-39@%s");
    EXPECT_EQ(e.getMessage()->getArgs(), std::vector<std::string>{blocked});
  }
}

TEST(HDSDspUtilsFolders, CleanDirEmptiesTheFolderAndKeepsIt) {
  TempDir work;
  TempDir outside;
  outside.write("keep.txt", "x");
  work.write("w/a.txt", "a");
  work.write("w/sub/deep/b.txt", "b");
  fs::create_directory_symlink(outside.path(), work.file("w/linked"));

  HDSDspUtils::cleanDir(work.file("w"));
  EXPECT_TRUE(fs::is_directory(work.file("w")));
  EXPECT_TRUE(fs::is_empty(work.file("w")));
  // A link to a folder goes; what it pointed at stays.
  EXPECT_TRUE(fs::exists(outside.file("keep.txt")));

  HDSDspUtils::cleanDir(work.file("none"));  // missing: nothing to do
  HDSDspUtils::cleanDir(work.write("plain", "p"));
  EXPECT_TRUE(fs::exists(work.file("plain")));
}

TEST(HDSDspUtilsFolders, CpDirReplacesTheTargetFolder) {
  MsgLogScope log;
  TempDir work;
  work.write("src/ip.v1/x.xci", "new");
  work.write("dest/ip.v1/stale.txt", "old");

  HDSDspUtilsTestPeer::cpDir(work.file("src/ip.v1/"), work.file("dest"));
  EXPECT_EQ(readFileText(work.file("dest/ip.v1/x.xci")), "new");
  EXPECT_FALSE(fs::exists(work.file("dest/ip.v1/stale.txt")));
  EXPECT_TRUE(fs::exists(work.file("dest")));

  // Copying a folder onto itself leaves it alone rather than deleting it first.
  HDSDspUtilsTestPeer::cpDir(work.file("src/ip.v1"), work.file("src"));
  EXPECT_EQ(readFileText(work.file("src/ip.v1/x.xci")), "new");
  EXPECT_TRUE(log.ids().empty());

  HDSDspUtilsTestPeer::cpDir(work.file("nope"), work.file("dest"));
  EXPECT_EQ(log.ids(), std::vector<std::string>{"@39-50@%s"});
  HDSDspUtilsTestPeer::cpDir("", work.file("dest"));
  EXPECT_EQ(log.ids().size(), 1u);
}

TEST(HDSDspUtilsFolders, CopiesSelectedFilesOfAFolder) {
  struct Case {
    const char* ext;
    const char* pattern;
    bool include;
    std::vector<std::string> copied;
  };
  const Case cases[] = {
      {"ucf", "*", true, {"a_top.UCF", "b.ucf"}},
      {"UCF", "top", true, {"a_top.UCF"}},
      {"ucf", "top", false, {"b.ucf"}},
      {"xdc", "*", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + " " + c.pattern + (c.include ? " include" : " exclude"));
    TempDir work;
    work.write("src/a_top.UCF", "a");
    work.write("src/b.ucf", "b");
    work.write("src/c.vhd", "c");
    work.write("src/d.ucf/inner.txt", "folder named like a file");
    fs::create_directories(work.file("dest"));
    HDSDspUtilsTestPeer::cpFiles(work.file("src"), work.file("dest"), c.ext, c.pattern, c.include);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work.file("dest"))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.copied);
  }
}

TEST(HDSDspUtilsSimSet, ListedPathsAreTrimmedAndBlankLinesSkipped) {
  TempDir work;
  const std::string simset = work.write("brindle/filt.simset", "  /w/a.vhd \n\n\t/w/b.vhd\r\n   \n/w/c.v");
  HSTVector<std::string> files{"/before.v"};
  HDSDspUtils::getSimSetSimFiles(simset, files);
  EXPECT_EQ(files, (HSTVector<std::string>{"/before.v", "/w/a.vhd", "/w/b.vhd", "/w/c.v"}));
  HDSDspUtils::getSimSetSimFiles(work.file("missing.simset"), files);
  EXPECT_EQ(files.size(), 4u);
}

TEST(HDSDspUtilsCleanUp, ToolScriptsAndLogsGoModelAndFoldersStay) {
  MsgLogScope log;
  TempDir work;
  const char* removed[] = {"brindle/merrow_ip.tcl", "brindle/merrow_ip.tcl_", "ProjectGeneration.tcl",
                           "QsPaProject.tcl",       "BrindleSubModule.tcl",   "filt_brindle.log",
                           "merrow.jou",            "merrow_2.log",           "merrow_old.jou"};
  const char* kept[] = {"filt.slx",      "filt.bxml",     "other_brindle.log", "amerrow.log",
                        "merrow.txt",    "merrow.log.gz", "brindle/filt.simset", "merrow.log/inside.txt"};
  for (const char* name : removed) work.write(name, "x");
  for (const char* name : kept) work.write(name, "x");

  HDSDspUtils::cleanUpBrindleMore("filt", work.path());
  for (const char* name : removed) EXPECT_FALSE(fs::exists(work.file(name))) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(work.file(name))) << name;
  EXPECT_TRUE(fs::is_directory(work.file("merrow.log")));
  EXPECT_TRUE(log.ids().empty());
}

TEST(HDSDspUtilsCleanUp, LinksLeadingOutOfTheWorkingFolderAreNotFollowed) {
  MsgLogScope log;
  TempDir work;
  TempDir outside;
  const std::string foreign = outside.write("merrow_ip.tcl", "someone else's");
  const std::string foreignLog = outside.write("merrow.log", "someone else's");
  fs::create_directory_symlink(outside.path(), work.file("brindle"));
  fs::create_symlink(foreignLog, work.file("merrow_9.log"));

  HDSDspUtils::cleanUpBrindleMore("filt", work.path());
  EXPECT_EQ(readFileText(foreign), "someone else's");
  EXPECT_EQ(readFileText(foreignLog), "someone else's");
  EXPECT_TRUE(log.has("@39-74@%s"));
}

}  // namespace
