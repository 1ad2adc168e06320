// Wave data files for tests: a builder of binary .wfv files field by field, and the
// malformed inputs every reader of the format must refuse, each with the place and
// the words of its refusal. The reader's tests check those words; the tests of the
// streaming conversion check that it refuses each the same way as the records.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wfvcases {

const std::string kTextHeader = "1\n1\n0\n";

// Concatenates `s` `n` times; for an `n` of zero or less the result is empty.
inline std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A binary file built field by field.
struct Bin {
  // Starts with one '0' character, so the header's integers begin at byte offset 1, the signal
  // count at 9 and the first signal at 13, the offsets the binary cases below expect.
  std::string bytes = "0";
  // Appends the `sizeof v` bytes of `v` as they sit in memory, in the host's byte order. Returning
  // *this lets calls chain, and the explicit `raw<int32_t>` calls fix a field's size.
  template <typename T>
  Bin& raw(T v) {
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
  }
  // Three 32-bit integers, 12 bytes, the last one the signal count.
  Bin& header(int full, int tags, int n) { return raw<int32_t>(full).raw<int32_t>(tags).raw<int32_t>(n); }
  // Writes one description: a 32-bit name length, the name, eight 16-bit fields (the width, six
  // zeros, then the clock flag) and four doubles, so 48 bytes follow the name. With a 60-byte name
  // the description ends at offset 125, and cutting at 87 leaves the 10 bytes that the cut-short
  // case reports.
  Bin& signal(const std::string& name, uint16_t width, bool clock = false, double sampleCount = 100,
              double timeScale = 1, double clockPeriod = 10) {
    raw<int32_t>(static_cast<int32_t>(name.size()));
    bytes += name;
    for (uint16_t w : {width, uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0),
                       uint16_t(clock)}) {
      raw(w);
    }
    // The doubles follow the text line's fields 9 to 12, with field 9 fixed at 1.0.
    return raw(1.0).raw(clockPeriod).raw(sampleCount).raw(timeScale);
  }
  // A record is a 32-bit time, a 16-bit index, one count byte and the value bytes; the count byte
  // sits 6 bytes into the record, the offset the count-too-large case adds to `records`.
  Bin& sample(int32_t time, uint16_t index, std::initializer_list<unsigned char> value, int count = -1) {
    raw(time).raw(index);
    // A negative `count` writes the real number of value bytes; any other `count` lets a test
    // state a length that differs from the bytes given.
    bytes += static_cast<char>(count < 0 ? static_cast<int>(value.size()) : count);
    for (unsigned char b : value) bytes += static_cast<char>(b);
    return *this;
  }
};

// One refused input, with the place and the words of its refusal; `what` labels the case.
struct Malformed {
  const char* what;
  std::string content;
  std::uint64_t at;      // line (text) or byte offset (binary)
  const char* field;     // in the context's field
  const char* expected;  // in what the context says was expected
  const char* found;     // in what the context says was found
  bool inDescriptions;   // getPropertiesFromFile refuses it too
};

// Every malformed input is refused with "@39-164@" and the place: the line (text) or
// byte offset (binary), the field, what was expected and what was found.
inline std::vector<Malformed> malformedFiles() {
  // A valid 13-field line for a 4-bit signal; the text cases each change one field of it.
  const std::string sig = "a;4;0;0;0;0;0;0;0;1;10;100;1\n";
  const std::string head = kTextHeader + "1\n" + sig;
  // A valid binary file with one 12-bit signal and no records; samples appended to a copy of it
  // start right after it.
  Bin b12;
  b12.header(1, 0, 1).signal("a", 12);
  // The offset of the first record: 1 + 12 + 4 + 1 + 48 = 66 bytes.
  const std::size_t records = b12.bytes.size();
  return {
      {"empty file", "", 0, "first byte", "a digit 1 to 9", "an empty file", true},
      {"count 0", kTextHeader + "0\n" + sig, 4, "signal count", "at least 1", "'0'", true},
      {"negative count", kTextHeader + "-3\n" + sig, 4, "signal count", "at least 1", "'-3'", true},
      {"count line missing", "1\n1\n0\n", 4, "signal count", "at least 1", "the end of the file", true},
      {"count beyond the file", kTextHeader + "99999999\n" + sig, 4, "signal count", "at most 2 ", "99999999", true},
      {"count past the integer range", kTextHeader + "18446744073709551617\n" + sig, 4, "signal count", "at most",
       "9223372036854775807", true},
      {"signal line missing", kTextHeader + "2\n" + sig, 6, "signal 2", "a signal description",
       "the end of the file", true},
      {"signal line without ;", kTextHeader + "1\nabc\n" + sig, 5, "signal 1", "13 fields", "1 field", true},
      {"empty signal line", kTextHeader + "1\n\n" + sig, 5, "signal 1", "13 fields", "an empty line", true},
      {"12 fields", kTextHeader + "1\na;4;0;0;0;0;0;0;0;1;10;100\n", 5, "signal 1", "13 fields", "12 fields", true},
      {"clock period not a number", kTextHeader + "1\na;4;0;0;0;0;0;0;0;1;ten;100;1\n", 5,
       "clock period of signal 1 'a' (field 10)", "a number", "'ten'", true},
      {"sample period not a number", kTextHeader + "1\na;4;0;0;0;0;0;0;0;x;1;100;1\n", 5, "sample period", "a number",
       "'x'", true},
      {"time scale not a number", kTextHeader + "1\na;4;0;0;0;0;0;0;0;1;1;100;\n", 5, "time scale", "a number", "''",
       true},
      {"negative width", kTextHeader + "2\n" + sig + "b;-4;0;0;0;0;0;0;0;1;10;100;1\n", 6,
       "width of signal 2 'b' (field 1)", "0 to 1048576 bits", "'-4'", true},
      {"width no sample could fill", kTextHeader + "1\nw;134217728;0;0;0;0;0;0;0;1;1;1;1\n", 5, "width", "0 to 1048576",
       "'134217728'", true},
      {"width past the integer range", kTextHeader + "1\nw;18446744073709551617;0;0;0;0;0;0;0;1;1;1;1\n", 5, "width",
       "0 to 1048576", "'18446744073709551617'", true},
      {"all widths past 32-bit scalar IDs",
       kTextHeader + "2048\n" + repeated("w;1048576;0;0;0;0;0;0;0;1;1;1;1\n", 2048),
       2052, "width of signal 2048 'w'", "at most 2147483647 bits for all signals", "2147483648", true},
      {"NaN time scale", kTextHeader + "1\na;4;0;0;0;0;0;0;1;1;10;100;nan\n", 5, "time scale", "finite", "'nan'", true},
      {"infinite time scale", kTextHeader + "1\na;4;0;0;0;0;0;0;0;1;10;100;inf\n", 5, "time scale", "finite", "'inf'",
       true},
      {"negative time scale", kTextHeader + "1\na;4;0;0;0;0;0;0;0;1;10;100;-1\n", 5, "time scale", "0 or more", "'-1'",
       true},
      {"NaN sample count", kTextHeader + "1\na;4;0;0;0;0;0;0;0;1;10;NaN;1\n", 5,
       "sample count of signal 1 'a' (field 11)",
       "finite", "'NaN'", false},
      {"negative sample count", kTextHeader + "1\na;4;0;0;0;0;0;0;0;1;10;-5;1\n", 5, "sample count", "0 or more",
       "'-5'",
       false},
      {"infinite clock period with time tags", "1\n1\n1\n1\na;4;0;0;0;0;0;0;0;1;inf;100;1\n", 5, "clock period",
       "finite", "'inf'", true},
      {"times the database cannot hold", kTextHeader + "1\na;4;0;0;0;0;0;0;0;1;10;1e20;1e10\n", 5,
       "time range of signal 1 'a'", "times up to", "1e+30", false},
      {"data line, 2 fields", head + "\n1 0\n", 7, "data line", "a time, a signal index and a value", "2 fields",
       false},
      {"index N", head + "1 1 0000\n", 6, "signal index", "0 to 0", "'1'", false},
      {"negative index", head + "1 -1 0000\n", 6, "signal index", "0 to 0", "'-1'", false},
      {"index past the integer range", head + "1 18446744073709551617 0000\n", 6, "signal index", "0 to 0",
       "'18446744073709551617'", false},
      {"negative time", head + "0 0 0000\n-1 0 0000\n", 7, "time of signal 1 'a'", "0 to 100", "'-1'", false},
      {"time past the sample count", head + "101 0 0000\n", 6, "time of signal 1 'a'", "0 to 100", "'101'", false},
      {"value too short", head + "1 0 000\n", 6, "value of signal 1 'a'", "4 characters", "3", false},
      {"value too long", head + "1 0 00000\n", 6, "value of signal 1 'a'", "4 characters", "5", false},
      {"binary header cut short", Bin().raw<int32_t>(1).bytes, 1, "header", "three 32-bit integers",
       "the end of the file", true},
      {"binary count 0", Bin().header(1, 0, 0).signal("a", 4).bytes, 9, "signal count", "at least 1", "0", true},
      {"binary count beyond the file", Bin().header(1, 0, 1000000).signal("a", 4).bytes, 9, "signal count",
       "at most 1 ",
       "1000000", true},
      {"binary name longer than the file",
       Bin().header(1, 0, 1).raw<int32_t>(0x7fffffff).bytes + std::string(80, 'a'), 13, "name length of signal 1",
       "at most 80", "2147483647", true},
      {"binary signal cut short", Bin().header(1, 0, 1).signal(std::string(60, 'a'), 4).bytes.substr(0, 87), 13,
       "description of signal 1 'aaaa", "48 bytes after the name", "10", true},
      {"binary NaN time scale", Bin().header(1, 0, 1).signal("a", 4, true, 10, std::nan("")).bytes, 13,
       "time scale of signal 1 'a'", "finite", "nan", true},
      {"binary negative sample count", Bin().header(1, 0, 1).signal("a", 4, false, -2).bytes, 13,
       "sample count of signal 1 'a'", "0 or more", "-2", false},
      {"binary count byte too large", Bin(b12).sample(1, 0, {1, 2, 3}).bytes, records + 6,
       "value length of signal 1 'a'",
       "0 to 2 bytes, or 0x58", "3", false},
  };
}

}  // namespace wfvcases
