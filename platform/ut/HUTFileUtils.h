// Path helpers of the suite's file utility.
#pragma once

#include <string>

class HUTFileUtils {
public:
  // Rewrites `path` relative to the folder `base`; leaves it unchanged when no
  // relative form exists or `path` is already relative.
  static void makeRelativeToPath(const std::string& base, std::string& path);

  // Whether `path` names an entry strictly inside `folder`: the one check every
  // removal of ours makes. The folder is resolved, and so is every component of
  // `path` but its last, so a link inside the folder counts as inside wherever it
  // points (removing it removes the link), while a path that reaches out through
  // a linked folder or ".." does not. An empty folder, the root folder and the
  // folder itself hold nothing that may be removed.
  static bool isInsideFolder(const std::string& folder, const std::string& path);
};
