// Which strings an XML 1.0 file can carry: well-formed UTF-8 of the characters
// XML allows (no control characters but tab, line feed and carriage return, no
// surrogates, no U+FFFE or U+FFFF). A writer checks its names here before it
// writes anything, so that it never produces a file its own reader refuses, and
// escapes them here as it writes them.
#pragma once

#include <cstddef>
#include <string>

class HXMLText {
public:
  // The offset of the first byte that does not belong to a character an XML
  // document can hold; npos when the whole text can be held.
  static std::size_t findInvalid(const std::string& text);
  // The text as an attribute value or element text: the markup characters as
  // entities, and tab, line feed and carriage return as character references,
  // which a reader keeps as they are (written raw in an attribute, it would read
  // them as blanks). Everything else is left as it is.
  static std::string escape(const std::string& text);
  // The whole text for a message, as ComMsgInputContext::shown gives it.
  static std::string shown(const std::string& text);
};
