/*
 * Registers every command group in order and holds the path helpers the commands share.
 */
#include "tools/dspsh/DspshCommands.h"

#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"

namespace dspsh {

void registerAll() {
  registerProjectCommands();
  registerDspSourceCommands();
  registerSimulationCommands();
  registerWaveCommands();
  registerCompareCommands();
}

std::string fullPath(const std::string& path) {
  std::string out;
  HUTFile(path).getFullPath(out);
  return out;
}

bool sameFile(const std::string& a, const std::string& b) {
  // Spelling catches a file not yet created; isSameFile catches links.
  return fullPath(a) == fullPath(b) || HUTFileUtils::isSameFile(a, b);
}

}  // namespace dspsh
