/*
 * Tests reading and writing the .bxml description of a composite source through HDDAUtils: parsing
 * the template, round trips, the exact written layout, relative versus absolute member paths,
 * refused and malformed input, and members reached through links. TestComposite exposes the
 * protected setters so a test can build a composite directly. The describe, members and targets
 * helpers turn its state into strings, so two composites compare with one EXPECT_EQ. The
 * CompositeXml fixture gives each test a temporary folder, a set in a fresh database, a DSP parent
 * file and the path of its filt.bxml.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDACompositeFileXMLParser.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDDAUtils.h"
#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Gives the tests the hooks a kind of composite file uses.
class TestComposite : public HDDACompositeFile {
public:
  using HDDACompositeFile::HDDACompositeFile;
  using HDDACompositeFile::addGenerationTarget_;
  using HDDACompositeFile::addSrcFile_;
  using HDDACompositeFile::setCompositeFileTopName_;
  using HDDACompositeFile::setDescription_;
  using HDDACompositeFile::setCanBeSetAsTop_;
  using HDDACompositeFile::setOwnSubDesignPart_;
};

// A member's stored state, as one comparable text.
std::string describe(const HDDASrcFile& f) {
  // Bools are streamed as 0 or 1 with no separator, so the seven flags form one run; for example,
  // visible, editable, untracked, enabled and used in all three flows gives 1101111.
  const HDDASrcAttrs* a = f.getAttrs();
  std::ostringstream s;
  s << f.getPath() << "|" << f.getSrcFileType()->getId() << "|" << f.getLibrary(false) << "|" << a->isVisible()
    << a->isEditable() << a->isTracked() << a->isEnabled() << a->isUsedInSynthesis() << a->isUsedInImplementation()
    << a->isUsedInSimulation() << "|" << a->getTimestamp();
  return s.str();
}

// The unfiltered iterator without the parent gives only the direct members, in stored order.
std::vector<std::string> members(const HDDACompositeFile& c) {
  std::vector<std::string> out;
  std::unique_ptr<HDDASrcFileIter> it(c.createSrcFileIter(nullptr, false));
  while (it->isValid()) out.push_back(describe(*it->next()));
  return out;
}

// Each target becomes "target:state:timestamp" with the enum values as numbers, for example
// "0:0:1323305398" for the template's synthesis entry.
std::vector<std::string> targets(const HDDACompositeFile& c) {
  std::vector<std::string> out;
  for (const auto& t : c.getGenerationTargets()) {
    out.push_back(std::to_string(t->getTarget()) + ":" + std::to_string(t->getState()) + ":" + t->getTimestamp());
  }
  return out;
}

// The reference text: the reader must accept it, and writing the matching composite must reproduce
// it byte for byte.
const char* const kTemplate =
    "<Root MajorVersion=\"0\" MinorVersion=\"18\" xmlns=\"\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"Compositefile.xsd\">\n"
    "<CompositeFile CompositeFileTopName=\"filt_top\" CanBeSetAsTop=\"false\" CanDisplayChildGraph=\"true\">\n"
    "<Description>A description of the composite file</Description>\n"
    "<Generation Name=\"SYNTHESIS\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
    "<Generation Name=\"IMPLEMENTATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
    "<Generation Name=\"SIMULATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
    "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n"
    "<File Name=\"ip/fir0/fir0.xci\" Type=\"IP\">\n"
    "<Properties IsEditable=\"true\" IsVisible=\"true\" Timestamp=\"1700000000\" IsTrackable=\"false\"/>\n"
    "<Library Name=\"work\"/>\n"
    "<UsedIn Val=\"SYNTHESIS\"/>\n"
    "<UsedIn Val=\"IMPLEMENTATION\"/>\n"
    "<UsedIn Val=\"SIMULATION\"/>\n"
    "</File>\n"
    "</FileCollection>\n"
    "</CompositeFile>\n"
    "</Root>\n";

class CompositeXml : public ::testing::Test {
protected:
  TempDir dir;
  HDDASrcDB db;
  HADAFileSet* set = db.getFileMgr()->createFileSet("sources_1", 0, true);
  // The parent is built directly rather than added to the set, so each test constructs its own
  // composite from it.
  HDDASrcFile src{dir.file("filt.mdl"), sft(HDDATypes::SFT_DSP), set, nullptr};
  std::string bxml = dir.file("filt.bxml");
};

TEST_F(CompositeXml, ReadsTheTemplateWithAnInsertedIpEntry) {
  dir.write("filt.bxml", kTemplate);
  TestComposite c(&src);
  // Parsing fills the composite in place and throws HEXDataException on failure, as later tests
  // show.
  HDDAUtils::parseCompositeXmlFile(c, bxml);

  EXPECT_EQ(c.getCompositeFileTopName(), "filt_top");
  EXPECT_FALSE(c.canBeSetAsTop());
  // All three RESET entries read back as state 0, in the file's order.
  EXPECT_EQ(targets(c), (std::vector<std::string>{"0:0:1323305398", "1:0:1323305398", "2:0:1323305398"}));
  ASSERT_EQ(c.getNumSrcFiles(), 1u);
  std::unique_ptr<HDDASrcFileIter> it(c.createSrcFileIter(nullptr, false));
  const HDDASrcFile* ip = it->next();
  EXPECT_EQ(ip->getPath(), dir.file("ip/fir0/fir0.xci"));  // relative to the .bxml folder
  EXPECT_EQ(ip->getSrcFileType()->getId(), HDDATypes::SFT_IP);
  EXPECT_EQ(ip->getLibrary(false), "work");
  // The recorded directory is the .bxml folder that the relative name was resolved against.
  EXPECT_EQ(ip->getRecordedDir(), dir.path());
  EXPECT_FALSE(ip->getAttrs()->isTracked());
  EXPECT_TRUE(ip->getAttrs()->isUsedInSimulation());
}

TEST_F(CompositeXml, RoundTripKeepsTargetsStatesAndMembers) {
  TestComposite c(&src);
  // Quotes, an ampersand and angle brackets must be escaped on write and restored on read.
  c.setCompositeFileTopName_("top & \"quoted\" <name>");
  c.setOwnSubDesignPart_("qd7l585tbga1157-3");
  c.addGenerationTarget_(HDDATypes::GT_SYNTHESIS)->setState(HDDATypes::GS_GENERATED, "1700000001");
  // An empty timestamp must survive the round trip as well.
  c.addGenerationTarget_(HDDATypes::GT_IMPLEMENTATION)->setState(HDDATypes::GS_STALE, "");
  c.addGenerationTarget_(HDDATypes::GT_SIMULATION)->setState(HDDATypes::GS_NOT_GENERATED, "7");
  HDDASrcFile* ip = c.addSrcFile_(dir.file("ip/fir0/fir0.xci"), sft(HDDATypes::SFT_IP), false);
  ip->setLibrary("lib_a");
  ip->getAttrs()->setIsEditable(false);
  ip->getAttrs()->setTrackFileFlag(false, false);
  ip->getAttrs()->setTimestamp("1700000002");
  // An absolute path outside the folder, with characters XML must escape, stays absolute.
  HDDASrcFile* hdl = c.addSrcFile_("/elsewhere/odd name & <x>.vhd", sft(HDDATypes::SFT_VHDL), false);
  hdl->getAttrs()->setUsedInSynthesis(false);
  hdl->getAttrs()->setIsEnabled(false);
  c.addSrcFile_(dir.file("brindle/filt.v"), sft(HDDATypes::SFT_VERILOG), false)->getAttrs()->setUsedInSimulation(false);

  // With the last argument false, members under dir.path() are written relative to it.
  HDDAUtils::writeCompositeXmlFile(c, bxml, dir.path(), false);
  TestComposite back(&src);
  HDDAUtils::parseCompositeXmlFile(back, bxml);

  EXPECT_EQ(back.getCompositeFileTopName(), c.getCompositeFileTopName());
  EXPECT_EQ(back.getOwnSubDesignPart(), "qd7l585tbga1157-3");
  EXPECT_EQ(targets(back), targets(c));
  EXPECT_EQ(members(back), members(c));
  // Writing what was read gives the same file.
  HDDAUtils::writeCompositeXmlFile(back, dir.file("again.bxml"), dir.path(), false);
  // The second write must match the first byte for byte, so the output depends only on the stored
  // state.
  EXPECT_EQ(readFileText(dir.file("again.bxml")), readFileText(bxml));
}

TEST_F(CompositeXml, WritesOneElementPerLineInTheTemplateLayout) {
  TestComposite c(&src);
  c.setCompositeFileTopName_("filt_top");
  c.setCanBeSetAsTop_(false);
  // Not generated is written as RESET, which is why the result can equal the template.
  c.addGenerationTarget_(HDDATypes::GT_SYNTHESIS)->setState(HDDATypes::GS_NOT_GENERATED, "1323305398");
  c.addGenerationTarget_(HDDATypes::GT_IMPLEMENTATION)->setState(HDDATypes::GS_NOT_GENERATED, "1323305398");
  c.addGenerationTarget_(HDDATypes::GT_SIMULATION)->setState(HDDATypes::GS_NOT_GENERATED, "1323305398");
  HDDASrcFile* ip = c.addSrcFile_(dir.file("ip/fir0/fir0.xci"), sft(HDDATypes::SFT_IP), false);
  ip->setLibrary("work");
  ip->getAttrs()->setTrackFileFlag(false, false);
  ip->getAttrs()->setTimestamp("1700000000");

  HDDAUtils::writeCompositeXmlFile(c, bxml, dir.path(), false);
  EXPECT_EQ(readFileText(bxml), kTemplate);
  // Only the file itself is left behind: the temporary file was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(CompositeXml, AbsolutePathsOnRequest) {
  TestComposite c(&src);
  c.addSrcFile_(dir.file("brindle/a.vhd"), sft(HDDATypes::SFT_VHDL), false);
  // With true the member's full path is written; with false it is written relative to dir.path(),
  // as the next check shows.
  HDDAUtils::writeCompositeXmlFile(c, bxml, dir.path(), true);
  EXPECT_NE(readFileText(bxml).find("<File Name=\"" + dir.file("brindle/a.vhd") + "\" Type=\"VHDL\">"),
            std::string::npos);
  HDDAUtils::writeCompositeXmlFile(c, bxml, dir.path(), false);
  EXPECT_NE(readFileText(bxml).find("<File Name=\"brindle/a.vhd\" Type=\"VHDL\">"), std::string::npos);
}

TEST_F(CompositeXml, MalformedFilesAreClearErrorsNamingTheFile) {
  const std::string head = "<Root>\n<CompositeFile CompositeFileTopName=\"t\">\n";
  const std::string tail = "</CompositeFile>\n</Root>\n";
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  // Each case pairs an input with a word that the error must contain besides the file path; even a
  // document type declaration alone is refused.
  const Case cases[] = {
      {"not well-formed", "<Root><CompositeFile>\n</Root>\n", "line"},
      {"empty", "", "line"},
      {"wrong root", "<Other/>\n", "root element"},
      {"no composite", "<Root/>\n", "CompositeFile"},
      {"unknown state", head + "<Generation Name=\"SYNTHESIS\" State=\"DONE\" Timestamp=\"1\"/>\n" + tail, "DONE"},
      {"unknown target", head + "<Generation Name=\"PLACE\" State=\"RESET\" Timestamp=\"1\"/>\n" + tail, "PLACE"},
      {"unknown file type", head + "<FileCollection><File Name=\"a.x\" Type=\"ODD\"/></FileCollection>\n" + tail,
       "ODD"},
      {"bad flag", head + "<FileCollection><File Name=\"a.v\" Type=\"VERILOG\"><Properties IsVisible=\"yes\"/>"
                          "</File></FileCollection>\n" + tail, "IsVisible"},
      {"member twice", head + "<FileCollection><File Name=\"a.v\" Type=\"VERILOG\"/>"
                              "<File Name=\"a.v\" Type=\"VERILOG\"/></FileCollection>\n" + tail, "twice"},
      {"external entity",
       "<!DOCTYPE Root [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n" + head +
           "<Description>&x;</Description>\n" + tail, "document type"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    dir.write("filt.bxml", k.text);
    TestComposite c(&src);
    // A target added before parsing shows whether a failed parse leaves the composite half filled.
    c.addGenerationTarget_(HDDATypes::GT_SYNTHESIS);
    try {
      HDDAUtils::parseCompositeXmlFile(c, bxml);
      ADD_FAILURE() << "no exception";
    } catch (const HEXDataException& e) {
      EXPECT_NE(std::string(e.what()).find(bxml), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(k.reason), std::string::npos) << e.what();
    }
    // After a failure the composite holds no targets, not even the one added beforehand, and no
    // members.
    EXPECT_TRUE(c.getGenerationTargets().empty());
    EXPECT_EQ(c.getNumSrcFiles(), 0u);
  }
}

TEST_F(CompositeXml, MissingFileIsAnError) {
  TestComposite c(&src);
  // A path that does not exist throws the same exception type.
  EXPECT_THROW(HDDAUtils::parseCompositeXmlFile(c, dir.file("none.bxml")), HEXDataException);
}

TEST_F(CompositeXml, FailedWriteThrowsAndLeavesTheOldFile) {
  dir.write("filt.bxml", kTemplate);
  TestComposite c(&src);
  // The write fails because the folder is missing; the folder must not be created, and the
  // existing filt.bxml must keep its text.
  EXPECT_THROW(HDDAUtils::writeCompositeXmlFile(c, dir.file("missing/filt.bxml"), dir.path(), false),
               HEXDataException);
  EXPECT_FALSE(fs::exists(dir.file("missing")));
  EXPECT_EQ(readFileText(bxml), kTemplate);
}

TEST_F(CompositeXml, WritingThroughALinkReplacesItsTarget) {
  dir.write("real/filt.bxml", kTemplate);
  // filt.bxml is a link to real/filt.bxml.
  fs::create_symlink(dir.file("real/filt.bxml"), bxml);
  TestComposite c(&src);
  c.setCompositeFileTopName_("changed");
  HDDAUtils::writeCompositeXmlFile(c, bxml, dir.path(), false);
  // The new text lands in the link's target, and the link itself stays a link.
  EXPECT_TRUE(fs::is_symlink(bxml));
  EXPECT_NE(readFileText(dir.file("real/filt.bxml")).find("CompositeFileTopName=\"changed\""), std::string::npos);
}

// The extension is given without a leading dot.
TEST(HDDACompositeFileXMLParser, CompositeExtension) { EXPECT_EQ(HDDACompositeFileXMLParser::getCompExtension(), "bxml"); }

}  // namespace

namespace {

// Like members, but paths only, for the tests about how paths are spelled.
std::vector<std::string> memberPaths(const HDDACompositeFile& c) {
  std::vector<std::string> out;
  std::unique_ptr<HDDASrcFileIter> it(c.createSrcFileIter(nullptr, false));
  while (it->isValid()) out.push_back(it->next()->getPath());
  return out;
}

// The sorted names in a folder, used to show that no temporary file was left behind.
std::vector<std::string> folderEntries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(CompositeXml, TextsXmlCannotCarryAreRefusedBeforeAnythingIsWritten) {
  dir.write("filt.bxml", kTemplate);
  const std::string before = readFileText(bxml);
  struct Case {
    const char* what;
    const char* field;  // which value holds the text
    std::string text;
    std::string shown;  // how the message names it
  };
  // Each case puts bytes that XML cannot hold, or bytes that are not well-formed UTF-8, into one
  // field; shown is the form the message must quote between single quotes, where most bad bytes
  // appear as a backslash, an x and two upper-case hex digits.
  const Case cases[] = {
      {"start of heading", "member", "brindle/a\x01.v", "brindle/a\\x01.v"},
      {"escape sequence", "member", "brindle/\x1b[31mred.v", "brindle/\\x1B[31mred.v"},
      {"lone continuation byte", "member", "brindle/\x80.v", "brindle/\\x80.v"},
      {"Latin-1 byte", "member", "brindle/caf\xe9.v", "brindle/caf\\xE9.v"},
      {"lead byte above F4", "member", "brindle/\xf8\x88\x80.v", "brindle/\\xF8\\x88\\x80.v"},
      {"overlong slash", "member", "brindle/\xc0\xaf.v", "brindle/\\xC0\\xAF.v"},
      {"surrogate", "member", "brindle/\xed\xa0\x80.v", "brindle/\\xED\\xA0\\x80.v"},
      {"U+FFFE", "member", "brindle/\xef\xbf\xbe.v", "brindle/\xef\xbf\xbe.v"},
      {"cut-short sequence", "member", "brindle/\xe6\x97", "brindle/\\xE6\\x97"},
      {"top name", "top", "top\x02", "top\\x02"},
      {"description", "description", "about \x7f\x0b", "about \\x7F\\x0B"},
      {"library", "library", std::string("lib\0x", 5), "lib\\x00x"},
      {"part", "part", "qd7\xff", "qd7\\xFF"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TestComposite c(&src);
    c.addGenerationTarget_(HDDATypes::GT_SYNTHESIS);
    const std::string field = k.field;
    // The member's path carries the text only in member cases; otherwise a plain member is added,
    // so the library case has a file to set.
    HDDASrcFile* m = c.addSrcFile_(dir.file(field == "member" ? k.text : "brindle/ok.v"), sft(HDDATypes::SFT_VHDL),
                                   false);
    ASSERT_NE(m, nullptr);
    if (field == "top") c.setCompositeFileTopName_(k.text);
    if (field == "description") c.setDescription_(k.text);
    if (field == "library") m->setLibrary(k.text);
    if (field == "part") c.setOwnSubDesignPart_(k.text);
    // The write must throw before touching the disk: afterwards filt.bxml still holds its old text
    // and the folder has no other entry.
    try {
      HDDAUtils::writeCompositeXmlFile(c, bxml, dir.path(), false);
      ADD_FAILURE() << "written";
    } catch (const HEXDataException& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(bxml), std::string::npos) << what;
      EXPECT_NE(what.find("'" + k.shown + "'"), std::string::npos) << what;
    }
    EXPECT_EQ(readFileText(bxml), before);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"filt.bxml"});
  }
}

TEST_F(CompositeXml, EveryTextXmlCanCarryComesBackAsItWent) {
  TestComposite c(&src);
  c.setCompositeFileTopName_("top\twith\ttabs");
  // Line breaks, carriage returns, a control byte that XML allows and multibyte UTF-8 characters
  // must all come back unchanged.
  c.setDescription_("two\nlines\r\nand \x7f, caf\xc3\xa9, \xe6\x97\xa5\xe6\x9c\xac, \xf0\x9f\x98\x80");
  c.addGenerationTarget_(HDDATypes::GT_SYNTHESIS)->setState(HDDATypes::GS_GENERATED, "1700000000");
  HDDASrcFile* m = c.addSrcFile_(dir.file("brindle/caf\xc3\xa9 \xe6\x97\xa5.vhd"), sft(HDDATypes::SFT_VHDL), false);
  m->setLibrary("lib\xc2\xa0x");
  // A line break inside a member path survives too.
  c.addSrcFile_(dir.file("brindle/line\nbreak.v"), sft(HDDATypes::SFT_VERILOG), false);
  HDDAUtils::writeCompositeXmlFile(c, bxml, dir.path(), false);
  TestComposite back(&src);
  HDDAUtils::parseCompositeXmlFile(back, bxml);
  EXPECT_EQ(back.getCompositeFileTopName(), c.getCompositeFileTopName());
  EXPECT_EQ(back.getDescription(), c.getDescription());
  EXPECT_EQ(members(back), members(c));
}

// A member's path has one spelling, the root's too (a lone "//" would otherwise come
// back from a save and reload as "/", and both could be listed as two members).
TEST_F(CompositeXml, TheRootAsAMemberHasOneSpelling) {
  // The members are "//" and a path with a doubled slash and a dot segment.
  dir.write("filt.bxml", "<Root><CompositeFile><FileCollection><File Name=\"//\" Type=\"VHDL\"/>"
                         "<File Name=\"a//b/./c.v\" Type=\"VERILOG\"/></FileCollection></CompositeFile></Root>\n");
  TestComposite c(&src);
  HDDAUtils::parseCompositeXmlFile(c, bxml);
  // Both are normalised on reading: "//" becomes "/", and the other resolves under the .bxml
  // folder.
  EXPECT_EQ(memberPaths(c), (std::vector<std::string>{"/", dir.file("a/b/c.v")}));
  // "/" and "///" both name the root that is already a member, so adding either is refused with
  // null.
  for (const char* root : {"/", "///"}) EXPECT_EQ(c.addSrcFile_(root, sft(HDDATypes::SFT_VHDL), false), nullptr) << root;
  HDDAUtils::writeCompositeXmlFile(c, bxml, dir.path(), false);
  TestComposite back(&src);
  HDDAUtils::parseCompositeXmlFile(back, bxml);
  EXPECT_EQ(members(back), members(c));
}

// A member that is a link, and a source folder reached through a link, come
// back exactly as they went in: nothing is resolved on the way.
TEST(CompositeXmlLinks, SaveAndReloadKeepTheMembersAsTheyWere) {
  TempDir t;
  t.write("deep/real/brindle/a.v", "a");
  t.write("user/keep.v", "keep");
  // wlink points at deep/real, and gen.v inside it is a relative link to user/keep.v.
  fs::create_directory_symlink(t.file("deep/real"), t.file("wlink"));
  fs::create_symlink("../../../user/keep.v", t.file("deep/real/brindle/gen.v"));
  // A file of a member-like name that lies beside the link, outside its target.
  t.write("brindle/beside.v", "beside the link, not in its target");

  // The parent lies inside the link folder and belongs to no set.
  HDDASrcFile src(t.file("wlink/filt.mdl"), sft(HDDATypes::SFT_DSP), nullptr, nullptr);
  const std::vector<std::string> paths = {t.file("wlink/brindle/gen.v"), t.file("wlink/brindle/a.v"),
                                          t.file("brindle/beside.v"), t.file("deep/real/brindle/a.v")};
  TestComposite c(&src);
  for (const std::string& p : paths) ASSERT_NE(c.addSrcFile_(p, sft(HDDATypes::SFT_VERILOG), false), nullptr) << p;
  // With wlink as the base folder, members under the link are written relative to it without
  // resolving it, and beside.v gets a ../ path taken from the link's own location, not its target.
  HDDAUtils::writeCompositeXmlFile(c, t.file("wlink/filt.bxml"), t.file("wlink"), false);
  const std::string text = readFileText(t.file("wlink/filt.bxml"));
  EXPECT_NE(text.find("<File Name=\"brindle/gen.v\""), std::string::npos) << text;
  EXPECT_NE(text.find("<File Name=\"../brindle/beside.v\""), std::string::npos) << text;

  TestComposite back(&src);
  HDDAUtils::parseCompositeXmlFile(back, t.file("wlink/filt.bxml"));
  // All four come back as given, including deep/real/brindle/a.v, which names the same file as
  // wlink/brindle/a.v yet stays a separate member.
  EXPECT_EQ(memberPaths(back), paths);
  // Saving did not write through gen.v into the file it links to.
  EXPECT_EQ(readFileText(t.file("user/keep.v")), "keep");
}

}  // namespace
