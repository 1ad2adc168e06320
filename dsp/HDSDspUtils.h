// Static helpers of the DSP source job: where the external DSP tool, its
// launcher and MATLAB are, the composite file template, and the housekeeping
// of a DSP source's working folder. The class keeps no state.
#pragma once

#include <string>

#include "dsp/HDSDspWorkingFolder.h"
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

  // Composite file template and working folders. Every operation below that
  // writes or removes in a working folder checks it first (HDSDspWorkingFolder)
  // and the source name (a single file name); a refusal is a HEXAll naming it,
  // thrown before anything is touched. The string forms know no project, so they
  // check the folder without the project's; the forms taking a composite file
  // check it against the project of the composite.

  // Writes the initial name.bxml into the folder unless one exists (it is never
  // replaced). Throws HEXAll when the top name holds a line break, a control
  // character or bytes that are not UTF-8 ("@39-213@%s"), or when the file cannot be written.
  static void createBxmlFileTemplate(const std::string& name, const std::string& dir, std::string topName);
  static void createBxmlFileTemplate(const HDSDspWorkingFolder& folder, const std::string& name, std::string topName);
  static void createDir(const std::string& dir);
  // Empties a working folder before the new DSP source `name` is made in it: what
  // the DSP tool and this library put there goes (the brindle and ip folders, the
  // members of name.bxml and the files of its simulation list, name.bxml, the
  // tool's scripts and logs); everything else stays and is named in one warning,
  // and the models are never touched. A folder that is not empty and holds no
  // name.bxml is refused ("@39-205@%s%s") before anything is touched; a missing
  // folder is left alone. A failed removal throws "@39-41@%s" or "@39-40@%s".
  static void cleanDir(const HDSDspWorkingFolder& folder, const std::string& name);
  static void getSimSetSimFiles(std::string simsetPath, HSTVector<std::string>& files);
  static void cleanUpBrindleMore(const std::string& name, const std::string& dir);
  static void cleanUpBrindleMore(const HDSDspWorkingFolder& folder, const std::string& name);
  // `file` may be null in the operations below; the scoped-IP and group removals then do nothing.
  static void getBxmlSimFiles(HDSDspCompositeFile* file, HSTVector<std::string>& files);
  // `dir` is the working folder of the DSP source; nothing outside it is removed.
  static void deleteScopedIPs(HDSDspCompositeFile* file, const std::string& name, const std::string& dir);
  static void deleteCompositeFileGroup(HDSDspCompositeFile* file, const std::string& name, const std::string& dir);
  // The reset of a DSP source on disk. With a composite file, its members and the
  // tool's files go; without one, what cleanDir would take. The model stays where
  // it is. False (with an error sent) when the model is missing ("@39-57@") or the
  // composite file could not be replaced by a fresh template ("@39-211@%s");
  // throws HEXAll, before anything is touched, for a refused folder or name or a
  // top name the template cannot carry.
  static bool cleanUpBrindle(HDSDspCompositeFile* file, const std::string& name, const std::string& dir,
                             HDDATypes::GenerationTarget target, HDGUIStatus& status);
  // The working folder `dir` of the source of `file`, checked against the folder
  // of its project (none when `file` is null or in no project).
  static HDSDspWorkingFolder checkWorkingFolder(const HDSDspCompositeFile* file, const std::string& dir);
  // The simulation file list the DSP tool wrote for `name`: brindle/name.simset,
  // else brindle/ with the name in lower case (which is what the tool writes);
  // empty when neither is a plain file.
  static std::string findSimSetFile(const HDSDspWorkingFolder& folder, const std::string& name);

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
  // Whether `path` is one of the models of the DSP source `name`: the user's
  // design, which no housekeeping removes even when a generated list names it.
  // A link to the model is not the model.
  static bool isModelFile_(const HDSDspWorkingFolder& folder, const std::string& name, const std::string& path);
  // Removes one member of a composite file from disk (a folder, a scoped IP's folder, or the file).
  static void deleteMember_(const HDSDspWorkingFolder& folder, const std::string& name, const HDDASrcFile& src,
                            bool throwOnFailure);
  static void deleteScopedIPs_(HDSDspCompositeFile* file, const HDSDspWorkingFolder& folder);
  static void deleteCompositeFileGroup_(HDSDspCompositeFile* file, const HDSDspWorkingFolder& folder,
                                        const std::string& name);
  // Takes the simulation files of the source out of "sim_1" and removes the listed ones from disk.
  static void clearSimSet_(HDSDspCompositeFile* file, const HDSDspWorkingFolder& folder, const std::string& name,
                           bool throwOnFailure);
  // Removes what the DSP tool and this library put in the folder and names the
  // rest in one warning; the models stay.
  static void removeOwnEntries_(const HDSDspWorkingFolder& folder, const std::string& name, bool throwOnFailure);
  // Removes `path` through the folder; a failure is warned with `failId` (with
  // the path), or thrown as an error with it when `throwOnFailure`; null ignores it.
  static bool remove_(const HDSDspWorkingFolder& folder, const std::string& path, bool recursive,
                      const char* failId, bool throwOnFailure = false);
  static void warn_(const char* id, const std::string& arg, int line);
};
