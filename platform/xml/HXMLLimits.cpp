/*
 * Bounds what each element of an XML file holds, in one forward pass before any parsing. detect
 * settles the character width and byte order, Units reads each position as a character, and
 * Scanner walks the characters with a stack of open elements. On that stack it counts each
 * element's children and direct text and, at its start tag, its attributes. The first limit passed
 * ends the pass with an exception.
 */
#include "platform/xml/HXMLLimits.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/msg/HEX.h"

namespace {

// The characters of the file: one, two or four bytes each, the first byte of a pair or
// quad the most significant one (`big`) or the least.
struct Units {
  const unsigned char* bytes = nullptr;
  std::size_t count = 0;
  int width = 1;
  bool big = false;

  // Builds the character at k from its width bytes, lowest byte first: with width 2 the bytes 00
  // 3C give 0x3C when big (the second byte shifted by 0, the first by 8), and so do 3C 00 when not
  // big.
  std::uint32_t operator[](std::size_t k) const {
    if (width == 1) return bytes[k];
    const unsigned char* u = bytes + k * static_cast<std::size_t>(width);
    std::uint32_t v = 0;
    for (int b = 0; b < width; ++b) v |= static_cast<std::uint32_t>(u[big ? width - 1 - b : b]) << (8 * b);
    return v;
  }
  bool startsWith(std::size_t k, const char* ascii) const {
    for (std::size_t j = 0; ascii[j]; ++j)
      if (k + j >= count || (*this)[k + j] != static_cast<unsigned char>(ascii[j])) return false;
    return true;
  }
};

bool begins(const unsigned char* d, std::size_t n, const char* sig, std::size_t len) {
  return n >= len && std::memcmp(d, sig, len) == 0;
}

// The encoding family from the first bytes, as an XML parser detects it: a byte order
// mark, or "<?" in two- or four-byte characters. False for EBCDIC.
bool detect(const unsigned char* d, std::size_t n, Units& u) {
  // Without a mark or a two- or four-byte "<?", width keeps its default of 1, so the bytes are
  // read one per character.
  u.bytes = d;
  if (begins(d, n, "\x00\x00\xFE\xFF", 4) || begins(d, n, "\x00\x00\x00\x3C", 4)) {
    u.width = 4;
    u.big = true;
  } else if (begins(d, n, "\xFF\xFE\x00\x00", 4) || begins(d, n, "\x3C\x00\x00\x00", 4)) {
    u.width = 4;
  } else if (begins(d, n, "\xFE\xFF", 2) || begins(d, n, "\x00\x3C\x00\x3F", 4)) {
    u.width = 2;
    u.big = true;
  } else if (begins(d, n, "\xFF\xFE", 2) || begins(d, n, "\x3C\x00\x3F\x00", 4)) {
    u.width = 2;
  } else if (begins(d, n, "\x4C\x6F\xA7\x94", 4)) {
    // check takes this false as the EBCDIC refusal.
    return false;
  }
  // Bytes past the last whole character are dropped: 7 bytes at width 2 give 3 characters.
  u.count = n / static_cast<std::size_t>(u.width);
  return true;
}

class Scanner {
public:
  Scanner(const HXMLLimits& limits, const std::string& path, const Units& units)
      : limits_(limits), path_(path), u_(units) {}
  void run();

private:
  struct Open {
    std::string name;
    std::uint64_t line;
    std::size_t children = 0;
    std::size_t textBytes = 0;
  };

  void text_(std::size_t units);
  void startTag_();
  void endTag_();
  // Advances past the next `end`; returns where it begins (the end of the units when
  // there is none).
  std::size_t skipPast_(const char* end);
  void declaration_();
  // Advances past unit k, counting the line it ends.
  void step_() {
    if (u_[i_] == '\n') ++line_;
    ++i_;
  }
  [[noreturn]] void fail_(const Open& element, const std::string& what, std::size_t limit,
                          const std::string& found) const;

  const HXMLLimits& limits_;
  const std::string& path_;
  const Units& u_;
  std::size_t i_ = 0;
  std::uint64_t line_ = 1;
  std::vector<Open> open_;
};

void Scanner::fail_(const Open& element, const std::string& what, std::size_t limit, const std::string& found) const {
  ComMsgInputContext where;
  where.file = path_;
  where.line = element.line;
  where.field = what + " of element '" + ComMsgInputContext::shown(element.name) + "'";
  where.expected = "at most " + std::to_string(limit);
  where.found = found;
  throw HEXUserException("Cannot read the XML file '" + path_ + "': line " + std::to_string(element.line) +
                             ": element '" + ComMsgInputContext::shown(element.name) + "' holds more " + what +
                             " than the " + std::to_string(limit) + " this reader accepts.",
                         where);
}

// Dispatches on what begins at i_, and each branch leaves i_ past what it consumed. The comment
// and CDATA tests must come before the general "<!" one, which would also match them.
void Scanner::run() {
  while (i_ < u_.count) {
    if (u_[i_] != '<') {
      std::size_t start = i_;
      while (i_ < u_.count && u_[i_] != '<') step_();
      text_(i_ - start);
    } else if (u_.startsWith(i_, "<!--")) {
      skipPast_("-->");
    } else if (u_.startsWith(i_, "<![CDATA[")) {
      i_ += 9;
      const std::size_t start = i_;
      text_(skipPast_("]]>") - start);
    } else if (u_.startsWith(i_, "<?")) {
      skipPast_("?>");
    } else if (u_.startsWith(i_, "<!")) {
      declaration_();
    } else if (u_.startsWith(i_, "</")) {
      endTag_();
    } else {
      startTag_();
    }
  }
}

// Text outside every element, such as whitespace around the root, is not counted. Bytes are
// characters times width, so 10 characters in UTF-16 count as 20 bytes.
void Scanner::text_(std::size_t units) {
  if (open_.empty()) return;
  Open& e = open_.back();
  e.textBytes += units * static_cast<std::size_t>(u_.width);
  if (e.textBytes > limits_.textBytes) fail_(e, "bytes of text", limits_.textBytes, "more");
}

// When end never occurs, i_ ends beyond count by the length of end, which ends the loop in run.
std::size_t Scanner::skipPast_(const char* end) {
  while (i_ < u_.count && !u_.startsWith(i_, end)) step_();
  const std::size_t at = i_;
  i_ += std::strlen(end);
  return at;
}

// A declaration (a DOCTYPE with its internal subset): quoted literals, comments and
// processing instructions inside it may hold any character.
void Scanner::declaration_() {
  // Skips "<!". Quotes are tested first, so brackets or ">" inside a literal are ignored. depth
  // counts the internal subset's brackets, so a ">" inside the subset does not end the
  // declaration.
  i_ += 2;
  int depth = 0;
  std::uint32_t quote = 0;
  while (i_ < u_.count) {
    const std::uint32_t c = u_[i_];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (u_.startsWith(i_, "<!--")) {
      skipPast_("-->");
      continue;
    } else if (u_.startsWith(i_, "<?")) {
      skipPast_("?>");
      continue;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (c == '>' && depth <= 0) {
      ++i_;
      return;
    }
    step_();
  }
}

void Scanner::startTag_() {
  Open e;
  e.line = line_;
  ++i_;
  for (; i_ < u_.count && e.name.size() < 64; ++i_) {
    const std::uint32_t c = u_[i_];
    if (c <= ' ' || c == '/' || c == '>') break;
    e.name += c < 0x80 ? static_cast<char>(c) : '?';
  }
  // Each '=' outside quotes counts as one attribute, and last holds the final non-blank character
  // before '>'. For <a x="1" y='2'/> that gives 2 attributes and last '/', so the element counts
  // as its parent's child but is never pushed as open.
  std::size_t attributes = 0;
  std::uint32_t quote = 0, last = 0;
  while (i_ < u_.count) {
    const std::uint32_t c = u_[i_];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '=') {
      ++attributes;
    } else if (c == '>') {
      break;
    }
    if (c > ' ') last = c;
    step_();
  }
  ++i_;
  // The child is counted on the parent before the new element's attributes are checked, and a
  // failure here names the parent and the parent's line.
  if (!open_.empty() && ++open_.back().children > limits_.children) {
    fail_(open_.back(), "child elements", limits_.children, "more");
  }
  if (attributes > limits_.attributes) {
    fail_(e, "attributes", limits_.attributes, std::to_string(attributes));
  }
  if (last != '/') open_.push_back(std::move(e));
}

// The name is not compared: any end tag closes the innermost open element, and a mismatch is left
// to the parser.
void Scanner::endTag_() {
  skipPast_(">");
  if (!open_.empty()) open_.pop_back();
}

}  // namespace

void HXMLLimits::check(const std::string& path, const char* data, std::size_t size) const {
  Units units;
  if (!detect(reinterpret_cast<const unsigned char*>(data), size, units)) {
    throw HEXUserException("Cannot read the XML file '" + path + "': it is written in EBCDIC, which is not accepted.");
  }
  Scanner(*this, path, units).run();
}
