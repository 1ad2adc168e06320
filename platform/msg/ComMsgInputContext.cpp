/*
 * Renders where an input error lies as one compiler-style line, and renders raw input bytes so
 * they fit in such a line. format joins whichever fields are set in a fixed order, passing the
 * file name through shown with a 4096-byte limit. shown copies printable ASCII and well-formed
 * UTF-8, and escapes every other byte. It asks utf8Length how long each multibyte sequence is.
 */
#include "platform/msg/ComMsgInputContext.h"

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when there is none.
std::size_t utf8Length(std::string_view s) {
  // Reached only with at least one byte. Lead bytes C0, C1 and F5 and above are rejected here, so
  // a two-byte sequence can never be overlong.
  const auto c = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  unsigned long cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Example: C3 A9 gives len 2 and cp = (0x03 << 6) | 0x29 = 0xE9, which is accepted. C2 85 gives
  // 0x85, a C1 control, which is rejected.
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  const bool outside = cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
  const bool control = cp >= 0x80 && cp < 0xA0;
  return overlong || outside || control ? 0 : len;
}

}  // namespace

std::string ComMsgInputContext::format() const {
  std::string out = shown(file, 4096);
  if (line > 0) out += ":" + std::to_string(line);
  if (offset) out += ": byte " + std::to_string(*offset);
  if (!field.empty()) out += ": " + field;
  std::string why;
  if (!expected.empty()) why = "expected " + expected;
  // When nothing was expected, found stands alone as "found X"; detail is joined with "; ".
  if (!found.empty()) why += (why.empty() ? "found " : ", found ") + found;
  if (!detail.empty()) why += (why.empty() ? "" : "; ") + detail;
  if (!why.empty()) out += ": " + why;
  return out;
}

std::string ComMsgInputContext::shown(std::string_view bytes, std::size_t limit) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  const std::size_t n = bytes.size() < limit ? bytes.size() : limit;
  out.reserve(n + 8);
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t len = c >= 0x80 ? utf8Length(bytes.substr(i)) : 0;
    // A sequence that the limit would cut is escaped byte by byte rather than half copied.
    if (len > 0 && i + len <= n) {
      out.append(bytes.substr(i, len));
      i += len;
      continue;
    }
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 0xF];
    ++i;
  }
  // The "..." is added only when bytes were actually dropped.
  if (bytes.size() > n) out += "...";
  return out;
}
