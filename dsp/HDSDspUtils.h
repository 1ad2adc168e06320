// Static helpers of the DSP source job: where the external DSP tool, its
// launcher and MATLAB are, the composite file template, and the housekeeping
// of a DSP source's working folder. The class keeps no state.
#pragma once

#include <string>

#include "platform/st/HSTVector.h"

class HDSDspUtils {
public:
  // Tool location and environment.
  static bool isRunningOnWindows();
  static std::string getPlatformType();
  static std::string getBrindlePath();
  static std::string getBrindleScriptPath();
  static bool checkExeInPath(const std::string& exe);
  static bool isBrindleMatlabAvaiable(std::string workDir, std::string toolBinDir);
  static std::string getConfiguredMatlabPathOnWindows(std::string workDir, std::string toolBinDir);
  static std::string getBrindleMatlabStartUpParams(std::string& runCommands);

  // Composite file template and working folders.
  static void createBxmlFileTemplate(const std::string& name, const std::string& dir, std::string topName);
  static void createDir(const std::string& dir);
  static void cleanDir(const std::string& dir);
  static void getSimSetSimFiles(std::string simsetPath, HSTVector<std::string>& files);
  static void cleanUpBrindleMore(const std::string& name, const std::string& dir);

private:
  friend class HDSDspUtilsTestPeer;

  static void getResolvedPath_(const std::string& path, std::string& resolved);
  static void fixSep_(std::string& path);
  static void cpDir_(const std::string& srcDir, const std::string& destParent);
  static void cpBrindleFilesFromDir_(const std::string& srcDir, const std::string& destDir, const std::string& ext,
                                     const std::string& pattern, bool include);

  // The trimmed, non-empty lines of a text file, read in pieces of at most 2047
  // characters; false when the file cannot be opened.
  static bool readTrimmedLines_(const std::string& path, HSTVector<std::string>& lines);
  // Whether `path` resolves strictly inside the folder `root` (already resolved):
  // housekeeping removes nothing outside a DSP source's working folder, nor the
  // folder itself or one of its ancestors.
  static bool isInsideFolder_(const std::string& root, const std::string& path);
  // Removes an existing file (or, when `recursive`, a folder tree) that lies
  // inside `root`; one outside is kept and reported with the warning `outsideId`.
  // False only when a removal was tried and failed.
  static bool rmInside_(const std::string& root, const std::string& path, bool recursive, const char* outsideId);
  static void warn_(const char* id, const std::string& arg, int line);
};
