// A VCD reader for tests: the declared signals with their scope paths (read by
// the library's database reader, which shares nothing with the database writer)
// and every value change, so that a written database can be compared with the
// samples it came from.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

struct VcdSignal {
  std::string path;   // scope parts and name joined with "/": "top/sub/y"
  std::string code;   // identifier code
  int width = 1;
  std::string range;  // "[7:0]" for a vector declared with one, else empty
};

struct VcdFile {
  std::string timescale;  // "1ps"
  std::vector<VcdSignal> signals;
  // Value changes by identifier code, in file order; vectors widened to the declared width.
  std::map<std::string, std::vector<std::pair<long long, std::string>>> changes;

  // Null when no signal has that path.
  const VcdSignal* find(const std::string& path) const;
  // The value a signal holds at `time` (all "x" before its first change).
  std::string valueAt(const VcdSignal& signal, long long time) const;
};

// Throws (HEXUserException for the declarations, std::runtime_error for the value
// changes) naming the offending token when `text` is not VCD.
VcdFile parseVcd(const std::string& text);
