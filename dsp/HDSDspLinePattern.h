// A pattern that a whole line of the DSP tool's scripts is matched against, as
// a greedy backtracking regular-expression matcher would match it (the same
// groups, however many ways the line could be split), in time and memory that
// grow with the line's length only. A backtracking matcher tries every split of
// the line among the pattern's ".+" groups, which a hostile line of a few
// thousand characters turns into hours.
//
// The pattern language is the part of regular expressions the tool's line
// patterns use:
//   \s*  \s+   blanks (the space class of the current locale), greedy
//   .+   (.+)  one or more of any character, greedy; in parentheses a group
//   \c         the character c itself (\. \{ \} \$ ...)
//   c          any other character stands for itself
// For example "\s*set\s+(.+)\s+\{(.+)\}\s*".
#pragma once

#include <string>
#include <vector>

class HDSDspLinePattern {
public:
  // Throws HEXAlgException for a pattern outside the language above.
  explicit HDSDspLinePattern(const std::string& pattern);

  // Whether the whole line matches; `groups` then holds the groups in order.
  bool match(const std::string& line, std::vector<std::string>& groups) const;
  std::size_t groupCount() const { return groups_; }

private:
  enum class Kind { Literal, Blanks, SomeBlanks, Any };
  struct Element {
    Kind kind;
    std::string text;  // a literal's characters
    int group;         // the group an Any element fills; -1 for none
  };

  // Whether the literals appear in the line in order: most lines fail here, at no cost.
  bool hasLiteralsInOrder_(const std::string& line) const;
  // rest[i][p]: the elements from i on match line[p, end) exactly.
  std::vector<std::vector<bool>> matchTable_(const std::string& line, const std::vector<bool>& blank) const;
  // The groups of the match the table allows, choosing at each element the
  // longest choice a backtracking matcher tries first that lets the rest match.
  void takeGroups_(const std::string& line, const std::vector<bool>& blank,
                   const std::vector<std::vector<bool>>& rest, std::vector<std::string>& groups) const;

  std::vector<Element> elements_;
  std::size_t groups_ = 0;
};
