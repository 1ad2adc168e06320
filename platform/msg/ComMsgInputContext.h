// Where in an input file a reading error lies and why: the file, the line of a text
// file or the byte offset of a binary one, the field being read, and what was
// expected and found there. An exception carries it beside its catalogue message,
// so the message stays the first line and the user learns what to fix in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ComMsgInputContext {
  std::string file;
  std::uint64_t line = 0;               // 1-based line of a text file; 0 when there is none
  std::optional<std::uint64_t> offset;  // byte offset into a binary file
  std::string field;                    // what was being read: "signal count", "value of signal 'top/a'"
  std::string expected;                 // "at least 1"
  std::string found;                    // "0", "the end of the file"
  std::string detail;                   // anything else, such as a parser's own message

  // One line, in the form compilers use:
  //   run1.wfv:7: value of signal 'top/a': expected 4 characters, found 3
  //   run1.wfv: byte 1234: signal index: expected below 3, found 7
  std::string format() const;

  // Input bytes as they can be shown inside a one-line message: control bytes (C1 ones
  // included) and bytes that are not UTF-8 become \xNN, a back slash \\, so that any
  // name can be told apart in a log line; more than `limit` bytes are cut with "...".
  // The one way every message, tool and log line shows a name or a piece of input.
  static std::string shown(std::string_view bytes, std::size_t limit = 64);
};
