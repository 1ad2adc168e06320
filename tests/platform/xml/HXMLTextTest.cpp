/*
 * Checks HXMLText::escape case by case: braces, dollars, backslashes, single quotes and multi-byte
 * sequences pass through unchanged, while &, <, > and double quotes become entities and tab,
 * newline and carriage return become numeric references.
 */
#include "platform/xml/HXMLText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HXMLText, EscapeLeavesOrdinaryTextAndMarksMarkupAndLineEnds) {
  struct Case {
    std::string text, escaped;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"filt_stub.vhd", "filt_stub.vhd"},
      {"it's {b} [c] $d %s \\e", "it's {b} [c] $d %s \\e"},
      {"a&b <c> \"d\"", "a&amp;b &lt;c&gt; &quot;d&quot;"},
      {"&amp;", "&amp;amp;"},
      {"t\tl\nc\r", "t&#9;l&#10;c&#13;"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(HXMLText::escape(c.text), c.escaped) << HXMLText::shown(c.text);
}

}  // namespace
