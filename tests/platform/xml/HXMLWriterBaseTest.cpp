/*
 * Exercises HXMLWriterBase by writing small documents into a temporary folder and reading them
 * back with HXMLWInterface::readFromFile. Attributes given to addAttr go onto the next wrStartTag.
 * The file at the path is replaced only once one complete root element has been written, whether
 * by finish or by the destructor. The tests cover escaping and indentation, bytes XML cannot hold
 * turning into '?', unfinished, failed or second-root documents leaving the old file and no
 * temporary file behind, and replacement through a symbolic link.
 */
#include "platform/xml/HXMLWriterBase.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "platform/msg/HEX.h"
#include "platform/xml/HXMLWInterface.h"
#include "tests/support/TempDir.h"

namespace {

// Names in the folder other than "." and ".."; an empty list if the folder cannot be opened, so a
// missing folder reads as zero entries.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

TEST(HXMLWriterBase, WritesIndentedEscapedDocumentThatParsesBack) {
  TempDir dir;
  std::string path = dir.file("a.xml");
  {
    HXMLWriterBase w(path);
    // Attributes are queued before the tag they belong to: "name" and "n" land on root, and "k"
    // later lands on empty, in the order they were added.
    w.addAttr("name", "a<b>&\"c'");
    w.addAttr("n", -42);
    w.wrStartTag("root");
    w.wrStartTag("child");
    w.wrString("x < y && z > \"w\"");
    w.wrEndTag("child");
    w.addAttr("k", "v");
    w.wrStartTag("empty");
    w.wrEndTag("empty");
    w.wrEndTag("root");
    w.finish();
  }
  std::string text = readFileText(path);
  // Each nesting level is indented by two spaces, so child sits on its own line two spaces in.
  EXPECT_NE(text.find("\n  <child>"), std::string::npos) << text;
  EXPECT_NE(text.find("&lt;"), std::string::npos);
  HXMLWElementPtr root = HXMLWInterface::readFromFile(path);
  EXPECT_STREQ(root->getTagName(), "root");
  ASSERT_EQ(root->getAttrCount(), 2);
  EXPECT_STREQ(root->getAttrName(0), "name");
  EXPECT_STREQ(root->getAttrValue("name"), "a<b>&\"c'");
  EXPECT_STREQ(root->getAttrValue("n"), "-42");
  EXPECT_EQ(root->getAttrValue("missing"), nullptr);
  ASSERT_NE(root->getChildList(), nullptr);
  ASSERT_EQ(root->getChildList()->size(), 2u);
  EXPECT_STREQ((*root->getChildList())[0]->getText(), "x < y && z > \"w\"");
  EXPECT_STREQ((*root->getChildList())[1]->getAttrValue("k"), "v");
  // An element with no children has a null child list rather than an empty one.
  EXPECT_EQ((*root->getChildList())[1]->getChildList(), nullptr);
}

// Control characters and broken UTF-8 from outside input must not make the file unreadable.
TEST(HXMLWriterBase, CharactersXmlCannotHoldAreReplaced) {
  TempDir dir;
  std::string path = dir.file("b.xml");
  {
    HXMLWriterBase w(path);
    // The control byte 0x01 and the stray byte 0xFF each become '?', while the valid two-byte
    // sequence after them is kept.
    w.addAttr("v", std::string("a\x01") + "b\xff" + "\xc3\xa9");
    w.wrStartTag("r");
    // The escape byte becomes '?' and each of the two bytes of \xc0\x80 becomes its own '?', but
    // the three-byte sequence at the end is kept.
    w.wrString(std::string("t\x1b[0m\xc0\x80") + "\xe2\x82\xac");
    w.wrEndTag("r");
  }
  HXMLWElementPtr root = HXMLWInterface::readFromFile(path);
  EXPECT_STREQ(root->getAttrValue("v"), "a?b?\xc3\xa9");
  EXPECT_STREQ(root->getText(), "t?[0m??\xe2\x82\xac");
}

// Whatever bytes a name or a value holds, the document written can be read again:
// lead bytes F5 to FF are not UTF-8, whatever follows them.
TEST(HXMLWriterBase, AnyBytesGiveADocumentThatReadsBack) {
  TempDir dir;
  std::vector<std::string> values = {"\xF8\x88\x80", "\xF5\x80\x80\x80", "\xFF\xBF\xBF", "\xED\xA0\x80",
                                     "\xEF\xBF\xBE", "\xF4\x90\x80\x80", "\xE0\x80\x80", "\xC1\xBF"};
  // Fixed seed 11, so the 300 random values are the same on every run.
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    std::string v;
    // rng() % 12 gives lengths 0 to 11, so the empty value is also tried.
    for (std::size_t n = rng() % 12; n > 0; --n) v += static_cast<char>(rng() % 256);
    values.push_back(v);
  }
  const std::string path = dir.file("any.xml");
  // Every value rewrites the same path; the inner scope makes the destructor replace the file
  // before it is read.
  for (const std::string& v : values) {
    {
      HXMLWriterBase w(path);
      w.addAttr("v", v);
      w.wrStartTag("r");
      w.wrString(v);
      w.wrEndTag("r");
    }
    ASSERT_NO_THROW(HXMLWInterface::readFromFile(path)) << ComMsgInputContext::shown(v);
  }
  {
    HXMLWriterBase w(path);
    w.addAttr("v", "a\xF8\x88\x80" "b");
    w.wrStartTag("r");
    w.wrEndTag("r");
  }
  // After a lead byte that cannot start UTF-8, each of the three bytes becomes a separate '?'.
  EXPECT_STREQ(HXMLWInterface::readFromFile(path)->getAttrValue("v"), "a???b");
}

TEST(HXMLWriterBase, IncompleteOrFailedDocumentLeavesExistingFileAlone) {
  TempDir dir;
  std::string path = dir.write("keep.xml", "<old/>\n");
  {
    HXMLWriterBase w(path);
    w.wrStartTag("new");
    // "new" is never closed, so finish throws a user error and the old file stays.
    EXPECT_THROW(w.finish(), HEXUserException);
  }
  EXPECT_EQ(readFileText(path), "<old/>\n");
  try {
    // The caller's exception unwinds through the destructor while the document is complete, and
    // the file is still not replaced.
    HXMLWriterBase w(path);
    w.wrStartTag("new");
    w.wrEndTag("new");
    throw std::runtime_error("caller failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(readFileText(path), "<old/>\n");
  {
    HXMLWriterBase w(path);
    w.wrStartTag("new");
    w.wrEndTag("new");
    // A second top-level element after root closed is an internal error, and the file is left as
    // it was.
    EXPECT_THROW(w.wrStartTag("second"), HEXAlgException);
  }
  EXPECT_EQ(readFileText(path), "<old/>\n");
  // Only keep.xml may remain, which shows each aborted writer removed its temporary file.
  EXPECT_EQ(entries(dir.path()).size(), 1u) << "no temporary file may be left behind";
}

TEST(HXMLWriterBase, FailedReplaceThrowsAndKeepsTarget) {
  TempDir dir;
  // The target name is a folder holding a file, so replacing it with the written document has to
  // fail.
  dir.write("taken/inside.txt", "x");
  HXMLWriterBase w(dir.file("taken"));
  w.wrStartTag("r");
  w.wrEndTag("r");
  EXPECT_THROW(w.finish(), HEXUserException);
  EXPECT_EQ(readFileText(dir.file("taken/inside.txt")), "x");
  // The one entry is the folder "taken"; no temporary file is left beside it.
  EXPECT_EQ(entries(dir.path()).size(), 1u);
}

TEST(HXMLWriterBase, ReplacesCompleteDocumentOnDestruction) {
  TempDir dir;
  std::string path = dir.write("c.xml", "<old/>");
  {
    HXMLWriterBase w(path);
    w.wrStartTag("new");
    w.wrEndTag("new");
  }
  // finish is never called; a complete document is written out by the destructor alone.
  EXPECT_STREQ(HXMLWInterface::readFromFile(path)->getTagName(), "new");
}

TEST(HXMLWriterBase, SymbolicLinkKeepsPointingAtTheReplacedFile) {
  TempDir dir;
  std::string real = dir.write("store/real.xml", "<old/>");
  std::string link = dir.file("link.xml");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  {
    HXMLWriterBase w(link);
    w.wrStartTag("new");
    w.wrEndTag("new");
    w.finish();
  }
  struct stat st;
  // lstat looks at the link itself, so this proves the link was not replaced by a regular file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_STREQ(HXMLWInterface::readFromFile(real)->getTagName(), "new");
}

}  // namespace
