/*
 * Turns arbitrary text into one shell word, one MATLAB string expression or one Tcl word that
 * reads back as exactly that text. Each function walks the text character by character and escapes
 * or quotes it. The two Tcl list helpers hand the escaped result to HTCTclUtils for the
 * interpreter's own quoting. The helpers share no state, and no call depends on another having run
 * first.
 */
#include "dsp/HDSDspQuote.h"

#include <algorithm>

#include "platform/tcl/HTCTclUtils.h"

namespace {

// Letters, digits and the listed punctuation pass bare: "filt" stays filt, while "a b" becomes 'a
// b'.
bool isShellSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string("_./+,:@%-").find(c) != std::string::npos;
}

bool isControl(char c) {
  // The cast to unsigned keeps bytes of 0x80 and above from being read as negative, so UTF-8 text
  // is not taken for control characters.
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

}  // namespace

std::string HDSDspQuote::shellWord(const std::string& text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), isShellSafe)) return text;
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // A quote ends the single-quoted run, adds an escaped quote and opens a new run: "it's"
      // becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string HDSDspQuote::shellDoubleQuoted(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '$' || c == '`' || c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string HDSDspQuote::matlabString(const std::string& text) {
  std::string parts;
  std::string run;
  // Trace for "it's<TAB>": the run becomes it''s, the tab turns plain off, and the result is
  // ['it''s' char(9)]. The empty text gives ''.
  bool plain = true;
  const auto add = [&parts](const std::string& part) { parts += (parts.empty() ? "" : " ") + part; };
  for (const char c : text) {
    if (!isControl(c)) {
      run += c;
      if (c == '\'') run += c;
      continue;
    }
    plain = false;
    if (!run.empty()) add("'" + run + "'");
    run.clear();
    add("char(" + std::to_string(static_cast<unsigned char>(c)) + ")");
  }
  if (plain) return "'" + run + "'";
  if (!run.empty()) add("'" + run + "'");
  return "[" + parts + "]";
}

bool HDSDspQuote::isPlainMatlabString(const std::string& text) {
  return std::none_of(text.begin(), text.end(), isControl);
}

std::string HDSDspQuote::tclBraced(const std::string& text) {
  // The search set is built with an explicit length of 4 so that it holds the NUL byte; built from
  // the C literal alone, the set would stop before it.
  if (text.find_first_of(std::string("{}\\\0", 4)) == std::string::npos) return "{" + text + "}";
  return HTCTclUtils::toWord(text);
}

std::string HDSDspQuote::tclGlobLiteral(const std::string& text) {
  std::string pattern;
  for (const char c : text) {
    // "a*b" becomes a\*b before it is quoted as a word, so lsearch or get_files match only that
    // exact name.
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return HTCTclUtils::toWord(pattern);
}

std::string HDSDspQuote::tclListWord(const std::string& item) {
  return tclBraced(HTCTclUtils::toList({item}));
}
