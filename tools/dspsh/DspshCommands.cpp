#include "tools/dspsh/DspshCommands.h"

#include <sys/stat.h>

#include "platform/ut/HUTFile.h"

namespace dspsh {

void registerAll() {
  registerProjectCommands();
  registerDspSourceCommands();
  registerSimulationCommands();
  registerWaveCommands();
}

std::string fullPath(const std::string& path) {
  std::string out;
  HUTFile(path).getFullPath(out);
  return out;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (fullPath(a) == fullPath(b)) return true;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace dspsh
