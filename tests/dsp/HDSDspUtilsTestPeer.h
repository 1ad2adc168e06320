// Lets the tests reach the private helpers of HDSDspUtils.
#pragma once

#include <string>

#include "dsp/HDSDspUtils.h"

class HDSDspUtilsTestPeer {
public:
  static std::string resolved(const std::string& path) {
    std::string out;
    HDSDspUtils::getResolvedPath_(path, out);
    return out;
  }
  static void cpDir(const std::string& src, const std::string& destParent) { HDSDspUtils::cpDir_(src, destParent); }
  // The command line the drivers run, for the entry call `entry` in `dir`.
  static std::string cmdLine(const std::string& dir, const std::string& entry) {
    return HDSDspUtils::getBrindleCmdLine_(dir, entry);
  }
  static void cpFiles(const std::string& src, const std::string& dest, const std::string& ext,
                      const std::string& pattern, bool include) {
    HDSDspUtils::cpBrindleFilesFromDir_(src, dest, ext, pattern, include);
  }
};
