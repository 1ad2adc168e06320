/*
 * Matches a whole line against literals, blank runs and ".+" wildcards with the groups a greedy
 * regular-expression matcher would give, but without backtracking. The constructor compiles the
 * pattern into elements once. match rejects lines lacking the literals in order, fills a table of
 * which pattern suffixes match which line suffixes, then walks it left to right to choose the
 * greedy split.
 */
#include "dsp/HDSDspLinePattern.h"

#include <locale>

#include "platform/msg/HEX.h"

HDSDspLinePattern::HDSDspLinePattern(const std::string& pattern) {
  const auto at = [&](std::size_t i, const char* text) {
    return pattern.compare(i, std::char_traits<char>::length(text), text) == 0;
  };
  const auto literal = [&](char c) {
    // Adjacent plain or escaped characters join one Literal element, so "a\.b" becomes the single
    // literal "a.b".
    if (elements_.empty() || elements_.back().kind != Kind::Literal) elements_.push_back({Kind::Literal, "", -1});
    elements_.back().text += c;
  };
  for (std::size_t i = 0; i < pattern.size();) {
    if (at(i, "\\s*") || at(i, "\\s+")) {
      elements_.push_back({pattern[i + 2] == '*' ? Kind::Blanks : Kind::SomeBlanks, "", -1});
      i += 3;
    } else if (at(i, "(.+)")) {
      elements_.push_back({Kind::Any, "", static_cast<int>(groups_++)});
      i += 4;
    } else if (at(i, ".+")) {
      elements_.push_back({Kind::Any, "", -1});
      i += 2;
    } else if (pattern[i] == '\\' && i + 1 < pattern.size() && pattern[i + 1] != 's') {
      literal(pattern[i + 1]);
      i += 2;
    } else if (std::string("\\()[]{}.*+?|^$").find(pattern[i]) != std::string::npos) {
      throw HEXAlgException("HDSDspLinePattern: unsupported '" + std::string(1, pattern[i]) + "' at offset " +
                            std::to_string(i) + " of " + pattern);
    } else {
      literal(pattern[i]);
      ++i;
    }
  }
}

bool HDSDspLinePattern::match(const std::string& line, std::vector<std::string>& groups) const {
  // This check is necessary but not sufficient: a line that passes still goes through the table.
  if (!hasLiteralsInOrder_(line)) return false;
  const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(std::locale());
  std::vector<bool> blank(line.size());
  for (std::size_t p = 0; p < line.size(); ++p) blank[p] = ctype.is(std::ctype_base::space, line[p]);
  const std::vector<std::vector<bool>> rest = matchTable_(line, blank);
  if (!rest[0][0]) return false;
  takeGroups_(line, blank, rest, groups);
  return true;
}

bool HDSDspLinePattern::hasLiteralsInOrder_(const std::string& line) const {
  std::size_t from = 0;
  for (const Element& e : elements_) {
    if (e.kind != Kind::Literal) continue;
    from = line.find(e.text, from);
    if (from == std::string::npos) return false;
    from += e.text.size();
  }
  return true;
}

// Each row is made from the next one in one pass from the right.
std::vector<std::vector<bool>> HDSDspLinePattern::matchTable_(const std::string& line,
                                                             const std::vector<bool>& blank) const {
  const std::size_t n = line.size();
  const std::size_t k = elements_.size();
  std::vector<std::vector<bool>> rest(k + 1, std::vector<bool>(n + 1, false));
  // Only the empty rest of the pattern matches the empty rest of the line.
  rest[k][n] = true;
  for (std::size_t i = k; i-- > 0;) {
    std::vector<bool>& cur = rest[i];
    const std::vector<bool>& next = rest[i + 1];
    const Element& e = elements_[i];
    const std::size_t len = e.text.size();
    // Positions run from the right because Blanks, SomeBlanks and Any read cur[p + 1] of the same
    // row.
    for (std::size_t p = n + 1; p-- > 0;) {
      switch (e.kind) {
        case Kind::Literal:
          cur[p] = p + len <= n && next[p + len] && line.compare(p, len, e.text) == 0;
          break;
        case Kind::Blanks:
          // Either end the blanks here, or take one blank and stay in this element; SomeBlanks
          // must take that first blank.
          cur[p] = next[p] || (p < n && blank[p] && cur[p + 1]);
          break;
        case Kind::SomeBlanks:
          cur[p] = p < n && blank[p] && (next[p + 1] || cur[p + 1]);
          break;
        case Kind::Any:
          cur[p] = p < n && (next[p + 1] || cur[p + 1]);
          break;
      }
    }
  }
  return rest;
}

void HDSDspLinePattern::takeGroups_(const std::string& line, const std::vector<bool>& blank,
                                    const std::vector<std::vector<bool>>& rest,
                                    std::vector<std::string>& groups) const {
  const std::size_t n = line.size();
  // rest[i][p] stays true at every step, since it starts true for i = 0, p = 0. So each back-off
  // loop below finds a q.
  groups.assign(groups_, std::string());
  std::size_t p = 0;
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const Element& e = elements_[i];
    const std::vector<bool>& next = rest[i + 1];
    std::size_t q = p;
    switch (e.kind) {
      case Kind::Literal:
        q = p + e.text.size();
        break;
      // Take the whole blank run, then give back blanks until the rest can match.
      case Kind::Blanks:
      case Kind::SomeBlanks:
        while (q < n && blank[q]) ++q;
        while (!next[q]) --q;
        break;
      // Shrink from the line's end and stop at p + 1, since one character is required. For
      // "\s*set\s+(.+)\s+\{(.+)\}\s*" and "set a b {x}", group 0 backs off from 11 to 7 and is "a
      // b"; group 1 is "x".
      case Kind::Any:
        q = n;
        while (q > p + 1 && !next[q]) --q;
        if (e.group >= 0) groups[static_cast<std::size_t>(e.group)] = line.substr(p, q - p);
        break;
    }
    p = q;
  }
}
