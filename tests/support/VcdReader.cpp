/*
 * Parses VCD text into a VcdFile in two passes over one string. readHeader lets the library's
 * reader parse the declarations, builds each signal's scope path and returns the offset where that
 * reader stopped. parseVcd tokenizes the rest with Tokens and records value changes per identifier
 * code. Values are lowercased and widened to the declared width as they are recorded, and times
 * may not decrease, which keeps each change list sorted for the binary search in valueAt.
 */
#include "tests/support/VcdReader.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/wvd/WVDWdbReader.h"

namespace {

class Tokens {
public:
  // Keeps a reference to the text, so the string must outlive the tokenizer; a token is a run of
  // non-space characters.
  Tokens(const std::string& text, std::size_t from) : text_(text), pos_(from) {}
  bool next(std::string& out) {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    if (pos_ >= text_.size()) return false;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    out.assign(text_, start, pos_ - start);
    return true;
  }
  std::string need(const char* what) {
    std::string t;
    // An early end of the text becomes an error that names what was being read.
    if (!next(t)) throw std::runtime_error(std::string("VCD ends inside ") + what);
    return t;
  }
  void skipToEnd(const char* what) {
    // $end must be a token of its own; everything up to and including it is discarded.
    while (need(what) != "$end") {
    }
  }

private:
  const std::string& text_;
  std::size_t pos_;
};

// Pads on the left up to the declared width: a leading 1 is padded with 0, and a leading 0, x or z
// with itself. "1" at width 4 gives "0001" and "x1" gives "xxx1"; wider or empty values stay as
// they are.
std::string widen(const std::string& value, int width) {
  if (static_cast<int>(value.size()) >= width || value.empty()) return value;
  const char lead = value[0] == '1' ? '0' : value[0];
  return std::string(static_cast<std::size_t>(width) - value.size(), lead) + value;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The declarations come from the library's own reader; the value changes are read here.
std::size_t readHeader(const std::string& text, VcdFile& vcd) {
  std::istringstream in(text);
  const WVDAppInterface::WVDWdbHeader header = WVDAppInterface::WVDWdbReader::readHeader(in, "VCD text");
  vcd.timescale = header.timescale;
  for (const WVDAppInterface::WVDWdbVariable& v : header.variables) {
    VcdSignal s;
    s.code = v.code;
    s.width = v.width;
    s.range = v.range;
    std::vector<std::string> scopes;
    // Follows parent links from the variable's scope until a negative parent, inserting each name
    // at the front so the outermost comes first: y in sub in top becomes "top/sub/y".
    for (int scope = v.scope; scope >= 0; scope = header.scopes[static_cast<std::size_t>(scope)].parent)
      scopes.insert(scopes.begin(), header.scopes[static_cast<std::size_t>(scope)].name);
    for (const std::string& scope : scopes) s.path += scope + "/";
    s.path += v.name;
    vcd.signals.push_back(s);
  }
  // tellg is where the library's reader stopped; the value-change scan starts there.
  return static_cast<std::size_t>(in.tellg());
}

}  // namespace

VcdFile parseVcd(const std::string& text) {
  VcdFile vcd;
  Tokens in(text, readHeader(text, vcd));
  std::map<std::string, int> widths;
  // Widths by code let record reject changes for undeclared codes and widen the rest.
  for (const VcdSignal& s : vcd.signals) widths[s.code] = s.width;
  auto record = [&](const std::string& code, std::string value, long long time) {
    const auto w = widths.find(code);
    if (w == widths.end()) throw std::runtime_error("value change for undeclared code " + code);
    // Lowercasing comes first, so X and Z are already x and z when widen looks at the leading
    // character.
    vcd.changes[code].emplace_back(time, widen(lower(value), w->second));
  };
  long long time = 0;
  std::string t;
  while (in.next(t)) {
    const char c = t[0];
    if (c == '#') {
      const long long next = std::stoll(t.substr(1));
      // Refusing a step back keeps each code's list in ascending time.
      if (next < time) throw std::runtime_error("time goes back: " + t);
      time = next;
    } else if (c == '$') {
      // Only $comment has a body to skip; other keywords and their $end pass as single tokens.
      if (t == "$comment") in.skipToEnd("$comment");
      // $dumpvars, $dumpall, $dumpon, $dumpoff and their $end only frame value changes.
    } else if (c == 'b' || c == 'B' || c == 'r' || c == 'R') {
      // A vector or real change is two tokens, the value after the b or r and then the code: "b101
      // !".
      record(in.need("vector value"), t.substr(1), time);
    } else if (std::string("01xXzZuUwWlLhH-").find(c) != std::string::npos) {
      // GHDL writes the states of VHDL's std_logic as they are (U, W, L, H, -).
      record(t.substr(1), std::string(1, c), time);
    } else {
      throw std::runtime_error("unexpected token in VCD body: " + t);
    }
  }
  return vcd;
}

const VcdSignal* VcdFile::find(const std::string& path) const {
  for (const VcdSignal& s : signals) {
    // A linear scan; the first signal with that path wins.
    if (s.path == path) return &s;
  }
  return nullptr;
}

std::string VcdFile::valueAt(const VcdSignal& signal, long long t) const {
  // A signal with no changes, or a time before its first change, reads as width x's.
  std::string value(static_cast<std::size_t>(signal.width), 'x');
  const auto found = changes.find(signal.code);
  if (found == changes.end()) return value;
  const auto& list = found->second;
  // upper_bound finds the first change later than t, and the one before it is the latest at or
  // before t: with changes at 0 and 10, t=5 gives the value from 0, t=10 the value from 10, and
  // t=-1 all x.
  const auto after = std::upper_bound(list.begin(), list.end(), t,
                                      [](long long x, const std::pair<long long, std::string>& c) { return x < c.first; });
  return after == list.begin() ? value : std::prev(after)->second;
}
