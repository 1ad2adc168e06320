#include "tools/common/WaveInput.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// The first bytes of the file and its size; false when it cannot be read.
bool beginning(const std::string& path, std::string& head, std::uint64_t& size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return false;
  size = static_cast<std::uint64_t>(end);
  in.seekg(0);
  head.resize(static_cast<std::size_t>(size < 65536 ? size : 65536));
  in.read(&head[0], static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return true;
}

// A line of the text header: a whole number, blanks around it allowed. The last line
// of the file may lack its line end.
bool wholeNumberLine(const std::string& head, std::size_t& at) {
  std::size_t end = head.find('\n', at);
  if (end == std::string::npos) end = head.size();
  std::size_t i = at;
  while (i < end && (head[i] == ' ' || head[i] == '\t')) ++i;
  if (i < end && (head[i] == '-' || head[i] == '+')) ++i;
  const std::size_t digits = i;
  while (i < end && std::isdigit(static_cast<unsigned char>(head[i]))) ++i;
  const bool number = i > digits;
  while (i < end && std::isspace(static_cast<unsigned char>(head[i]))) ++i;
  at = end + 1;
  return number && i == end;
}

// The text variant: a line starting with a digit 1 to 9, then three lines of a whole
// number each (the two flags and the signal count), as far as the file goes: one cut
// short in its header is still wave data.
bool textHeader(const std::string& head) {
  if (head.empty() || head[0] < '1' || head[0] > '9') return false;
  std::size_t at = head.find('\n');
  if (at == std::string::npos) return true;
  ++at;
  for (int line = 2; line <= 4 && at < head.size(); ++line)
    if (!wholeNumberLine(head, at)) return false;
  return true;
}

// The binary variant: after the first byte, the two flags as 32-bit numbers, each 0 or 1
// as the DSP tool writes them (text or an image gives letters there), as far as the file goes.
bool binaryHeader(const std::string& head) {
  if (head.empty() || (head[0] >= '1' && head[0] <= '9')) return false;
  for (std::size_t at : {1, 5}) {
    if (at + 4 > head.size()) break;
    std::uint32_t raw = 0;
    for (int b = 3; b >= 0; --b) raw = raw << 8 | static_cast<unsigned char>(head[at + static_cast<std::size_t>(b)]);
    if (raw > 1) return false;
  }
  return true;
}

bool vcdStart(const std::string& head) {
  std::size_t i = 0;
  while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i]))) ++i;
  static const char* const keywords[] = {"$comment", "$date", "$version", "$timescale", "$scope", "$var"};
  for (const char* k : keywords) {
    const std::size_t n = std::strlen(k);
    if (head.compare(i, n, k) == 0 && (i + n == head.size() || std::isspace(static_cast<unsigned char>(head[i + n]))))
      return true;
  }
  return false;
}

}  // namespace

bool isWaveformDatabase(const std::string& path) {
  std::string head;
  std::uint64_t size = 0;
  return beginning(path, head, size) && vcdStart(head);
}

std::string notWaveData(const std::string& path) {
  std::string head;
  std::uint64_t size = 0;
  if (!beginning(path, head, size)) return "";
  if (vcdStart(head)) return "a waveform database (VCD), not wave data";
  // An empty file is named as such by the reader.
  if (head.empty() || textHeader(head) || binaryHeader(head)) return "";
  return "not a wave data file: it begins with neither the text header of wave data nor the binary one";
}

std::string withWaveDataVerdict(const std::string& path, const std::string& error) {
  const std::string verdict = notWaveData(path);
  return verdict.empty() ? error : verdict + "\n  " + error;
}
