/*
 * Picks the reader for a wave file from its name and first character, and writes a source's times
 * the way a report shows them. create() first checks that the path is a regular file. It then
 * hands out either a VCD reader or a .wfv reader. timeText() works in femtoseconds, so that any
 * time exponent down to fs ends up in one whole-number unit.
 */
#include "waveviewer/HDSWaWaveSource.h"

#include <cstdio>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "waveviewer/HDSWaVcdSource.h"
#include "waveviewer/HDSWaWfvSource.h"

namespace {

// Only `s` is lowered, so `tail` must be given in lower case; "A.VCD" matches ".vcd".
bool endsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  if (s.size() < t.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = s[s.size() - t.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != t[i]) return false;
  }
  return true;
}

// Whether the file's first word starts with '$', as a VCD's first keyword does.
bool startsLikeVcd(const std::string& path) {
  // A file that cannot be opened, or is empty or blank (fgetc gives EOF), counts as not VCD.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int c = 0;
  do {
    c = std::fgetc(f);
  } while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
  std::fclose(f);
  return c == '$';
}

}  // namespace

std::unique_ptr<HDSWaWaveSource> HDSWaWaveSource::create(const std::string& path) {
  const HUTFile file(path);
  if (!file.exists() || !file.isFile()) {
    throw HEXError(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR,
                                                           "@39-430@%s", path));
  }
  // A .wfv name is never sniffed; another name, such as "x.txt" starting with "$date", is read as
  // VCD.
  const bool vcd = endsWith(path, ".vcd") || endsWith(path, ".wdb") || (!endsWith(path, ".wfv") && startsLikeVcd(path));
  if (vcd) return std::make_unique<HDSWaVcdSource>(path);
  return std::make_unique<HDSWaWfvSource>(path);
}

std::string HDSWaWaveSource::timeText(std::uint64_t time) const {
  // Times count half steps: 35 gives "sample step 17.5".
  if (steps_) return "sample step " + std::to_string(time / 2) + (time % 2 ? ".5" : "");
  static const char* const units[] = {"fs", "ps", "ns", "us", "ms", "s"};
  // In femtoseconds, then in the largest unit that still gives a whole number.
  unsigned __int128 fs = time;
  // Exponent -12, time 175000: 175000000 fs, then 175000 ps, then 175 ns.
  for (int e = exponent_; e > -15; --e) fs *= 10;
  int unit = 0;
  while (unit < 5 && fs != 0 && fs % 1000 == 0) {
    fs /= 1000;
    ++unit;
  }
  // Zero divides forever, so its unit comes from the exponent: -12 gives "0 ps".
  if (fs == 0) unit = (exponent_ + 15) / 3 < 5 ? (exponent_ + 15) / 3 : 5;
  // The digits are collected least significant first, then reversed into `out`.
  char digits[48];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(fs % 10));
    fs /= 10;
  } while (fs != 0);
  std::string out;
  while (n > 0) out += digits[--n];
  return out + " " + units[unit];
}
