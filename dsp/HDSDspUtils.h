// Static helpers of the DSP source job: where the external DSP tool, its
// launcher and MATLAB are, the composite file template, and the housekeeping
// of a DSP source's working folder. The class keeps no state.
#pragma once

#include <string>

#include "platform/da/HDDATypes.h"
#include "platform/st/HSTVector.h"

class HDDASrcFile;
class HDGUIStatus;
class HDSDspCompositeFile;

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
  // Writes the initial name.bxml into dir unless one exists (it is never
  // replaced); throws HEXAll when it cannot be written.
  static void createBxmlFileTemplate(const std::string& name, const std::string& dir, std::string topName);
  static void createDir(const std::string& dir);
  static void cleanDir(const std::string& dir);
  static void getSimSetSimFiles(std::string simsetPath, HSTVector<std::string>& files);
  static void cleanUpBrindleMore(const std::string& name, const std::string& dir);
  // `file` may be null in the operations below; the scoped-IP and group removals then do nothing.
  static void getBxmlSimFiles(HDSDspCompositeFile* file, HSTVector<std::string>& files);
  // `dir` bounds what may be removed: the working folder of the DSP source.
  static void deleteScopedIPs(HDSDspCompositeFile* file, const std::string& name, const std::string& dir);
  static void deleteCompositeFileGroup(HDSDspCompositeFile* file, const std::string& name, const std::string& dir);
  // The reset of a DSP source on disk; false (with an error sent) when its model is missing or cannot be kept.
  static bool cleanUpBrindle(HDSDspCompositeFile* file, const std::string& name, const std::string& dir,
                             HDDATypes::GenerationTarget target, HDGUIStatus& status);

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
  // Whether `path` is the model of the DSP source `name` in `root`: the user's
  // design, which no housekeeping removes even when a generated list names it.
  static bool isModelFile_(const std::string& root, const std::string& name, const std::string& path);
  // Removes one member of a composite file from disk (a folder, a scoped IP's folder, or the file).
  static void deleteMember_(const std::string& root, const std::string& name, const HDDASrcFile& src);
  // Takes the simulation files of the source out of "sim_1" and removes the listed ones from disk.
  static void clearSimSet_(HDSDspCompositeFile* file, const std::string& name, const std::string& dir,
                           const std::string& folder);
  // Backs the models up beside the working folder, empties it and puts them back.
  static bool resetFolderKeepingModels_(const std::string& folder, const std::string& name);
  static void warn_(const char* id, const std::string& arg, int line);
};
