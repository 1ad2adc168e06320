// Reads what a waveform database declares: the scopes and variables of a VCD
// file's header, up to "$enddefinitions". Value changes are never read, so a
// database costs only what its declarations take, whatever its length, and a
// declared width is a number, never an allocation.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace WVDAppInterface {

struct WVDWdbScope {
  std::string type;  // "module", "begin", ...
  std::string name;
  int parent = -1;  // index into WVDWdbHeader::scopes, -1 at the top level
};

struct WVDWdbVariable {
  std::string type;   // "wire", "reg", "real", ...
  int width = 1;      // as declared, from 1 to INT_MAX
  std::string code;   // identifier code of the value changes
  std::string name;   // reference without its range
  std::string range;  // "[7:0]" when one was declared (separately or on a vector's name), else empty
  int scope = -1;     // index into WVDWdbHeader::scopes, -1 at the top level
};

struct WVDWdbHeader {
  std::string timescale;  // blanks removed: "1ps"
  std::vector<WVDWdbScope> scopes;
  std::vector<WVDWdbVariable> variables;  // in declaration order
};

class WVDWdbReader {
public:
  // Reads `in` up to and including "$enddefinitions $end" and leaves it just
  // after that. Throws HEXUserException naming `source` and the line when the
  // header is not VCD, is cut short, or declares a width outside 1..INT_MAX.
  static WVDWdbHeader readHeader(std::istream& in, const std::string& source);
  // The same for the regular file `path`.
  static WVDWdbHeader readHeaderFile(const std::string& path);

  // Words of a header longer than this are refused (comment text is skipped unread).
  static constexpr std::size_t kMaxWord = 64 * 1024;
};

}  // namespace WVDAppInterface
