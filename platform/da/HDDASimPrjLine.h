// One line of the suite's behavioural simulation project file: the language of
// an HDL source, its library and its path in double quotes, as in
//   vhdl work "/w/filt/brindle/filt.vhd"
// The format has no escapes, so a path holding a double quote or a line break,
// or a library that is not one plain word, cannot be written: such a source is
// refused rather than written as a line that names another file or adds a line.
#pragma once

#include <string>

#include "platform/da/HDDATypes.h"

class HDDASimPrjLine {
public:
  // Whether sources of this type have a line (VHDL and Verilog only).
  static bool hasLine(unsigned typeId);
  // The line, with its line end; empty for a type without a line. Throws HEXAll
  // ("@39-280@%s" for the path, "@39-281@%s%s" for the library) when the line
  // cannot carry the source.
  static std::string lineFor(unsigned typeId, const std::string& library, const std::string& path);
};
