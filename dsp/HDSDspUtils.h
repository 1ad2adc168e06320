// Static helpers of the DSP source job: where the external DSP tool, its
// launcher and MATLAB are, the command lines and scripts that drive the tool
// and what is taken in from it afterwards, the composite file template, and
// the housekeeping of a DSP source's working folder. The class keeps no state.
#pragma once

#include <string>

#include "dsp/HDSDspWorkingFolder.h"
#include "platform/da/HDDATypes.h"
#include "platform/msg/ComMsgMgrInstance.h"
#include "platform/st/HSTVector.h"

class HDARPart;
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
  // Throws HEXAll "@39-400@%s%s" naming the launcher's path and KVB_BINROOT unless
  // the launcher is a file that can be run: a missing one would otherwise only
  // show as the shell's "not found" and a failed MATLAB run.
  static void checkBrindleLauncher();
  static bool isBrindleMatlabAvaiable(std::string workDir, std::string toolBinDir);
  static std::string getConfiguredMatlabPathOnWindows(std::string workDir, std::string toolBinDir);
  static std::string getBrindleMatlabStartUpParams(std::string& runCommands);

  // Driving the tool. The three drivers write BrindleSubModule.tcl (new
  // source, edit), build one command line that starts the launcher with MATLAB
  // code calling the tool's entry point, run it in the checked working folder
  // while the status shows what runs, and then turn the tool's callback script
  // into messages and source it. Names, folders and settings are written into
  // the command line as one shell word, one MATLAB string or one Tcl word each,
  // so no quote, "$", brace or line break in them changes what runs. A name
  // that is not a single file name or a refused folder is a HEXAll before
  // anything is touched.
  //
  // Makes the model `name` in `dir` (copied from `importModel` when that is
  // not empty) and the composite file template; `modelPath` is then the model.
  // `extra` is not used. True when the tool ran and its results were taken in.
  static bool crBrindleScript_NewProject(const std::string& name, const std::string& dir, const std::string& language,
                                         const HDARPart* part, const std::string& extra, std::string& modelPath,
                                         HDGUIStatus& status, std::string importModel);
  // Opens the model in the tool, then imports the scoped IPs it lists. `file` may be null.
  static bool crBrindleScript_EditDSPSource(HDSDspCompositeFile* file, const std::string& name,
                                            const std::string& dir, HDGUIStatus& status);
  // Removes the previous scoped IPs, generates the HDL (with a test bench when
  // asked), then imports the scoped IPs the tool lists. `file` may be null.
  static bool generateBrindle(HDSDspCompositeFile* file, const std::string& name, const std::string& dir,
                              HDGUIStatus& status, bool testbench);
  // Runs `cmdLine` through the shell in `launchDir` (a stale callback script
  // there is removed first), blocking until it ends; `name` is not used. True
  // when the child succeeded. A stop asked for through `status` ends the child
  // and sends `interruptMsg` (false). A failed child throws HEXAll: "@39-171@",
  // or the MATLAB-missing text when "matlab" is not on the PATH (sent first
  // when `report`); a launcher that cannot start throws "@39-105@".
  static bool launchBrindle(const std::string& launchDir, const std::string& cmdLine, const std::string& name,
                            const std::string& statusText, const ComMsgMgrInstance& startMsg,
                            const ComMsgMgrInstance& interruptMsg, HDGUIStatus& status, bool report);
  // The MATLAB settings structure for the tool, one line:
  // struct('Family', 'F', ..., 'TargetDirectory', 'TD'[, 'batchMode', '1'][, 'testbench', '1'], 'BrindleSubModule', '1').
  static std::string getDSPSubModuleSettingStruct(std::string family, std::string device, std::string speed,
                                                  std::string package, std::string synthTool, std::string language,
                                                  std::string synthStrategy, std::string implStrategy,
                                                  std::string targetDir, bool testbench);
  // The same with the project's settings of `file` (the defaults when it is null).
  static std::string getDSPSubModuleSettingStruct(HDSDspCompositeFile* file, std::string targetDir, bool testbench);
  // The project's settings of `file`; with a null `file` the defaults, which
  // also stand for whatever a project's part cannot say.
  static void getPAProjectSettings(HDSDspCompositeFile* file, std::string& family, std::string& device,
                                   std::string& speed, std::string& package, std::string& synthTool,
                                   std::string& language, std::string& synthStrategy, std::string& implStrategy);
  // The four settings the tool takes from a device part; a null part changes nothing.
  static void getPartInfo(const HDARPart* part, std::string& family, std::string& device, std::string& package,
                          std::string& speed);
  // Writes dir/BrindleSubModule.tcl; throws HEXAll when it cannot be written.
  static void createBrindleSubModuleTcl(const std::string& name, const std::string& dir);
  // Evaluates `cmd` in the suite's Tcl interpreter (a Tcl error is a HEXAll); empty does nothing.
  static void runTclCmd(std::string cmd);
  // Sources the tool's callback script and removes it; a script that raises an
  // error stays. One whose name Tcl cannot be given is not run ("@39-265@%s").
  static void runCallbackTcl(std::string path);
  // Sends what the callback script prints ("puts {...}" lines) as "@39-168@%s";
  // an "error {...}" line is sent as well and then raised as a Tcl error (HEXAll),
  // leaving the script in place. Otherwise the script is removed. (The drivers
  // keep it until runCallbackTcl has sourced it.)
  static void printBrindleRunTimeErrMsg(std::string path);
  // Removes the file when it exists, only inside its own folder checked as a working folder.
  static void rmBrindleFile(std::string path);
  static bool verifyBrindleProjectGeneration(const std::string& dir, const std::string& name, bool);
  static bool mdlExists(std::string dir, std::string name);
  static bool slxExists(std::string dir, std::string name);

  // Imports the scoped IPs that the tool listed in dir/brindle/merrow_ip.tcl
  // into the project and into dir/name.bxml; false when there was no script.
  static bool createScopedIPs(std::string dir, std::string name, HDSDspCompositeFile* file, HDGUIStatus* status);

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
  // How the DSP tool's line-oriented files are read: the trimmed, non-empty
  // lines, appended to `lines`, a line longer than 2047 characters taken in
  // pieces of that size; false when the file cannot be opened.
  // The file is read only when it is a regular file, found out without blocking.
  static bool readTrimmedLines(const std::string& path, HSTVector<std::string>& lines);
  // The same lines of a text already read.
  static void splitTrimmedLines(const std::string& text, HSTVector<std::string>& lines);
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
  // empty when neither is a plain file of one name (a hard link could be a list
  // of any other folder).
  static std::string findSimSetFile(const HDSDspWorkingFolder& folder, const std::string& name);

private:
  friend class HDSDspUtilsTestPeer;

  // The common command line of the three drivers: the launcher, the start-up
  // parameters, then -r "R cd 'D';ENTRY)" with `entry` the MATLAB call without
  // its closing parenthesis.
  static std::string getBrindleCmdLine_(const std::string& resolvedDir, const std::string& entry);
  // The command line of the edit and generate drivers: `entry` called with the
  // source's model (the .mdl when there is one, else the .slx) and the settings
  // of the project of `file`.
  static std::string getModelCmdLine_(const HDSDspWorkingFolder& folder, const std::string& name, const char* entry,
                                      HDSDspCompositeFile* file, bool testbench);
  // The launcher script's path, without the debug switch.
  static std::string getBrindleScript_();
  static bool launchBrindle_(const HDSDspWorkingFolder& folder, const std::string& cmdLine,
                             const std::string& statusText, const ComMsgMgrInstance& startMsg,
                             const ComMsgMgrInstance& interruptMsg, HDGUIStatus& status, bool report);
  // Refuses, before anything of the run is taken in, a callback script, IP script
  // (with `ipScript`) or simulation list that is not a regular file of the folder
  // (HDSDspWorkingFolder::readToolFile).
  static void checkToolOutputs_(const HDSDspWorkingFolder& folder, const std::string& name, bool ipScript);
  // The callback's messages, its sourcing and the scoped IP import after a successful edit or generation.
  static void takeInToolResults_(const HDSDspWorkingFolder& folder, const std::string& name,
                                 HDSDspCompositeFile* file, HDGUIStatus& status, bool scopedIPs);
  static void printBrindleRunTimeErrMsg_(const HDSDspWorkingFolder& folder, const std::string& path,
                                         bool keepForSourcing);
  static void runCallbackTcl_(const HDSDspWorkingFolder& folder, const std::string& path);
  static void writeBrindleSubModuleTcl_(const HDSDspWorkingFolder& folder, const std::string& name);
  // The model to import copied beside the source's name, keeping its extension;
  // the copy is announced in three messages. Throws HEXAll when it is missing or
  // cannot be copied.
  static void importModel_(const std::string& importModel, const std::string& dir,
                           const HDSDspWorkingFolder& folder, const std::string& name);
  static void copyModel_(const std::string& from, const std::string& to);

  static void getResolvedPath_(const std::string& path, std::string& resolved);
  static void fixSep_(std::string& path);
  static void cpDir_(const std::string& srcDir, const std::string& destParent);
  static void cpBrindleFilesFromDir_(const std::string& srcDir, const std::string& destDir, const std::string& ext,
                                     const std::string& pattern, bool include);

  // Whether `path` is one of the models of the DSP source `name`: the user's
  // design, which no housekeeping removes even when a generated list names it.
  // A link to the model is not the model.
  static bool isModelFile_(const HDSDspWorkingFolder& folder, const std::string& name, const std::string& path);
  // Removes one member of a composite file from disk (a folder, a scoped IP's folder, or the file).
  static void deleteMember_(const HDSDspWorkingFolder& folder, HUTFileUtils::FolderRemoval& step,
                            const std::string& name, const HDDASrcFile& src, bool throwOnFailure);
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
  // The same as one removal of a step that removes many (see HUTFileUtils::FolderRemoval).
  static bool remove_(const HDSDspWorkingFolder& folder, HUTFileUtils::FolderRemoval& step, const std::string& path,
                      bool recursive, const char* failId, bool throwOnFailure = false);
  static void warn_(const char* id, const std::string& arg, int line);
};
