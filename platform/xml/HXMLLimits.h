// What one element of an XML file may hold, checked on the file's bytes before a
// parser sees them: the parser takes time in the square of an element's attributes
// (it compares each with every one before it), so a file of a few megabytes could
// hold it for minutes. One pass, in time linear in the file.
#pragma once

#include <cstddef>
#include <string>

class HXMLLimits {
public:
  // A configuration entry has a handful of attributes and an element of the files read
  // here a few dozen at most.
  std::size_t attributes = 1024;
  // A wave configuration's root holds one element per wave.
  std::size_t children = std::size_t(1) << 24;
  // The character data directly inside one element (indentation between children
  // included), counted in bytes as written in the file.
  std::size_t textBytes = std::size_t(1) << 26;

  // Throws HEXUserException naming `path`, the line of the element and the limit it
  // passes, with a context (file, line, field, expected, found) for a caller's
  // message. A file that is not well-formed may pass: that is the parser's to report.
  // Files in UTF-16 and UTF-32 are checked by their characters; one in EBCDIC, which
  // this check cannot read, is refused.
  void check(const std::string& path, const char* data, std::size_t size) const;
};
