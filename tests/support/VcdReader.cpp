#include "tests/support/VcdReader.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

class Tokens {
public:
  explicit Tokens(const std::string& text) : text_(text) {}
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
    if (!next(t)) throw std::runtime_error(std::string("VCD ends inside ") + what);
    return t;
  }
  // The tokens up to the next "$end", joined by blanks.
  std::string untilEnd(const char* what) {
    std::string all, t;
    while ((t = need(what)) != "$end") all += (all.empty() ? "" : " ") + t;
    return all;
  }

private:
  const std::string& text_;
  std::size_t pos_ = 0;
};

std::string widen(const std::string& value, int width) {
  if (static_cast<int>(value.size()) >= width || value.empty()) return value;
  const char lead = value[0] == '1' ? '0' : value[0];
  return std::string(static_cast<std::size_t>(width) - value.size(), lead) + value;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void readVar(Tokens& in, const std::vector<std::string>& scopes, VcdFile& vcd) {
  std::vector<std::string> words;
  std::string t;
  while ((t = in.need("$var")) != "$end") words.push_back(t);
  if (words.size() < 4) throw std::runtime_error("short $var declaration");
  VcdSignal s;
  s.width = std::stoi(words[1]);
  s.code = words[2];
  std::string name = words[3];
  if (words.size() > 4) s.range = words[4];
  const auto bracket = name.find('[');
  if (s.range.empty() && bracket != std::string::npos && bracket > 0 && name.back() == ']' && s.width > 1) {
    s.range = name.substr(bracket);
    name.erase(bracket);
  }
  for (const std::string& scope : scopes) s.path += scope + "/";
  s.path += name;
  vcd.signals.push_back(s);
}

void readHeader(Tokens& in, VcdFile& vcd) {
  std::vector<std::string> scopes;
  std::string t;
  while (in.next(t)) {
    if (t == "$enddefinitions") {
      in.untilEnd("$enddefinitions");
      return;
    } else if (t == "$timescale") {
      const std::string ts = in.untilEnd("$timescale");
      for (char c : ts) if (!std::isspace(static_cast<unsigned char>(c))) vcd.timescale += c;
    } else if (t == "$scope") {
      in.need("$scope");
      scopes.push_back(in.need("$scope"));
      in.untilEnd("$scope");
    } else if (t == "$upscope") {
      if (scopes.empty()) throw std::runtime_error("$upscope without $scope");
      scopes.pop_back();
      in.untilEnd("$upscope");
    } else if (t == "$var") {
      readVar(in, scopes, vcd);
    } else if (t == "$comment" || t == "$date" || t == "$version" || t == "$attrbegin") {
      in.untilEnd(t.c_str());
    } else {
      throw std::runtime_error("unexpected token in VCD header: " + t);
    }
  }
  throw std::runtime_error("VCD has no $enddefinitions");
}

}  // namespace

VcdFile parseVcd(const std::string& text) {
  VcdFile vcd;
  Tokens in(text);
  readHeader(in, vcd);
  std::map<std::string, int> widths;
  for (const VcdSignal& s : vcd.signals) widths[s.code] = s.width;
  auto record = [&](const std::string& code, std::string value, long long time) {
    const auto w = widths.find(code);
    if (w == widths.end()) throw std::runtime_error("value change for undeclared code " + code);
    vcd.changes[code].emplace_back(time, widen(lower(value), w->second));
  };
  long long time = 0;
  std::string t;
  while (in.next(t)) {
    const char c = t[0];
    if (c == '#') {
      const long long next = std::stoll(t.substr(1));
      if (next < time) throw std::runtime_error("time goes back: " + t);
      time = next;
    } else if (c == '$') {
      if (t == "$comment") in.untilEnd("$comment");
      // $dumpvars, $dumpall, $dumpon, $dumpoff and their $end only frame value changes.
    } else if (c == 'b' || c == 'B' || c == 'r' || c == 'R') {
      record(in.need("vector value"), t.substr(1), time);
    } else if (std::string("01xXzZ").find(c) != std::string::npos) {
      record(t.substr(1), std::string(1, c), time);
    } else {
      throw std::runtime_error("unexpected token in VCD body: " + t);
    }
  }
  return vcd;
}

const VcdSignal* VcdFile::find(const std::string& path) const {
  for (const VcdSignal& s : signals) {
    if (s.path == path) return &s;
  }
  return nullptr;
}

std::string VcdFile::valueAt(const VcdSignal& signal, long long t) const {
  std::string value(static_cast<std::size_t>(signal.width), 'x');
  const auto found = changes.find(signal.code);
  if (found == changes.end()) return value;
  const auto& list = found->second;
  const auto after = std::upper_bound(list.begin(), list.end(), t,
                                      [](long long x, const std::pair<long long, std::string>& c) { return x < c.first; });
  return after == list.begin() ? value : std::prev(after)->second;
}
