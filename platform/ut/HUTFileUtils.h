// Path helpers of the suite's file utility.
#pragma once

#include <string>

class HUTFileUtils {
public:
  // Rewrites `path` relative to the folder `base`; leaves it unchanged when no
  // relative form exists or `path` is already relative.
  static void makeRelativeToPath(const std::string& base, std::string& path);
};
