/*
 * Reads the declaration part of a VCD-format database word by word, straight from the stream
 * buffer, and turns its $scope, $upscope and $var declarations into the flat lists of
 * WVDWdbHeader. A stack of open scope indices gives each new scope and variable its parent, so a
 * parent's index is always smaller than its children's. Each problem goes through Words::fail,
 * which throws HEXUserException naming the source and the line the last word began on. Reading
 * stops after "$enddefinitions $end", and the value changes are left unread.
 */
#include "platform/wvd/WVDWdbReader.h"

#include <sys/stat.h>

#include <climits>
#include <fstream>

#include "platform/msg/HEX.h"

namespace WVDAppInterface {

namespace {

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A word as a diagnostic shows it: short, and without bytes that would garble a terminal line.
std::string shown(const std::string& word) {
  std::string out;
  for (char c : word.substr(0, 40)) {
    const auto u = static_cast<unsigned char>(c);
    out += u < 0x20 || u >= 0x7f ? '?' : c;
  }
  return word.size() > 40 ? out + "..." : out;
}

// The blank-separated words of a header, with the line each one starts on.
class Words {
public:
  // Reads the buffer directly, so the stream's state flags and formatting play no part; `source`
  // is held by reference and must outlive the Words.
  Words(std::istream& in, const std::string& source) : buf_(*in.rdbuf()), source_(source) {}

  // False at the end of the input. A word longer than kMaxWord is refused unless
  // `skipping`: then it is only compared with "$end", and its first part serves.
  bool next(std::string& out, bool skipping = false) {
    int c = buf_.sgetc();
    while (c != EOF && isBlank(c)) {
      // Only line feeds count; wordLine_ is the line the current word started on, and that is the
      // line fail reports.
      if (c == '\n') ++line_;
      c = buf_.snextc();
    }
    if (c == EOF) return false;
    wordLine_ = line_;
    out.clear();
    bool tooLong = false;
    while (c != EOF && !isBlank(c)) {
      // A long word is still read to its end, so the next word starts in the right place, but only
      // its first kMaxWord bytes are kept.
      if (out.size() < WVDWdbReader::kMaxWord) {
        out += static_cast<char>(c);
      } else {
        tooLong = true;
      }
      c = buf_.snextc();
    }
    if (tooLong && !skipping) fail("a word of more than " + std::to_string(WVDWdbReader::kMaxWord) + " bytes");
    return true;
  }
  std::string need(const std::string& inside) {
    std::string word;
    if (!next(word)) fail("the file ends inside " + inside);
    return word;
  }
  void skipToEnd(const std::string& inside) {
    std::string word;
    do {
      if (!next(word, true)) fail("the file ends inside " + inside);
    } while (word != "$end");
  }
  // An error found at the end of the input therefore names the line of the last word read.
  [[noreturn]] void fail(const std::string& what) const {
    throw HEXUserException("Cannot read the waveform database '" + source_ + "': " + what + " (line " +
                           std::to_string(wordLine_) + ").");
  }

private:
  std::streambuf& buf_;
  const std::string& source_;
  long line_ = 1;
  long wordLine_ = 1;
};

// Only plain decimal digits pass: "8" gives 8, while "", "0", "+8", "8b" and "3000000000" all
// fail. The loop stops as soon as the value passes INT_MAX, so the long long cannot overflow
// however many digits follow.
int widthOf(const std::string& word, Words& words) {
  long long width = 0;
  bool digits = !word.empty();
  for (char c : word) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    width = width * 10 + (c - '0');
    if (width > INT_MAX) break;
  }
  if (!digits || width < 1 || width > INT_MAX) {
    words.fail("the width '" + shown(word) + "' of a $var is not a number from 1 to " + std::to_string(INT_MAX));
  }
  return static_cast<int>(width);
}

// The words up to $end are the type, width, code, name and an optional range, as in "wire 8 ! data
// [7:0] $end".
void readVariable(Words& words, int scope, WVDWdbHeader& header) {
  std::vector<std::string> parts;
  std::string word;
  while ((word = words.need("a $var declaration")) != "$end") {
    // The check comes before the push, so a sixth word fails and at most five are ever kept.
    if (parts.size() == 5) words.fail("a $var declaration has more than five words");
    parts.push_back(word);
  }
  if (parts.size() < 4) words.fail("a $var declaration needs a type, a width, a code and a name");
  WVDWdbVariable v;
  v.type = parts[0];
  v.width = widthOf(parts[1], words);
  v.code = parts[2];
  v.name = parts[3];
  v.scope = scope;
  if (parts.size() == 5) {
    // A word is never empty, so parts[4][0] exists; only its first character is checked.
    if (parts[4][0] != '[') words.fail("'" + shown(parts[4]) + "' after a $var name is not a range");
    v.range = parts[4];
  } else {
    // A vector may carry its range on its name: "data[7:0]".
    const auto bracket = v.name.rfind('[');
    // This applies only to a vector, and only when the bracket is not the first character and "]"
    // closes the name. "data[7:0]" of 8 bits splits into "data" and "[7:0]", while "x[0]" of 1 bit
    // and "[3]" stay whole. rfind splits "mem[3][7:0]" into "mem[3]" and "[7:0]".
    if (v.width > 1 && bracket != std::string::npos && bracket > 0 && v.name.back() == ']') {
      v.range = v.name.substr(bracket);
      v.name.erase(bracket);
    }
  }
  header.variables.push_back(std::move(v));
}

}  // namespace

WVDWdbHeader WVDWdbReader::readHeader(std::istream& in, const std::string& source) {
  WVDWdbHeader header;
  Words words(in, source);
  std::vector<int> open;  // the scopes entered and not yet left
  std::string word;
  while (words.next(word)) {
    // The innermost open scope is the parent of whatever this word declares, and -1 outside all
    // scopes.
    const int current = open.empty() ? -1 : open.back();
    if (word == "$enddefinitions") {
      words.skipToEnd("$enddefinitions");
      // The check follows the skip, so the line reported is that of the closing $end.
      if (!open.empty()) words.fail("$enddefinitions inside the scope '" + shown(header.scopes[open.back()].name) + "'");
      return header;
    } else if (word == "$var") {
      readVariable(words, current, header);
    } else if (word == "$scope") {
      WVDWdbScope scope;
      scope.type = words.need("a $scope declaration");
      scope.name = words.need("a $scope declaration");
      scope.parent = current;
      if (words.need("a $scope declaration") != "$end") words.fail("a $scope declaration has more than a type and a name");
      // The index is taken before the push, so it is the new scope's position in header.scopes.
      open.push_back(static_cast<int>(header.scopes.size()));
      header.scopes.push_back(std::move(scope));
    } else if (word == "$upscope") {
      if (open.empty()) words.fail("$upscope outside any scope");
      open.pop_back();
      words.skipToEnd("$upscope");
    } else if (word == "$timescale") {
      // "$timescale 1 ps $end" gives "1ps".
      std::string part;
      while ((part = words.need("$timescale")) != "$end") header.timescale += part;
    } else if (word == "$end" || word[0] != '$') {
      words.fail("'" + shown(word) + "' where a declaration was expected");
    } else {
      // $comment, $date, $version and keywords of other writers carry nothing needed here.
      words.skipToEnd(word);
    }
  }
  // fail never returns, so no return statement follows.
  words.fail("the file ends before $enddefinitions");
}

WVDWdbHeader WVDWdbReader::readHeaderFile(const std::string& path) {
  struct stat st;
  // stat comes first, so a missing path, a directory or a device is refused before any open.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    throw HEXUserException("Cannot read the waveform database '" + path + "': it does not exist or is not a regular file.");
  }
  // Binary mode keeps "\r" bytes, and isBlank treats them as blanks.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HEXUserException("Cannot read the waveform database '" + path + "': it cannot be opened.");
  return readHeader(in, path);
}

}  // namespace WVDAppInterface
