#include "platform/xml/HXMLLimits.h"

#include <gtest/gtest.h>

#include "platform/msg/HEX.h"
#include "platform/xml/HXMLWInterface.h"
#include "tests/support/TempDir.h"

namespace {

std::string attributes(int n, const std::string& value = "v") {
  std::string out;
  for (int i = 0; i < n; ++i) out += " a" + std::to_string(i) + "=\"" + value + "\"";
  return out;
}

// UTF-16, little end first, of ASCII text.
std::string utf16le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string(1, c) + '\0';
  return out;
}

// Small limits, so that each case shows its limit with a few bytes.
HXMLLimits small() {
  HXMLLimits l;
  l.attributes = 3;
  l.children = 2;
  l.textBytes = 8;
  return l;
}

// Markup that only looks like elements (in quotes, comments, CDATA, instructions, a
// DOCTYPE) counts for nothing; the limit is named with the element's line, whatever
// the encoding.
TEST(HXMLLimits, EachLimitNamesTheElementItsLineAndTheLimit) {
  struct Case {
    const char* what;
    std::string doc;
    std::string field;  // empty: accepted
    std::uint64_t line;
    std::string found;
  } cases[] = {
      {"three attributes", "<r a='1' b=\"2\" c='3'/>", "", 0, ""},
      {"four attributes", "<r>\n\n<e a='1' b='2' c='3' d='4'/></r>", "attributes of element 'e'", 3, "4"},
      {"'=' and '>' in values", "<r a='=>=' b=\"a=b>\" c='x'/>", "", 0, ""},
      {"fake tags in comments, CDATA and instructions",
       "<r><!-- <x a='' b='' c='' d=''> --><![CDATA[<y====>]]><?p a='' b='' c='' d=''?></r>", "", 0, ""},
      {"quote in a DOCTYPE comment", "<!DOCTYPE r [<!-- it's -->]>\n<r a='' b='' c='' d=''/>",
       "attributes of element 'r'", 2, "4"},
      {"two children", "<r><a/><b>x</b></r>", "", 0, ""},
      {"three children", "<r>\n<a/><b/><c/></r>", "child elements of element 'r'", 1, "more"},
      {"grandchildren count for their parent", "<r><a><x/><y/></a><b><z/></b></r>", "", 0, ""},
      {"eight bytes of text", "<r>1234<a/>5678</r>", "", 0, ""},
      {"nine bytes of text", "<r>\n<t>1234<![CDATA[56789]]></t></r>", "bytes of text of element 't'", 2, "more"},
      {"UTF-16", utf16le("<r>\n<e a='1' b='2' c='3' d='4'/></r>"), "attributes of element 'e'", 2, "4"},
  };
  for (const Case& c : cases) {
    try {
      small().check("f.xml", c.doc.data(), c.doc.size());
      EXPECT_EQ(c.field, "") << c.what << ": accepted";
    } catch (const HEXUserException& e) {
      ASSERT_NE(c.field, "") << c.what << ": " << e.what();
      ASSERT_TRUE(e.getContext()) << c.what;
      EXPECT_EQ(e.getContext()->file, "f.xml") << c.what;
      EXPECT_EQ(e.getContext()->field, c.field) << c.what;
      EXPECT_EQ(e.getContext()->line, c.line) << c.what;
      EXPECT_EQ(e.getContext()->found, c.found) << c.what;
      EXPECT_NE(std::string(e.what()).find("f.xml"), std::string::npos) << c.what;
    }
  }
}

// The reader refuses a file past a limit before its parser sees it, which would take
// the square of the attributes in time (an element of 200,000 of them took minutes).
TEST(HXMLLimits, ReaderRefusesAnElementOfVeryManyAttributesAtOnce) {
  TempDir dir;
  const std::string ok = dir.write("ok.xml", "<r" + attributes(static_cast<int>(HXMLLimits().attributes)) + "/>");
  EXPECT_EQ(HXMLWInterface::readFromFile(ok)->getAttrCount(), static_cast<int>(HXMLLimits().attributes));
  const std::string many = dir.write("many.xml", "<r>\n<e" + attributes(200000) + "/></r>");
  try {
    HXMLWInterface::readFromFile(many);
    ADD_FAILURE() << "accepted";
  } catch (const HEXUserException& e) {
    ASSERT_TRUE(e.getContext());
    EXPECT_EQ(e.getContext()->format(),
              many + ":2: attributes of element 'e': expected at most " + std::to_string(HXMLLimits().attributes) +
                  ", found 200000");
  }
  EXPECT_THROW(HXMLLimits().check("e.xml", "\x4C\x6F\xA7\x94", 4), HEXUserException);
}

}  // namespace
