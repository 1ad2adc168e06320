/*
 * Tests for the housekeeping helpers of HDSDspUtils: writing a composite .bxml template, resolving
 * paths, making and copying folders, reading simset lists and emptying a working folder. Each test
 * builds a tree in a TempDir, calls one helper directly or through HDSDspUtilsTestPeer, and then
 * checks the resulting tree. Failures are checked through the id and arguments of the HEXAll
 * thrown. Messages that are only logged are checked through the MsgLogScope, which is created
 * before the call so that it records what the call logs. The housekeeping fixture supplies the
 * user files, tree listings and snapshots that the cleaning tests compare against.
 */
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
#include "tests/dsp/CompositeTemplate.h"
#include "tests/dsp/HDSDspUtilsTestPeer.h"
#include "tests/dsp/HousekeepingFixture.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using dsptest::compositeTemplate;

// The file is named after the source "filt", but the template takes the top name "filt_top". With
// an empty top name, as in the "fir" call, the template falls back to the source name.
TEST(HDSDspUtilsTemplate, WrittenOnceWithTheTopNameOrTheSourceName) {
  TempDir work;
  HDSDspUtils::createBxmlFileTemplate("filt", work.path(), "filt_top");
  EXPECT_EQ(readFileText(work.file("filt.bxml")), compositeTemplate("filt_top"));

  // A folder given with a trailing "/." still gets the file directly inside it.
  HDSDspUtils::createBxmlFileTemplate("fir", work.path() + "/.", "");
  EXPECT_EQ(readFileText(work.file("fir.bxml")), compositeTemplate("fir"));

  // An existing composite file holds the user's generation record: never overwritten.
  work.write("filt.bxml", "<Root>kept</Root>\n");
  HDSDspUtils::createBxmlFileTemplate("filt", work.path(), "other");
  EXPECT_EQ(readFileText(work.file("filt.bxml")), "<Root>kept</Root>\n");

  // Nothing but the composite files is left behind in the folder.
  std::size_t entries = 0;
  // Only regular files are counted, and exactly two are expected: filt.bxml and fir.bxml. A third
  // file would mean a temporary or backup copy was left behind.
  for (const auto& e : fs::directory_iterator(work.path())) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2u);
}

TEST(HDSDspUtilsTemplate, TheDatabaseReadsItBackAndOddNamesStayData) {
  TempDir work;
  // The quote, angle bracket and ampersand are characters that XML markup gives meaning to.
  // Parsing the file back shows they were stored as text, not as markup.
  const std::string top = "a\"b<c&d";
  HDSDspUtils::createBxmlFileTemplate("odd", work.path(), top);
  HDDACompositeFile composite(nullptr);
  HDDAUtils::parseCompositeXmlFile(composite, work.file("odd.bxml"));
  EXPECT_EQ(composite.getCompositeFileTopName(), top);
  // The template is expected to list exactly three generation targets, and the loop checks that
  // each starts as GS_NOT_GENERATED.
  ASSERT_EQ(composite.getGenerationTargets().size(), 3u);
  for (const auto& target : composite.getGenerationTargets()) {
    EXPECT_EQ(target->getState(), HDDATypes::GS_NOT_GENERATED);
  }
}

// A top name is refused when it holds a control character or a byte that is not valid UTF-8, such
// as the lone 0xE9. The expected message shows each offending byte as an uppercase \xHH escape, so
// "\n" (0x0A) appears as \x0A. The two-byte UTF-8 sequence for é is valid and is accepted.
TEST(HDSDspUtilsTemplate, ATopNameThatWouldNotComeBackIsRefused) {
  struct Case {
    std::string top;
    const char* shown;  // null: accepted
  };
  const Case cases[] = {
      {"line\nbreak", "line\\x0Abreak"},
      {"car\rriage", "car\\x0Driage"},
      {"a\tb", "a\\x09b"},
      {"esc\x1b[0m", "esc\\x1B[0m"},
      {"latin\xe9", "latin\\xE9"},
      {"caf\xc3\xa9_top", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    TempDir work;
    try {
      HDSDspUtils::createBxmlFileTemplate("filt", work.path(), c.top);
      // Reaching this line means nothing was thrown, so the case must be one whose shown form is
      // null.
      EXPECT_EQ(c.shown, nullptr);
      EXPECT_EQ(readFileText(work.file("filt.bxml")), compositeTemplate(c.top));
    } catch (const HEXAll& e) {
      ASSERT_NE(c.shown, nullptr);
      ASSERT_TRUE(e.getMessage().has_value());
      EXPECT_EQ(e.getMessage()->getId(), "@39-213@%s");
      EXPECT_EQ(e.getMessage()->getArgs(), std::vector<std::string>{c.shown});
      // A refused name writes nothing, not even a partial file.
      EXPECT_TRUE(fs::is_empty(work.path()));
    }
  }
}

// The folder "missing" does not exist, so the file cannot be created. The first message argument
// is the full target path, which is the folder joined with "/filt.bxml".
TEST(HDSDspUtilsTemplate, UnwritableFolderIsAnError) {
  TempDir work;
  try {
    HDSDspUtils::createBxmlFileTemplate("filt", work.file("missing"), "");
    ADD_FAILURE() << "expected an error";
  } catch (const HEXAll& e) {
    ASSERT_TRUE(e.getMessage().has_value());
    EXPECT_EQ(e.getMessage()->getId(), "@39-390@%s%s");
    EXPECT_EQ(e.getMessage()->getArgs()[0], work.file("missing") + "/filt.bxml");
  }
}

// The resolver turns backslashes into separators, collapses "..", follows symlinks and drops a
// trailing slash. A tail that does not exist yet, "new\sub", is added as "/new/sub" to the
// canonical existing prefix. An empty path stays empty.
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

// createDir makes every missing parent, and calling it again on an existing folder is not an
// error.
TEST(HDSDspUtilsFolders, CreateDirMakesParentsAndReportsFailure) {
  MsgLogScope log;
  TempDir work;
  HDSDspUtils::createDir(work.file("x/y/z"));
  EXPECT_TRUE(fs::is_directory(work.file("x/y/z")));
  HDSDspUtils::createDir(work.file("x/y/z"));  // already there: fine

  // work.write returns the path of the file it wrote. Adding "/sub" asks for a folder under a
  // regular file, which cannot be created, so the error carries that path.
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

// A working folder that an earlier source "filt" used, with the tool's output,
// the user's own things, and members that its composite file lists.
struct UsedFolder {
  // t must be declared before w, because w is initialised from t.file().
  TempDir t;
  std::string w = t.file("w");
  UsedFolder() {
    t.write("outside/theirs.v", "theirs");
    t.write("w/filt.slx", "model");
    // The composite lists four members: a generated file under brindle/, a generated file at the
    // top, a file outside the folder reached through "..", and the model filt.slx itself.
    t.write("w/filt.bxml", "<Root MajorVersion=\"0\" MinorVersion=\"18\">\n"
                           "<CompositeFile CompositeFileTopName=\"filt\">\n"
                           "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n"
                           "<File Name=\"brindle/gen.v\" Type=\"VERILOG\"/>\n"
                           "<File Name=\"top_gen.vhd\" Type=\"VHDL\"/>\n"
                           "<File Name=\"../outside/theirs.v\" Type=\"VERILOG\"/>\n"
                           "<File Name=\"filt.slx\" Type=\"VHDL\"/>\n"
                           "</FileCollection>\n</CompositeFile>\n</Root>\n");
    t.write("w/brindle/gen.v", "generated");
    // The simset lists one test bench by absolute path and one by a path relative to the folder.
    t.write("w/brindle/filt.simset", t.file("w/listed_tb.vhd") + "\nlisted_rel.vhd\n");
    t.write("w/listed_tb.vhd", "tb");
    t.write("w/listed_rel.vhd", "tb");
    t.write("w/top_gen.vhd", "generated");
    t.write("w/ip/fir0/fir0.xci", "ip");
    for (const char* f : {"BrindleSubModule.tcl", "ProjectGeneration.tcl", "QsPaProject.tcl", "qspaintcallback.tcl",
                          "filt_brindle.log", "merrow.log", "merrow_3.jou"}) {
      t.write(std::string("w/") + f, "tool");
    }
    housekeeping::writeUserFiles(t, "w");
    t.write("w/notes.txt", "mine");
    // A folder whose name starts like a log file, to check that only files are taken as logs.
    t.write("w/merrow.log.d/keep.txt", "a folder, not a log");
    // A link to the outside folder, whose contents must survive the cleaning.
    fs::create_directory_symlink(t.file("outside"), t.file("w/linked"));
  }
};

// Only user content is expected to remain: the fixture's user files, notes.txt, the model, the
// link and the folder named like a log. Listed members, the test benches from the simset, ip/,
// brindle/, tool scripts and logs are expected to go. The outside snapshot proves that neither the
// "../outside" member nor the link's target was touched.
TEST(HDSDspUtilsCleanDir, TakesOnlyWhatTheToolMadeAndNamesTheRestOnce) {
  MsgLogScope log;
  UsedFolder u;
  const auto outsideBefore = housekeeping::snapshot(u.t.file("outside"));
  HDSDspUtils::cleanDir(HDSDspWorkingFolder(u.w, ""), "filt");

  EXPECT_EQ(housekeeping::listTree(u.w),
            (std::vector<std::string>{".ssh", ".ssh/id_rsa", "Documents", "Documents/thesis.tex", "filt.slx", "linked",
                                      "merrow.log.d", "merrow.log.d/keep.txt", "notes.txt", "other_project",
                                      "other_project/top.v"}));
  for (const auto& f : housekeeping::userFiles()) EXPECT_EQ(readFileText(u.w + "/" + f.first), f.second);
  EXPECT_EQ(readFileText(u.w + "/filt.slx"), "model");
  EXPECT_EQ(housekeeping::snapshot(u.t.file("outside")), outsideBefore);
  // One @39-209 message names the canonical folder and then the top-level names left, in sorted
  // order and separated by ", ".
  EXPECT_EQ(housekeeping::argsOf(log, "@39-209@%s%s"),
            (std::vector<std::vector<std::string>>{
                {fs::canonical(u.w).string(), ".ssh, Documents, linked, merrow.log.d, notes.txt, other_project"}}));
  EXPECT_EQ(housekeeping::argsOf(log, "@39-206@%s%s").size(), 1u);  // the member outside
  // filt.slx is listed as a member but kept, and @39-207 names it once by its canonical path.
  EXPECT_EQ(housekeeping::argsOf(log, "@39-207@%s"),
            (std::vector<std::vector<std::string>>{{fs::canonical(u.w).string() + "/filt.slx"}}));
}

// Each refusal must leave the whole temp tree unchanged and log nothing, because the refusal is
// thrown, not logged. A folder without filt.bxml gives @39-205. A source name with ".." or a
// separator gives @39-204. An empty folder is left alone without any message.
TEST(HDSDspUtilsCleanDir, RefusesAFolderThatIsNotAnEarlierSourcesOfThatName) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // under the folder
    const char* name;
    const char* error;  // null: nothing to do, no message
  };
  const Case cases[] = {
      {"another source's folder", {"fir.bxml", "brindle/fir.vhd"}, "filt", "@39-205@%s%s"},
      {"a user's folder", {"Documents/thesis.tex", ".ssh/id_rsa"}, "filt", "@39-205@%s%s"},
      {"an empty folder", {}, "filt", nullptr},
      {"a name that climbs out", {"filt.bxml"}, "../filt", "@39-204@%s"},
      {"a name with a separator", {"filt.bxml"}, "a/filt", "@39-204@%s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MsgLogScope log;
    TempDir t;
    fs::create_directories(t.file("w"));
    for (const auto& f : c.files) t.write("w/" + f, "x");
    const auto before = housekeeping::snapshot(t.path());
    try {
      HDSDspUtils::cleanDir(HDSDspWorkingFolder(t.file("w"), ""), c.name);
      EXPECT_EQ(c.error, nullptr);
    } catch (const HEXAll& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      ASSERT_TRUE(e.getMessage().has_value());
      EXPECT_EQ(e.getMessage()->getId(), c.error);
    }
    EXPECT_EQ(housekeeping::snapshot(t.path()), before);
    EXPECT_TRUE(log.ids().empty());
  }
  // A missing folder, or a file in its place: nothing to empty.
  TempDir t;
  // A missing folder, or a file standing where the folder should be, returns quietly. cleanDir
  // does not create the folder or change the file.
  HDSDspUtils::cleanDir(HDSDspWorkingFolder(t.file("none"), ""), "filt");
  HDSDspUtils::cleanDir(HDSDspWorkingFolder(t.write("plain", "p"), ""), "filt");
  EXPECT_EQ(readFileText(t.file("plain")), "p");
  EXPECT_FALSE(fs::exists(t.file("none")));
}

// cpDir places the source under dest with the same last name, even when the source has a trailing
// slash. Whatever that target held before is removed first, as the stale.txt check shows.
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

  // A link in the target's place goes as a link; what it pointed at stays.
  TempDir outside;
  outside.write("ip.v1/theirs.txt", "theirs");
  fs::remove_all(work.file("dest/ip.v1"));
  // A symlink sits in the target's place. The copy replaces the link with a real folder and writes
  // nothing into the folder it pointed at.
  fs::create_directory_symlink(outside.file("ip.v1"), work.file("dest/ip.v1"));
  HDSDspUtilsTestPeer::cpDir(work.file("src/ip.v1"), work.file("dest"));
  EXPECT_FALSE(fs::is_symlink(work.file("dest/ip.v1")));
  EXPECT_EQ(readFileText(work.file("dest/ip.v1/x.xci")), "new");
  EXPECT_EQ(readFileText(outside.file("ip.v1/theirs.txt")), "theirs");
  EXPECT_FALSE(fs::exists(outside.file("ip.v1/x.xci")));
  EXPECT_TRUE(log.ids().empty());

  // A missing source logs @39-50 once. An empty source logs nothing further, so the count stays at
  // one.
  HDSDspUtilsTestPeer::cpDir(work.file("nope"), work.file("dest"));
  EXPECT_EQ(log.ids(), std::vector<std::string>{"@39-50@%s"});
  HDSDspUtilsTestPeer::cpDir("", work.file("dest"));
  EXPECT_EQ(log.ids().size(), 1u);
}

// The extension is matched regardless of case, since "ucf" picks up a_top.UCF. The pattern "*"
// takes every match. a_top.UCF matches "top" and b.ucf does not, and include chooses whether the
// matching names are copied or left out. The folder d.ucf is never copied, and nothing matches
// "xdc".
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

// Each line is trimmed of spaces, tabs and a trailing carriage return, blank lines are skipped,
// and the last line counts even without a newline. The paths are added after the existing
// "/before.v".
TEST(HDSDspUtilsSimSet, ListedPathsAreTrimmedAndBlankLinesSkipped) {
  TempDir work;
  const std::string simset = work.write("brindle/filt.simset", "  /w/a.vhd \n\n\t/w/b.vhd\r\n   \n/w/c.v");
  HSTVector<std::string> files{"/before.v"};
  HDSDspUtils::getSimSetSimFiles(simset, files);
  EXPECT_EQ(files, (HSTVector<std::string>{"/before.v", "/w/a.vhd", "/w/b.vhd", "/w/c.v"}));
  // A missing simset file adds nothing and throws nothing, so the list keeps its four paths.
  HDSDspUtils::getSimSetSimFiles(work.file("missing.simset"), files);
  EXPECT_EQ(files.size(), 4u);
}

// The files removed are brindle/merrow_ip.tcl and its copy ending in "_", the fixed script names,
// "<name>_brindle.log", and names starting with "merrow" and ending in .log or .jou. Names kept
// include other_brindle.log, amerrow.log, merrow.txt, merrow.log.gz, the simset and a folder named
// merrow.log.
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

// brindle is a link to another folder, and two tool-named files are links to a log outside. The
// links themselves must be gone, while the file they point at still holds its text.
TEST(HDSDspUtilsCleanUp, LinksGoAsLinksAndNothingIsReachedThroughThem) {
  MsgLogScope log;
  TempDir work;
  TempDir outside;
  const std::string foreign = outside.write("merrow_ip.tcl", "someone else's");
  const std::string foreignLog = outside.write("merrow.log", "someone else's");
  fs::create_directory_symlink(outside.path(), work.file("brindle"));
  fs::create_symlink(foreignLog, work.file("merrow_9.log"));
  fs::create_symlink(foreignLog, work.file("BrindleSubModule.tcl"));

  HDSDspUtils::cleanUpBrindleMore("filt", work.path());
  EXPECT_EQ(readFileText(foreign), "someone else's");
  EXPECT_EQ(readFileText(foreignLog), "someone else's");
  EXPECT_FALSE(housekeeping::present(work.file("merrow_9.log")));
  EXPECT_FALSE(housekeeping::present(work.file("BrindleSubModule.tcl")));
  EXPECT_TRUE(fs::is_symlink(work.file("brindle")));
  // The script the tool would have left in brindle/ is reached only through the link: kept, and said so.
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-206@%s%s"}));
}

}  // namespace
