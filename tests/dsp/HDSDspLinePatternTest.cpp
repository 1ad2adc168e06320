// The linear line matcher must give exactly what a greedy backtracking regular
// expression gives: checked against Boost.Xpressive static regexes of the IP
// script's patterns on many generated lines, matching and not.
#include "dsp/HDSDspLinePattern.h"

#include <gtest/gtest.h>

#include <boost/xpressive/xpressive_static.hpp>
#include <random>
#include <string>
#include <vector>

#include "dsp/HDSDspScopedIP.h"
#include "platform/msg/HEX.h"

namespace {

using namespace boost::xpressive;

struct Reference {
  const char* pattern;
  sregex regex;
  std::vector<std::string> vocabulary;  // pieces the generated lines are made of
  std::string valid;                    // a matching line, mutated into others
};

std::vector<Reference> references() {
  const std::vector<std::string> common = {" ", "  ", "\t", "x", "ab", "-", "{", "}", ".", "$", "q r"};
  const auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.end(), common.begin(), common.end());
    return extra;
  };
  std::vector<Reference> out;
  out.push_back({HDSDspScopedIP::kIPStartPattern,
                 *_s >> "create_ip" >> +_s >> "-name" >> +_s >> (s1 = +_) >> +_s >> "-version" >> +_s >> (s2 = +_) >>
                     +_s >> "-vendor" >> +_s >> (s3 = +_) >> +_s >> "-library" >> +_s >> (s4 = +_) >> +_s >>
                     "-module_name" >> +_s >> (s5 = +_) >> *_s,
                 with({"create_ip", "-name", "-version", "-vendor", "-library", "-module_name"}),
                 "create_ip -name dsp_mult -version 1.2 -vendor tarvon.com -library ip -module_name filt_mult"});
  out.push_back({HDSDspScopedIP::kPropertyPattern,
                 *_s >> "set_property" >> +_s >> "-name" >> +_s >> "CONFIG." >> (s1 = +_) >> +_s >> "-value" >> +_s >>
                     '{' >> (s2 = +_) >> '}' >> +_s >> "-objects $ip_obj" >> *_s,
                 with({"set_property", "-name", "CONFIG.", "-value", "-objects $ip_obj", "-objects", "$ip_obj"}),
                 "set_property -name CONFIG.A_Width -value {12} -objects $ip_obj"});
  out.push_back({HDSDspScopedIP::kListPropertyPattern,
                 *_s >> "lappend" >> +_s >> +_ >> +_s >> "CONFIG." >> (s1 = +_) >> +_s >> '{' >> (s2 = +_) >> '}' >> *_s,
                 with({"lappend", "CONFIG.", "fifo_config"}), "lappend fifo_config CONFIG.Depth {32}"});
  return out;
}

// Splits a line into the vocabulary's pieces where it can, for mutating it.
std::vector<std::string> pieces(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : line) {
    if (c == ' ') {
      if (!word.empty()) out.push_back(word);
      out.push_back(" ");
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

TEST(HDSDspLinePattern, AgreesWithABacktrackingMatcherOnGeneratedLines) {
  std::mt19937 random(20240611);
  for (const Reference& ref : references()) {
    SCOPED_TRACE(ref.pattern);
    const HDSDspLinePattern linear(ref.pattern);
    const std::vector<std::string> base = pieces(ref.valid);
    int matched = 0;
    for (int i = 0; i < 20000; ++i) {
      std::vector<std::string> parts = base;
      // Either random pieces altogether, or the valid line with a few pieces inserted, replaced or dropped.
      if (i % 4 == 0) {
        parts.clear();
        for (int n = 1 + static_cast<int>(random() % 14); n > 0; --n)
          parts.push_back(ref.vocabulary[random() % ref.vocabulary.size()]);
      } else {
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
          const std::size_t at = random() % (parts.size() + 1);
          const std::string& piece = ref.vocabulary[random() % ref.vocabulary.size()];
          switch (random() % 3) {
            case 0: parts.insert(parts.begin() + static_cast<long>(at), piece); break;
            case 1: if (at < parts.size()) parts[at] = piece; break;
            default: if (at < parts.size()) parts.erase(parts.begin() + static_cast<long>(at)); break;
          }
        }
      }
      std::string line;
      for (const std::string& p : parts) line += p;
      smatch what;
      std::vector<std::string> groups;
      const bool expected = regex_match(line, what, ref.regex);
      ASSERT_EQ(linear.match(line, groups), expected) << "'" << line << "'";
      if (!expected) continue;
      ++matched;
      ASSERT_EQ(groups.size(), what.size() - 1);
      for (std::size_t g = 0; g < groups.size(); ++g) ASSERT_EQ(groups[g], what[g + 1].str()) << "'" << line << "'";
    }
    // Enough of both kinds to mean something.
    EXPECT_GT(matched, 500);
    EXPECT_LT(matched, 19000);
  }
}

TEST(HDSDspLinePattern, GroupsAreGreedyOnLongLines) {
  const HDSDspLinePattern start(HDSDspScopedIP::kIPStartPattern);
  std::vector<std::string> g;
  // Blanks before an option belong to the group before it, all but one.
  ASSERT_TRUE(start.match("\tcreate_ip -name  a -name b   -version 1 -vendor v -library l -module_name m  ", g));
  EXPECT_EQ(g, (std::vector<std::string>{"a -name b  ", "1", "v", "l", "m  "}));
  // A 20,000-character line that could split in countless ways, matching and not.
  std::string middle;
  while (middle.size() < 20000) middle += " -version -vendor -library";
  ASSERT_TRUE(start.match("create_ip -name" + middle + " -version 2 -vendor v -library l -module_name m", g));
  EXPECT_EQ(g[0].size(), middle.size() - 1);
  EXPECT_EQ(g[4], "m");
  EXPECT_FALSE(start.match("create_ip -name" + middle + " -version 2 -vendor v -library l", g));
}

TEST(HDSDspLinePattern, RefusesWhatItCannotMatch) {
  for (const char* p : {"a*", "(x)", "a|b", "\\s", "[ab]", "x?", "$"}) {
    SCOPED_TRACE(p);
    EXPECT_THROW(HDSDspLinePattern{p}, HEXAlgException);
  }
  EXPECT_EQ(HDSDspLinePattern(HDSDspScopedIP::kListPropertyPattern).groupCount(), 2u);
}

}  // namespace
