/*
 * Checks and escapes text for XML 1.0. findInvalid decodes the text one UTF-8 sequence at a time
 * with sequenceAt and tests each code point with isXmlChar, while escape works byte by byte.
 */
#include "platform/xml/HXMLText.h"

#include "platform/msg/ComMsgInputContext.h"

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at `i` (1 to 4), 0 when there is none.
std::size_t sequenceAt(const std::string& s, std::size_t i, unsigned long& code) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char lead = b(0);
  const std::size_t left = s.size() - i;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // The second byte's range excludes overlong forms, surrogates and code points above U+10FFFF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  std::size_t len = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    // Bare continuation bytes, the leads C0 and C1 (which only start overlong forms) and leads
    // above F4 start no sequence.
    return 0;
  }
  // A sequence cut off by the end of the text fails before its later bytes are read. For ED A0 80
  // the second byte passes the cap of 0x9F, so the surrogate is refused.
  if (left < len || b(1) < lo || b(1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (!isContinuation(b(k))) return 0;
  }
  // For C3 A9 the lead keeps 0x7F >> 2 = 0x1F of its bits, giving 0x03, and the continuation adds
  // its low six bits: 0x03 << 6 | 0x29 = 0xE9.
  code = lead & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) code = (code << 6) | (b(k) & 0x3F);
  return len;
}

bool isXmlChar(unsigned long c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

std::size_t HXMLText::findInvalid(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned long code = 0;
    const std::size_t len = sequenceAt(text, i, code);
    // The result is a byte offset, so for "a\x01" it is 1.
    if (len == 0 || !isXmlChar(code)) return i;
    i += len;
  }
  return std::string::npos;
}

std::string HXMLText::escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The bytes of multi-byte characters are all 0x80 or above, so they never match a case and pass
  // through unchanged.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string HXMLText::shown(const std::string& text) { return ComMsgInputContext::shown(text, std::string::npos); }
