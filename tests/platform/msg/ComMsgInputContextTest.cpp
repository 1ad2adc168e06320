/*
 * ComMsgInputContext records where input went wrong (file, a line or byte offset, the field, what
 * was expected and found, or a parser's own detail), and format() joins these the way a compiler
 * reports a place. shown() turns raw bytes into one printable line. An HEXError built with a
 * context prints it on a second line under the catalogue message, and keeps the context for
 * callers.
 */
#include "platform/msg/ComMsgInputContext.h"

#include <gtest/gtest.h>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"

namespace {

// With a line the place is "file:line:", followed by the field, "expected …" and "found …", each
// part separated by ": " or ", ". Parts that are not set are left out, so the parser case gives
// just "a.wcfg:3: detail".
TEST(ComMsgInputContext, FormatsThePlaceLikeACompiler) {
  ComMsgInputContext text;
  text.file = "run1.wfv";
  text.line = 7;
  text.field = "value of signal 'top/a'";
  text.expected = "4 characters";
  text.found = "3";
  EXPECT_EQ(text.format(), "run1.wfv:7: value of signal 'top/a': expected 4 characters, found 3");

  ComMsgInputContext binary;
  binary.file = "run1.wfv";
  binary.offset = 0;
  binary.field = "first byte";
  binary.found = "an empty file";
  // Offset 0 is still printed as "byte 0", so zero counts as a set offset.
  EXPECT_EQ(binary.format(), "run1.wfv: byte 0: first byte: found an empty file");

  ComMsgInputContext parser;
  parser.file = "a.wcfg";
  parser.line = 3;
  parser.detail = "Opening and ending tag mismatch";
  EXPECT_EQ(parser.format(), "a.wcfg:3: Opening and ending tag mismatch");
}

TEST(ComMsgInputContext, ShowsRawBytesOnOneLine) {
  EXPECT_EQ(ComMsgInputContext::shown("top/a"), "top/a");
  // Control bytes become \xNN in upper-case hex, valid UTF-8 sequences pass through, bytes of an
  // invalid sequence are escaped one by one, and a validly encoded C1 control is escaped too.
  EXPECT_EQ(ComMsgInputContext::shown("a\nb\x01\x1b"), "a\\x0Ab\\x01\\x1B");
  EXPECT_EQ(ComMsgInputContext::shown("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(ComMsgInputContext::shown("\xF8\x88\x80 \xC3"), "\\xF8\\x88\\x80 \\xC3");
  EXPECT_EQ(ComMsgInputContext::shown("\xC2\x85"), "\\xC2\\x85");  // a C1 control character
  // A back slash typed in stays apart from an escaped byte.
  EXPECT_EQ(ComMsgInputContext::shown("a\\x01\x01"), "a\\\\x01\\x01");
  // The second argument caps the length: 100 characters are cut to 10, followed by "...".
  EXPECT_EQ(ComMsgInputContext::shown(std::string(100, 'a'), 10), "aaaaaaaaaa...");
}

// The catalogue message stays the first line; the place follows on the second.
TEST(ComMsgInputContext, ExceptionsCarryItBelowTheMessage) {
  ComMsgInputContext where;
  where.file = "f.wfv";
  where.line = 2;
  where.field = "signal count";
  where.expected = "at least 1";
  where.found = "'0'";
  // what() is the formatted message, then a newline, two spaces and the formatted context;
  // getText() stays the bare catalogue text.
  const HEXError e(
      ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-164@"), where);
  EXPECT_STREQ(e.what(),
               "ERROR: [dsp 39-164] The wave data file is not valid and cannot be read.\n"
               "  f.wfv:2: signal count: expected at least 1, found '0'");
  EXPECT_EQ(e.getText(), "The wave data file is not valid and cannot be read.");
  ASSERT_TRUE(e.getContext());
  EXPECT_EQ(e.getContext()->line, 2u);
  // An HEXError built from a plain string carries no context.
  EXPECT_FALSE(HEXError("plain").getContext());
}

}  // namespace
