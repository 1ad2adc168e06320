#include "platform/ut/HUTFork.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/ut/HUTEnv.h"

bool HUTFork::isInPath(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return isExecutableFile_(name);
  const std::string path = searchPath_();
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find(':', start);
    const std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (isExecutableFile_((folder.empty() ? std::string(".") : folder) + "/" + name)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

bool HUTFork::isExecutableFile_(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

std::string HUTFork::searchPath_() {
  if (const char* path = HUTEnv::getEnv("PATH")) return path;
  // The same default the C library's exec functions fall back to.
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::vector<char> buf(size);
  ::confstr(_CS_PATH, buf.data(), size);
  return std::string(buf.data());
}
