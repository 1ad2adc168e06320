/*
 * Runs the DSP tool for a source and keeps its working folder in order. It locates and checks the
 * launcher, builds a MATLAB command line from quoted values and the project or part settings, and
 * forks it in the working folder. After a run, takeInToolResults_ reads the expected outputs,
 * sends the tool's messages, sources its callback script and creates the scoped IPs from the IP
 * script. Reset and clean operations remove the composite file's members, the simulation list's
 * files and the tool's own entries. Each removal goes through remove_ with a FolderRemoval step
 * bound to the working folder, and model files are always kept with a warning.
 * checkBrindleLauncher runs before anything is deleted.
 */
#include "dsp/HDSDspUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspQsMerrowCoreTclObject.h"
#include "dsp/HDSDspQuote.h"
#include "platform/ar/HDARPart.h"
#include "platform/ar/HDPAArch.h"
#include "platform/ar/HDPAArchFamily.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDACompositeFileXMLParser.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/da/HDDASrcFilter.h"
#include "platform/da/HDDAUtils.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/st/HSTStringUtils.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/tcl/task_manager.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTEnv.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"
#include "platform/ut/HUTFork.h"
#include "platform/xml/HXMLText.h"

namespace fs = std::filesystem;

namespace {

// The category under which every message in this file is sent.
const char* const kCategory = "dsp";
// How many of the entries a housekeeping step kept are named in its one warning.
constexpr std::size_t kNamedInWarning = 20;
// Thrown by getBrindlePath when neither the tool root variable nor the install folder gives a
// location.
const char* const kNotLocated = "Could not locate Tarvon Brindle , please set TARVON_BRINDLE or TARVON.";
// One piece of a line-oriented file of the tool: at most 2047 characters.
constexpr int kPieceSize = 2048;

using IterPtr = std::unique_ptr<HDDASrcFileIter>;
using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// fclose is the deleter, so the file closes when the pointer leaves scope. A failed fopen gives a
// null pointer, and unique_ptr does not call its deleter on null.
FilePtr openForReading(const std::string& path) { return FilePtr(std::fopen(path.c_str(), "r"), &std::fclose); }

// A member with no source file type is not a scoped IP.
bool isScopedIpFile(const HDDASrcFile& src) {
  return src.getSrcFileType() && src.getSrcFileType()->getId() == HDDATypes::SFT_IP;
}

// A member that is itself a DSP source: its file is a model, the user's design.
bool isDspSource(const HDDASrcFile& src) {
  return src.getSrcFileType() && src.getSrcFileType()->getId() == HDDATypes::SFT_DSP;
}

// The source name followed by the composite extension that the XML parser reports.
std::string compositeFileName(const std::string& name) {
  return name + "." + HDDACompositeFileXMLParser::getCompExtension();
}

// A null argument selects the zero-argument form of the message.
void sendInfo(int line, const char* id, const std::string* arg = nullptr) {
  if (arg) {
    ComMsgMgr::sendMsg::eval(1, __FILE__, line, kCategory, ComMsgMgr::MSG_INFO, id, *arg);
  } else {
    ComMsgMgr::sendMsg::eval(0, __FILE__, line, kCategory, ComMsgMgr::MSG_INFO, id);
  }
}

// Sent by cleanUpBrindle when the folder has neither model file.
void sendResetFailed(int line) {
  ComMsgMgr::sendMsg::eval(0, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, "@39-57@");
}

// An unset variable and one set to empty both give the empty string, so callers test a single
// case.
std::string envOrEmpty(const char* name) {
  const char* value = HUTEnv::getEnv(name);
  return value ? std::string(value) : std::string();
}

std::string resolvedName(const std::string& path) {
  std::string out;
  HUTFile(path).getCanonicalName(out);
  return out;
}

bool isPlainFolder(const std::string& path) {
  // lstat does not follow links, so a link to a folder counts as a plain entry, to be removed
  // itself rather than entered.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isPlainFile(const std::string& path) {
  // A regular file reached only through a link does not count, because lstat looks at the link.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string parentOf(const std::string& path) {
  std::string out;
  HUTFile(path).getParent(out);
  return out;
}

// A top name the template can carry and give back unchanged.
bool isTemplateText(const std::string& text) {
  // Text the XML writer cannot represent is refused before the control-character check.
  if (HXMLText::findInvalid(text) != std::string::npos) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

[[noreturn]] void throwError(int line, const char* id, const std::string& arg) {
  // Builds the message and throws it instead of sending it; the catcher decides how to show it.
  throw HEXAll(ComMsgMgrInstance::createInstance::eval(1, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, id, arg));
}

[[noreturn]] void throwError2(int line, const char* id, const std::string& a, const std::string& b) {
  throw HEXAll(ComMsgMgrInstance::createInstance::eval(2, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, id, a, b));
}

bool isToolLogName(const std::string& fileName) {
  // Names with the tool's prefix ending in .log or .jou; a name that merely contains the prefix
  // further in does not count.
  return boost::algorithm::starts_with(fileName, "merrow") &&
         (boost::algorithm::ends_with(fileName, ".log") || boost::algorithm::ends_with(fileName, ".jou"));
}

// The tool's scripts and logs present in the folder; folders of such names are not among them.
std::vector<std::string> toolScriptsAndLogs(const HDSDspWorkingFolder& folder, const std::string& name) {
  const std::string& sep = HUTFile::getDirSeparator();
  std::vector<std::string> out;
  for (const std::string& rel :
       {"brindle" + sep + "merrow_ip.tcl", "brindle" + sep + "merrow_ip.tcl_", std::string("ProjectGeneration.tcl"),
        std::string("QsPaProject.tcl"), std::string("BrindleSubModule.tcl"), name + "_brindle.log",
        std::string("merrow.log"), std::string("merrow.jou")}) {
    const std::string path = folder.file(rel);
    // An entry that exists, including a link, is listed. Only a real folder with one of these
    // names is left out.
    if (HUTFileUtils::entryExists(path) && !isPlainFolder(path)) out.push_back(path);
  }
  std::error_code ec;
  // Any directory error ends the scan without a message and keeps what was already found.
  for (fs::directory_iterator it(folder.path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string fileName = it->path().filename().string();
    // The two fixed log names were checked in the first loop and are skipped here so that neither
    // is listed twice.
    if (fileName == "merrow.log" || fileName == "merrow.jou" || !isToolLogName(fileName)) continue;
    if (!isPlainFolder(it->path().string())) out.push_back(it->path().string());
  }
  return out;
}

// The entries of the folder that neither the DSP tool nor this library made, sorted.
std::vector<std::string> foreignEntries(const HDSDspWorkingFolder& folder, const std::string& name) {
  // Entries expected in a working folder, which the warning about unknown entries never names.
  const std::set<std::string> own = {"brindle",
                                     "ip",
                                     compositeFileName(name),
                                     name + ".mdl",
                                     name + ".slx",
                                     "qspaintcallback.tcl",
                                     "BrindleSubModule.tcl",
                                     "ProjectGeneration.tcl",
                                     "QsPaProject.tcl",
                                     name + "_brindle.log"};
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder.path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string fileName = it->path().filename().string();
    if (own.count(fileName) != 0) continue;
    // A prefixed log name is treated as the tool's own only when it is not a real folder.
    if (isToolLogName(fileName) && !isPlainFolder(it->path().string())) continue;
    out.push_back(fileName);
  }
  // Sorting fixes which entries make up the first names shown in the warning, and in what order.
  std::sort(out.begin(), out.end());
  return out;
}

const char* const kCallbackFile = "qspaintcallback.tcl";
const char* const kSubModuleScript = "BrindleSubModule.tcl";
// Appended to the interrupt warning of an edit or a generation, where the model may have been left
// half changed.
const char* const kStateUnknown =
    "The current state of the submodule is not known, and could cause problems. If unexpected behavior is "
    "observed, please select the submodule and select \"Reset...\" from the Design Sources context menu.";
const char* const kMatlabMissing =
    "Matlab was not found on the path. Please verify that MATLAB is installed and found in the Linux path before "
    "attempting to use or create DSP sources.\n";

// A message whose text is given whole in place of a catalogue identifier; a
// "%" in it (a path may hold one) is never read as a placeholder.
ComMsgMgrInstance plainError(int line, const std::string& text) {
  // The id is "%s" and the whole text is its one argument.
  return ComMsgMgrInstance::createInstance::eval(1, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, "%s", text);
}

// These build message instances without sending them; the caller sends them, throws them, or does
// both.
ComMsgMgrInstance message(int line, unsigned severity, const char* id, const std::string& a) {
  return ComMsgMgrInstance::createInstance::eval(1, __FILE__, line, kCategory, severity, id, a);
}

ComMsgMgrInstance message(int line, unsigned severity, const char* id, const std::string& a, const std::string& b) {
  return ComMsgMgrInstance::createInstance::eval(2, __FILE__, line, kCategory, severity, id, a, b);
}

}  // namespace

// Because this returns false, the ".bat" suffix, "-wait" and the configured-MATLAB query never
// take effect in this build.
bool HDSDspUtils::isRunningOnWindows() { return false; }

std::string HDSDspUtils::getPlatformType() { return "lin64"; }

// The tool root variable wins. Otherwise the install folder's brindle subfolder is used: a root of
// /opt/t gives /opt/t/bin/lin64.
std::string HDSDspUtils::getBrindlePath() {
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string platform = getPlatformType();
  const std::string toolRoot = envOrEmpty("TARVON_BRINDLE");
  std::string result;
  if (!toolRoot.empty()) {
    result = toolRoot + sep + "bin" + sep + platform;
  } else {
    const std::string makerRoot = HUTEnv::getTarvonDir();
    if (makerRoot.empty()) throw HEXDataException(kNotLocated);
    result = makerRoot + sep + "brindle" + sep + "bin" + sep + platform;
  }
  if (result.empty()) throw HEXDataException(kNotLocated);
  return result;
}

std::string HDSDspUtils::getBrindleScriptPath() {
  std::string script = getBrindleScript_();
  // The result carries a switch, so it is command text and not a file path.
  if (HUTEnv::isDebugMode()) script += " -dbg";
  return script;
}

std::string HDSDspUtils::getBrindleScript_() {
  // With KVB_BINROOT unset this gives the separator followed by brindle, which
  // checkBrindleLauncher then reports along with the note that the variable is not set.
  std::string script = envOrEmpty("KVB_BINROOT") + HUTFile::getDirSeparator() + "brindle";
  if (isRunningOnWindows()) script += ".bat";
  return script;
}

// Runs three tests in order: stat (which follows links), not a folder, executable. The first test
// that fails supplies the reason in the thrown error; passing all three returns.
void HDSDspUtils::checkBrindleLauncher() {
  const std::string launcher = getBrindleScript_();
  struct stat st {};
  std::string why;
  if (::stat(launcher.c_str(), &st) != 0) {
    // The system's text for errno, plus the unset-variable note when that applies.
    why = std::string(std::strerror(errno)) + (envOrEmpty("KVB_BINROOT").empty() ? " (KVB_BINROOT is not set)" : "");
  } else if (S_ISDIR(st.st_mode)) {
    why = "it is a folder";
  } else if (::access(launcher.c_str(), X_OK) != 0) {
    why = "it is not executable";
  } else {
    return;
  }
  throwError2(__LINE__, "@39-400@%s%s", launcher, why);
}

// This never returns false: a missing executable is thrown as an error.
bool HDSDspUtils::checkExeInPath(const std::string& exe) {
  if (HUTFork::isInPath(exe)) return true;
  throw HEXDataException("Could not locate the " + exe + " executable in the PATH.");
}

bool HDSDspUtils::isBrindleMatlabAvaiable(std::string workDir, std::string toolBinDir) {
  // In this build the configured path is always empty, so only the PATH lookup decides.
  if (!getConfiguredMatlabPathOnWindows(workDir, toolBinDir).empty()) return true;
  return HUTFork::isInPath("matlab");
}

std::string HDSDspUtils::getConfiguredMatlabPathOnWindows(std::string workDir, std::string toolBinDir) {
  if (!isRunningOnWindows()) return "";
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string scratch = workDir + sep + "abcdefg1122.tmp";
  // Any leftover output from an earlier query is removed so that it cannot pass for this one's.
  if (HUTFile(scratch).exists()) HUTFile(scratch).rm();
  const std::string configurator = toolBinDir + sep + "qs_config.exe";
  if (!HUTFile(configurator).exists()) return "";
  // The command shell cannot quote a double quote inside a quoted word: such a
  // path would change the command, so it is not run at all.
  for (const std::string& piece : {workDir, configurator, scratch}) {
    if (piece.find('"') != std::string::npos) return "";
  }
  // Runs cd "W" & "C" -configured_matlab > "S". The answer is read back from the scratch file
  // because system gives only an exit status.
  const std::string cmd = "cd \"" + workDir + "\" & " + "\"" + configurator + "\" -configured_matlab > " + "\"" +
                          scratch + "\"";
  (void)std::system(cmd.c_str());
  if (!HUTFile(scratch).exists()) return "";
  std::string line;
  {
    FilePtr in = openForReading(scratch);
    char buf[kPieceSize];
    // Only the first line is read, and at most 2047 characters of it.
    if (in && std::fgets(buf, sizeof buf, in.get())) line = buf;
  }
  boost::algorithm::trim(line);
  HUTFile(scratch).rm();
  // A reported path that does not exist counts as no configured MATLAB.
  return HUTFile(line).exists() ? line : std::string();
}

// Example file lines -nosplash, "-r addpath x" and -nodesktop give params "-nosplash -nodesktop"
// and runCommands " addpath x". A missing root or file leaves both empty.
std::string HDSDspUtils::getBrindleMatlabStartUpParams(std::string& runCommands) {
  runCommands.clear();
  const std::string toolRoot = envOrEmpty("TARVON_BRINDLE");
  if (toolRoot.empty()) return "";
  HSTVector<std::string> lines;
  if (!readTrimmedLines(toolRoot + HUTFile::getDirSeparator() + "startupparams", lines)) return "";
  std::string params;
  for (const std::string& line : lines) {
    // "-r " lines become MATLAB commands run before the entry point, and every other line is a
    // startup switch.
    if (boost::algorithm::starts_with(line, "-r ")) {
      runCommands += " " + line.substr(3);
    } else {
      params += " " + line;
    }
  }
  boost::algorithm::trim(params);
  return params;
}

void HDSDspUtils::createBxmlFileTemplate(const std::string& name, const std::string& dir, std::string topName) {
  // A folder given only as a path, with no project folder.
  createBxmlFileTemplate(HDSDspWorkingFolder(dir, std::string()), name, std::move(topName));
}

void HDSDspUtils::createBxmlFileTemplate(const HDSDspWorkingFolder& folder, const std::string& name,
                                         std::string topName) {
  // The name check runs before any path is built from the name.
  HDSDspWorkingFolder::checkSourceName(name);
  const std::string path = folder.file(compositeFileName(name));
  // An existing entry of that name, whatever its kind, is kept without error.
  if (HUTFileUtils::entryExists(path)) return;
  if (topName.empty()) topName = name;
  // The reader takes a line break or a tab in an attribute for a blank, and
  // refuses what is not XML text: the name would not come back as written.
  if (!isTemplateText(topName)) throwError(__LINE__, "@39-213@%s", HXMLText::shown(topName));
  // The empty SOURCES collection ends in the closing tag that HDSDspScopedIPImport inserts IP
  // entries before.
  const std::string text =
      "<Root MajorVersion=\"0\" MinorVersion=\"18\" xmlns=\"\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"Compositefile.xsd\">\n"
      "<CompositeFile CompositeFileTopName=\"" +
      HXMLText::escape(topName) +
      "\" CanBeSetAsTop=\"false\" CanDisplayChildGraph=\"true\">\n"
      "<Description>A description of the composite file</Description>\n"
      "<Generation Name=\"SYNTHESIS\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
      "<Generation Name=\"IMPLEMENTATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
      "<Generation Name=\"SIMULATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
      "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n"
      "</FileCollection>\n"
      "</CompositeFile>\n"
      "</Root>\n";
  // Written whole under a temporary name and put in place only if the name is still free:
  // a reader never sees half a template, and a file made meanwhile is kept.
  HUTAtomicFile file(path, HUTAtomicFile::Mode::CreateOnly);
  if (file.open() && file.write(text) && file.commit()) return;
  // The name was taken while this was written, so the other writer's file is kept without error.
  // Any other failure throws with the path and the reason.
  if (!file.targetExisted()) {
    throw HEXAll(message(__LINE__, ComMsgMgr::MSG_ERROR, "@39-390@%s%s", path, file.error()));
  }
}

void HDSDspUtils::getResolvedPath_(const std::string& path, std::string& resolved) {
  // Separators are turned first, so that ".." written with back slashes is resolved too.
  std::string forward = path;
  fixSep_(forward);
  // An empty path stays empty and is not canonicalised.
  resolved = forward.empty() ? std::string() : resolvedName(forward);
  fixSep_(resolved);
}

void HDSDspUtils::fixSep_(std::string& path) { boost::algorithm::replace_all(path, "\\", "/"); }

void HDSDspUtils::createDir(const std::string& dir) {
  // The resolved form is created, including any missing parents. An empty name or a failed
  // creation throws.
  if (!dir.empty() && HUTFile(resolvedName(dir)).mkDirRecursive()) return;
  throw HEXAll(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                       "@39-39@%s", dir));
}

void HDSDspUtils::cleanDir(const HDSDspWorkingFolder& folder, const std::string& name) {
  HDSDspWorkingFolder::checkSourceName(name);
  // A missing folder, or a link in place of one, has nothing of ours to clean.
  if (!isPlainFolder(folder.path())) return;
  std::error_code ec;
  const bool empty = fs::is_empty(fs::path(folder.path()), ec);
  // An unreadable folder throws before anything is removed.
  if (ec) throwError(__LINE__, "@39-41@%s", folder.path());
  // A folder with other things in it and no composite file of this name is not
  // the working folder of an earlier source of that name: it is not ours to empty.
  if (!empty && !HUTFileUtils::entryExists(folder.file(compositeFileName(name)))) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(2, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                         "@39-205@%s%s", folder.path(), compositeFileName(name)));
  }
  // The simulation list is read from the brindle folder, which removeOwnEntries_ deletes, so it
  // must be handled first. Both steps throw on a failed removal here.
  clearSimSet_(nullptr, folder, name, true);
  removeOwnEntries_(folder, name, true);
}

void HDSDspUtils::cpDir_(const std::string& srcDir, const std::string& destParent) {
  if (srcDir.empty() || destParent.empty()) return;
  if (!HUTFile(srcDir).exists()) {
    // A missing source is a warning, not an error.
    warn_("@39-50@%s", srcDir, __LINE__);
    return;
  }
  // The folder's own name, dots included; a trailing separator must not make it empty.
  std::string folderName;
  const std::string source = resolvedName(srcDir);
  // Example: srcDir /a/x/ resolves to /a/x and gives the name x, so the target is destParent/x.
  HUTFile(source).getName(folderName);
  if (folderName.empty()) return;
  const std::string target = destParent + HUTFile::getDirSeparator() + folderName;
  // Copying a folder onto or into itself would first delete the source.
  const std::string resolvedTarget = resolvedName(target);
  if (resolvedTarget == source || HUTFileUtils::isInsideFolder(source, resolvedTarget)) return;
  const HUTFile targetFile(target);
  if (targetFile.isDir()) {
    // An earlier copy is emptied first, confined to destParent. A target that is still a folder
    // afterwards gets a warning, and the copy then overwrites into it.
    HUTFileUtils::removeInsideFolder(destParent, target, true);
    if (targetFile.isDir()) warn_("@39-30@%s", target, __LINE__);
  }
  HUTFile(srcDir).copyToRecursive(target, HUTFile::COPY_OVERWRITE);
}

void HDSDspUtils::cpBrindleFilesFromDir_(const std::string& srcDir, const std::string& destDir,
                                         const std::string& ext, const std::string& pattern, bool include) {
  if (srcDir.empty() || !HUTFile(srcDir).exists()) return;
  const auto entries = HUTFile(srcDir).createFileIter();
  if (!entries) return;
  // Folders are skipped, so the copy is one level deep.
  for (; entries->isValid(); entries->next()) {
    const HUTFile entry(entries->getPath());
    if (entry.isDir()) continue;
    std::string entryExt;
    std::string fileName;
    entry.getExt(entryExt);
    entry.getName(fileName);
    // Extensions are compared without regard to case.
    if (!HSTStringUtils::iequals(entryExt, ext)) continue;
    const bool contains = fileName.find(pattern) != std::string::npos;
    // With include false and pattern "tb", top.vhd is copied and top_tb.vhd is not. "*" means
    // every file only when including.
    const bool wanted = include ? (contains || pattern == "*") : !contains;
    if (wanted) entry.copyTo(destDir + HUTFile::getDirSeparator() + fileName, HUTFile::COPY_OVERWRITE);
  }
}

void HDSDspUtils::getSimSetSimFiles(std::string simsetPath, HSTVector<std::string>& files) {
  HSTVector<std::string> lines;
  if (!readTrimmedLines(simsetPath, lines)) return;
  // Appends to files, so callers can collect from several lists. An unreadable list adds nothing.
  files.insert(files.end(), lines.begin(), lines.end());
}

void HDSDspUtils::cleanUpBrindleMore(const std::string& name, const std::string& dir) {
  cleanUpBrindleMore(HDSDspWorkingFolder(dir, std::string()), name);
}

void HDSDspUtils::cleanUpBrindleMore(const HDSDspWorkingFolder& folder, const std::string& name) {
  HDSDspWorkingFolder::checkSourceName(name);
  // Removals here are silent: a null failure id means a failed removal sends nothing.
  for (const std::string& path : toolScriptsAndLogs(folder, name)) remove_(folder, path, false, nullptr);
}

void HDSDspUtils::getBxmlSimFiles(HDSDspCompositeFile* file, HSTVector<std::string>& files) {
  if (!file) return;
  HDDASrcFilter filter;
  // Members inside nested composite sources are included, and only those used in simulation pass
  // the filter.
  filter.setExamineCompositeSrcs(true);
  filter.setUsedInSimulationFilter(true, false);
  const IterPtr it(file->createSrcFileIter(&filter, false));
  while (it && it->isValid()) {
    if (const HDDASrcFile* src = it->next()) files.push_back(src->getPath());
  }
}

void HDSDspUtils::deleteScopedIPs(HDSDspCompositeFile* file, const std::string& /*name*/, const std::string& dir) {
  if (!file) return;
  deleteScopedIPs_(file, checkWorkingFolder(file, dir));
}

void HDSDspUtils::deleteCompositeFileGroup(HDSDspCompositeFile* file, const std::string& name,
                                           const std::string& dir) {
  if (!file) return;
  HDSDspWorkingFolder::checkSourceName(name);
  deleteCompositeFileGroup_(file, checkWorkingFolder(file, dir), name);
}

bool HDSDspUtils::cleanUpBrindle(HDSDspCompositeFile* file, const std::string& name, const std::string& dir,
                                 HDDATypes::GenerationTarget /*target*/, HDGUIStatus& status) {
  HDSDspWorkingFolder::checkSourceName(name);
  // The project folder comes from the file when there is one.
  const HDSDspWorkingFolder folder = checkWorkingFolder(file, dir);
  // The fresh template is written last; a top name it cannot carry is refused before anything goes.
  const std::string top = file ? file->getCompositeFileTopName() : std::string();
  const std::string templateTop = top.empty() ? name : top;
  // The template's top name is checked before anything is deleted, so a refused name leaves the
  // folder as it was.
  if (!isTemplateText(templateTop)) throwError(__LINE__, "@39-213@%s", HXMLText::shown(templateTop));
  // A folder with neither model is not reset at all, and nothing is deleted.
  if (!HUTFile(folder.file(name + ".mdl")).exists() && !HUTFile(folder.file(name + ".slx")).exists()) {
    sendResetFailed(__LINE__);
    return false;
  }
  status.clearFlag();
  status.setText("Deleting generated data for '" + name + "'...");
  sendInfo(__LINE__, "@39-36@%s", &name);

  // The model is simply left where it is: nothing of it is moved, copied or backed up.
  if (file) deleteCompositeFileGroup_(file, folder, name);
  // With the file given, the files the source's generations added also leave the project. Failures
  // here are warnings only.
  clearSimSet_(file, folder, name, false);
  // Without a readable composite file nothing says which files the source
  // generated: what the tool and the library make in the folder goes, as for a
  // source that is not in a project.
  if (!file || !file->getLoadError().empty()) removeOwnEntries_(folder, name, false);
  cleanUpBrindleMore(folder, name);

  // A composite file that is still there (it could not be removed, or it is on
  // another file system) would keep the old generation state: not a reset.
  const std::string bxml = folder.file(compositeFileName(name));
  if (HUTFileUtils::entryExists(bxml)) {
    ComMsgMgr::sendMsg::eval(1, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR, "@39-211@%s", bxml);
    return false;
  }
  // The original top name is passed, and an empty one becomes the source name inside.
  createBxmlFileTemplate(folder, name, top);
  sendInfo(__LINE__, "@39-58@");
  return true;
}

HDSDspWorkingFolder HDSDspUtils::checkWorkingFolder(const HDSDspCompositeFile* file, const std::string& dir) {
  // Without a file the folder has no project folder.
  return HDSDspWorkingFolder(dir, file ? file->getProjectDir() : std::string());
}

std::string HDSDspUtils::findSimSetFile(const HDSDspWorkingFolder& folder, const std::string& name) {
  const std::string& sep = HUTFile::getDirSeparator();
  // The name as given is tried first, then its lower-case form: Filt tries brindle/Filt.simset and
  // then brindle/filt.simset.
  for (const std::string& base : {name, HSTStringUtils::to_lower(name)}) {
    const std::string path = folder.file("brindle" + sep + base + ".simset");
    // Only a list in the folder's own brindle folder: one reached through a link could name
    // anything, and so could one with another name elsewhere (the tool never makes a hard link).
    struct stat st {};
    if (HUTFileUtils::isInsideFolder(folder.path(), path) && ::lstat(path.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_nlink == 1) {
      return path;
    }
  }
  return std::string();
}

void HDSDspUtils::deleteScopedIPs_(HDSDspCompositeFile* file, const HDSDspWorkingFolder& folder) {
  // One removal step is shared by every IP folder removed in this loop.
  HUTFileUtils::FolderRemoval step(folder.path());
  const IterPtr it(file->createSrcFileIter(nullptr, false));
  while (it && it->isValid()) {
    const HDDASrcFile* src = it->next();
    if (!src || !isScopedIpFile(*src) || !HUTFileUtils::entryExists(src->getPath())) continue;
    // The IP file's parent folder goes as a whole, which for dir/ip/M/M.xci is dir/ip/M.
    remove_(folder, step, parentOf(src->getPath()), true, "@39-41@%s");
  }
}

void HDSDspUtils::deleteCompositeFileGroup_(HDSDspCompositeFile* file, const HDSDspWorkingFolder& folder,
                                            const std::string& name) {
  {
    // The scope ends the members' removal step before the single removals below, each of which
    // makes its own step.
    HUTFileUtils::FolderRemoval step(folder.path());
    const IterPtr it(file->createSrcFileIter(nullptr, false));
    while (it && it->isValid()) {
      if (const HDDASrcFile* src = it->next()) deleteMember_(folder, step, name, *src, false);
    }
  }
  const std::string& sep = HUTFile::getDirSeparator();
  remove_(folder, folder.file("qspaintcallback.tcl"), false, "@39-74@%s");
  remove_(folder, folder.file(compositeFileName(name)), false, "@39-74@%s");
  std::string top = file->getCompositeFileTopName();
  // With no top name, the lower-cased source name names the template.
  if (top.empty()) top = HSTStringUtils::to_lower(name);
  // A top name that is no single file name never named a template the tool wrote.
  // The stub HDL file beside the template stays: the project may use it as a source.
  if (HDSDspWorkingFolder::isSingleName(top)) {
    // The template extension follows the project's top-level language.
    const std::string ext = file->isVHDLPAProjectTopLang() ? ".vho" : ".veo";
    remove_(folder, folder.file("brindle" + sep + top + ext), false, "@39-74@%s");
  }
}

void HDSDspUtils::deleteMember_(const HDSDspWorkingFolder& folder, HUTFileUtils::FolderRemoval& step,
                                const std::string& name, const HDDASrcFile& src, bool throwOnFailure) {
  const std::string& path = src.getPath();
  struct stat st {};
  // A member that no longer exists is skipped.
  if (::lstat(path.c_str(), &st) != 0) return;
  // lstat keeps a link to a folder out of this branch, so the link itself is removed as a file and
  // its target stays.
  if (S_ISDIR(st.st_mode)) {
    remove_(folder, step, path, true, throwOnFailure ? "@39-41@%s" : "@39-73@%s", throwOnFailure);
  } else if (isScopedIpFile(src)) {
    remove_(folder, step, parentOf(path), true, "@39-41@%s", throwOnFailure);
  } else if (isModelFile_(folder, name, path) || isDspSource(src)) {
    warn_("@39-207@%s", path, __LINE__);
  } else {
    remove_(folder, step, path, false, throwOnFailure ? "@39-40@%s" : "@39-74@%s", throwOnFailure);
  }
}

void HDSDspUtils::clearSimSet_(HDSDspCompositeFile* file, const HDSDspWorkingFolder& folder, const std::string& name,
                               bool throwOnFailure) {
  const std::string simset = findSimSetFile(folder, name);
  HSTVector<std::string> listed;
  // The list is read before removeAddedFiles runs and before any removal, so every listed name is
  // known.
  if (!simset.empty()) getSimSetSimFiles(simset, listed);
  // What the source's generations added to the project leaves it; a file the
  // user added stays, listed or not.
  if (file) file->removeAddedFiles();
  if (simset.empty()) return;
  const char* failId = throwOnFailure ? "@39-40@%s" : "@39-74@%s";
  HUTFileUtils::FolderRemoval step(folder.path());
  for (const std::string& listedPath : listed) {
    // The tool runs in the working folder: a relative name is relative to it.
    const std::string path = listedPath[0] == '/' ? listedPath : folder.file(listedPath);
    if (!HUTFileUtils::entryExists(path)) continue;
    if (isModelFile_(folder, name, path)) {
      warn_("@39-207@%s", path, __LINE__);
    } else {
      remove_(folder, step, path, false, failId, throwOnFailure);
    }
  }
  // The list itself goes last, after the files it names.
  remove_(folder, step, simset, false, failId, throwOnFailure);
}

void HDSDspUtils::removeOwnEntries_(const HDSDspWorkingFolder& folder, const std::string& name,
                                    bool throwOnFailure) {
  const std::string bxml = folder.file(compositeFileName(name));
  // Only a regular file is parsed, never a link at the composite file's name.
  if (isPlainFile(bxml)) {
    HDDACompositeFile listed(nullptr);
    try {
      HDDAUtils::parseCompositeXmlFile(listed, bxml);
    } catch (const HEXAll&) {
      // A composite file that cannot be read names no members; it goes all the same.
    }
    HUTFileUtils::FolderRemoval step(folder.path());
    const IterPtr it(listed.createSrcFileIter(nullptr, false));
    while (it && it->isValid()) {
      if (const HDDASrcFile* src = it->next()) deleteMember_(folder, step, name, *src, throwOnFailure);
    }
  }
  const char* folderId = "@39-41@%s";
  const char* fileId = throwOnFailure ? "@39-40@%s" : "@39-74@%s";
  // Folder removals use the same id whether failures throw or only warn.
  remove_(folder, folder.file("brindle"), true, folderId, throwOnFailure);
  remove_(folder, folder.file("ip"), true, folderId, throwOnFailure);
  remove_(folder, folder.file("qspaintcallback.tcl"), false, fileId, throwOnFailure);
  remove_(folder, bxml, false, fileId, throwOnFailure);
  for (const std::string& path : toolScriptsAndLogs(folder, name)) remove_(folder, path, false, fileId, throwOnFailure);

  // What is left in the folder is reported, never removed.
  const std::vector<std::string> others = foreignEntries(folder, name);
  if (others.empty()) return;
  std::string list;
  const std::size_t shown = std::min<std::size_t>(others.size(), kNamedInWarning);
  for (std::size_t i = 0; i < shown; ++i) list += (i ? ", " : "") + HXMLText::shown(others[i]);
  // With 23 unknown entries, the first 20 are named and then "and 3 more" follows.
  if (others.size() > shown) list += " and " + std::to_string(others.size() - shown) + " more";
  ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_WARNING, "@39-209@%s%s", folder.path(),
                           list);
}

bool HDSDspUtils::remove_(const HDSDspWorkingFolder& folder, const std::string& path, bool recursive,
                          const char* failId, bool throwOnFailure) {
  HUTFileUtils::FolderRemoval step(folder.path());
  return remove_(folder, step, path, recursive, failId, throwOnFailure);
}

bool HDSDspUtils::remove_(const HDSDspWorkingFolder& folder, HUTFileUtils::FolderRemoval& step,
                          const std::string& path, bool recursive, const char* failId, bool throwOnFailure) {
  // Any outcome other than Failed counts as success.
  if (folder.remove(path, recursive, step) != HDSDspWorkingFolder::Outcome::Failed) return true;
  // A null id means a failure is silent and only false is returned.
  if (failId == nullptr) return false;
  if (throwOnFailure) throwError(__LINE__, failId, path);
  warn_(failId, path, __LINE__);
  return false;
}

bool HDSDspUtils::readTrimmedLines(const std::string& path, HSTVector<std::string>& lines) {
  std::string text;
  std::string why;
  // False when the path is not a readable regular file. Lines are appended to whatever the list
  // already holds.
  if (!HUTFileUtils::readRegularFile(path, text, why)) return false;
  splitTrimmedLines(text, lines);
  return true;
}

void HDSDspUtils::splitTrimmedLines(const std::string& text, HSTVector<std::string>& lines) {
  const std::size_t longest = kPieceSize - 1;
  for (std::size_t at = 0; at < text.size();) {
    // A piece ends after its line feed, or after the longest piece a line is read in.
    const std::size_t feed = text.find('\n', at);
    // A 5000-character line with no line feed gives pieces of 2047, 2047 and 906 characters, each
    // kept as its own line.
    const std::size_t end = std::min(feed == std::string::npos ? text.size() : feed + 1, at + longest);
    std::string piece = text.substr(at, end - at);
    at = end;
    // As a C line reader gives it: a NUL byte ends the piece's text.
    piece.erase(std::min(piece.find('\0'), piece.size()));
    boost::algorithm::trim(piece);
    if (!piece.empty()) lines.push_back(piece);
  }
}

bool HDSDspUtils::isModelFile_(const HDSDspWorkingFolder& folder, const std::string& name,
                               const std::string& path) {
  // Only a name that ends as a model's can name one; the rest need no resolving.
  if (!boost::algorithm::ends_with(path, "/" + name + ".mdl") && !boost::algorithm::ends_with(path, "/" + name + ".slx") &&
      path != name + ".mdl" && path != name + ".slx") {
    return false;
  }
  // A path that passes is resolved and compared with the folder's own two model paths, so a
  // same-named model elsewhere is not protected.
  const std::string entry = HUTFileUtils::getEntryPath(path);
  return entry == folder.file(name + ".mdl") || entry == folder.file(name + ".slx");
}

void HDSDspUtils::warn_(const char* id, const std::string& arg, int line) {
  // Sent as a warning, so the operation continues.
  ComMsgMgr::sendMsg::eval(1, __FILE__, line, kCategory, ComMsgMgr::MSG_WARNING, id, arg);
}

bool HDSDspUtils::crBrindleScript_NewProject(const std::string& name, const std::string& dir,
                                             const std::string& language, const HDARPart* part,
                                             const std::string& /*extra*/, std::string& modelPath,
                                             HDGUIStatus& status, std::string importModel) {
  HDSDspWorkingFolder::checkSourceName(name);
  const HDSDspWorkingFolder folder(dir, std::string());
  checkBrindleLauncher();
  // The .mdl path is assumed until the run; it is switched to .slx afterwards when no .mdl was
  // made.
  modelPath = folder.file(name + ".mdl");

  // The project's defaults stand for what a missing part cannot say.
  std::string family, device, speed, package, synthTool, projectLanguage, synthStrategy, implStrategy;
  // The no-file defaults are loaded first, and getPartInfo then replaces only what the part
  // supplies.
  getPAProjectSettings(nullptr, family, device, speed, package, synthTool, projectLanguage, synthStrategy,
                       implStrategy);
  getPartInfo(part, family, device, package, speed);
  writeBrindleSubModuleTcl_(folder, name);

  const bool imported = !importModel.empty();
  // A given model is copied in before the run, and the flag tells the tool that one was imported.
  if (imported) importModel_(importModel, dir, folder, name);

  const bool merrow = HUTEnv::isMerrow();
  const std::string settings = getDSPSubModuleSettingStruct(
      family, device, speed, package, merrow ? "Merrow" : "ZMR", language,
      merrow ? "Merrow Synthesis Defaults" : "ZMR Defaults*",
      merrow ? "Merrow Implementation Defaults" : "OPH Defaults*", folder.path(), false);
  const std::string cmd =
      getBrindleCmdLine_(folder.path(), " tvCreateDesignForPA(" + HDSDspQuote::matlabString(name) +
                                            (imported ? ", 1, " : ", 0, ") + settings);
  // The template is written before the tool runs.
  createBxmlFileTemplate(folder, name, "");

  const ComMsgMgrInstance start = message(__LINE__, ComMsgMgr::MSG_INFO, "@39-31@%s", name);
  const ComMsgMgrInstance interrupted = message(__LINE__, ComMsgMgr::MSG_WARNING, "@39-108@%s", name);
  if (!launchBrindle_(folder, cmd, "Creating DSP Source for " + name, start, interrupted, status, false) ||
      !verifyBrindleProjectGeneration(folder.path(), name, true)) {
    return false;
  }
  sendInfo(__LINE__, "@39-35@");
  // A new source expects no IP script, so no scoped IPs are taken in.
  takeInToolResults_(folder, name, nullptr, status, false);
  if (!HUTFile(modelPath).exists()) modelPath = folder.file(name + ".slx");
  return true;
}

bool HDSDspUtils::crBrindleScript_EditDSPSource(HDSDspCompositeFile* file, const std::string& name,
                                                const std::string& dir, HDGUIStatus& status) {
  HDSDspWorkingFolder::checkSourceName(name);
  const HDSDspWorkingFolder folder = checkWorkingFolder(file, dir);
  checkBrindleLauncher();
  writeBrindleSubModuleTcl_(folder, name);
  const std::string cmd = getModelCmdLine_(folder, name, "tvOpenDesignForPA", file, false);
  const ComMsgMgrInstance start = message(__LINE__, ComMsgMgr::MSG_INFO, "@39-80@%s", name);
  const ComMsgMgrInstance interrupted =
      message(__LINE__, ComMsgMgr::MSG_WARNING, "@39-110@%s%s", name, kStateUnknown);
  // Failures are reported here, because report is true.
  if (!launchBrindle_(folder, cmd, "Launching Tarvon Brindle ...", start, interrupted, status, true)) return false;
  takeInToolResults_(folder, name, file, status, true);
  return true;
}

bool HDSDspUtils::generateBrindle(HDSDspCompositeFile* file, const std::string& name, const std::string& dir,
                                  HDGUIStatus& status, bool testbench) {
  HDSDspWorkingFolder::checkSourceName(name);
  const HDSDspWorkingFolder folder = checkWorkingFolder(file, dir);
  // Before the previous scoped IPs go: a tool that cannot start would leave the source without them.
  checkBrindleLauncher();
  if (file) deleteScopedIPs_(file, folder);
  const std::string cmd = getModelCmdLine_(folder, name, "tvGenerateForPA", file, testbench);
  const ComMsgMgrInstance start = message(__LINE__, ComMsgMgr::MSG_INFO, "@39-79@%s", name);
  const ComMsgMgrInstance interrupted =
      message(__LINE__, ComMsgMgr::MSG_WARNING, "@39-109@%s%s", name, kStateUnknown);
  const std::string text = "Generating Tarvon Brindle sub module for the DSP source '" + name + "'...";
  if (!launchBrindle_(folder, cmd, text, start, interrupted, status, false)) return false;
  takeInToolResults_(folder, name, file, status, true);
  return true;
}

// The name is unused, and the folder has no project folder.
bool HDSDspUtils::launchBrindle(const std::string& launchDir, const std::string& cmdLine,
                                const std::string& /*name*/, const std::string& statusText,
                                const ComMsgMgrInstance& startMsg, const ComMsgMgrInstance& interruptMsg,
                                HDGUIStatus& status, bool report) {
  return launchBrindle_(HDSDspWorkingFolder(launchDir, std::string()), cmdLine, statusText, startMsg, interruptMsg,
                        status, report);
}

bool HDSDspUtils::launchBrindle_(const HDSDspWorkingFolder& folder, const std::string& cmdLine,
                                 const std::string& statusText, const ComMsgMgrInstance& startMsg,
                                 const ComMsgMgrInstance& interruptMsg, HDGUIStatus& status, bool report) {
  // A callback left by an earlier run must not pass for this run's.
  remove_(folder, folder.file(kCallbackFile), false, "@39-74@%s", true);
  HUTFork fork;
  fork.setLaunchDir(folder.path());
  fork.setCmdLine(cmdLine, true);
  status.clearFlag();
  status.setText(statusText);
  ComMsgMgr::sendMessage(startMsg);
  int result = 0;
  try {
    result = fork.launch(true, status, true, true, true);
  } catch (const HEXUserInterrupt&) {
    // An interrupt is a warning and returns false rather than throwing.
    ComMsgMgr::sendMessage(interruptMsg);
    return false;
  } catch (const std::exception& e) {
    // Any other launch failure sends its text, then throws a general error.
    ComMsgMgr::sendMessage(message(__LINE__, ComMsgMgr::MSG_ERROR, "@39-266@%s", e.what()));
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                         "@39-105@"));
  }
  if (result == 0) return true;
  if (status.getState() == HDGUIStatus::STATE_USER_INTERRUPTED) {
    ComMsgMgr::sendMessage(interruptMsg);
    return false;
  }
  // A non-zero exit gives an error that depends on whether matlab is on the PATH. The error is
  // sent only when report is set and is always thrown.
  const ComMsgMgrInstance error =
      HUTFork::isInPath("matlab")
          ? ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR, "@39-171@")
          : plainError(__LINE__, kMatlabMissing);
  if (report) ComMsgMgr::sendMessage(error);
  throw HEXAll(error);
}

std::string HDSDspUtils::getBrindleCmdLine_(const std::string& resolvedDir, const std::string& entry) {
  std::string runCommands;
  // Example: empty parameters give a gap of two spaces before " -r".
  const std::string params = " " + getBrindleMatlabStartUpParams(runCommands) + " ";
  const std::string wait = isRunningOnWindows() ? "-wait" : "";
  // The launcher is quoted as a single shell word, and the debug switch follows it unquoted as a
  // second word.
  std::string launcher = HDSDspQuote::shellWord(getBrindleScript_());
  if (HUTEnv::isDebugMode()) launcher += " -dbg";
  // Command syntax takes a plain literal only; a folder with control characters goes through the function form.
  const std::string folder = HDSDspQuote::matlabString(resolvedDir);
  const std::string cd =
      HDSDspQuote::isPlainMatlabString(resolvedDir) ? " cd " + folder + ";" : " cd(" + folder + ");";
  // The start-up parameters are the installation's own MATLAB switches and stay as written.
  return launcher + params + wait + " -r \"" + HDSDspQuote::shellDoubleQuoted(runCommands + cd + entry + ")") + "\"";
}

std::string HDSDspUtils::getModelCmdLine_(const HDSDspWorkingFolder& folder, const std::string& name,
                                          const char* entry, HDSDspCompositeFile* file, bool testbench) {
  // .mdl is preferred when it exists; otherwise .slx is named, whether it exists or not.
  const std::string model = name + (mdlExists(folder.path(), name) ? ".mdl" : ".slx");
  return getBrindleCmdLine_(folder.path(), std::string(" ") + entry + "(" + HDSDspQuote::matlabString(model) + ", " +
                                               getDSPSubModuleSettingStruct(file, folder.path(), testbench));
}

std::string HDSDspUtils::getDSPSubModuleSettingStruct(std::string family, std::string device, std::string speed,
                                                      std::string package, std::string synthTool,
                                                      std::string language, std::string synthStrategy,
                                                      std::string implStrategy, std::string targetDir,
                                                      bool testbench) {
  const auto value = [](const std::string& v) { return HDSDspQuote::matlabString(v); };
  // Every value is quoted as a MATLAB string, and the language is upper-cased.
  std::string s = "struct('Family', " + value(family) + ", 'Device', " + value(device) + ", 'Speed', " +
                  value(speed) + ", 'Package', " + value(package) + ", 'SynthesisTool', " + value(synthTool) +
                  ", 'SynthesisLanguage', " + value(HSTStringUtils::to_upper(language)) + ", 'SynthesisStrategy', " +
                  value(synthStrategy) + ", 'ImplementationStrategy', " + value(implStrategy) +
                  ", 'TargetDirectory', " + value(targetDir);
  if (HTCTclUtils::isBatchMode()) s += ", 'batchMode', '1'";
  if (testbench) s += ", 'testbench', '1'";
  // Closes the struct only; the call's own parenthesis comes from getBrindleCmdLine_.
  return s + ", 'BrindleSubModule', '1')";
}

std::string HDSDspUtils::getDSPSubModuleSettingStruct(HDSDspCompositeFile* file, std::string targetDir,
                                                      bool testbench) {
  std::string family, device, speed, package, synthTool, language, synthStrategy, implStrategy;
  // Settings come from the file, or from the fixed defaults when there is none.
  getPAProjectSettings(file, family, device, speed, package, synthTool, language, synthStrategy, implStrategy);
  return getDSPSubModuleSettingStruct(family, device, speed, package, synthTool, language, synthStrategy,
                                      implStrategy, targetDir, testbench);
}

void HDSDspUtils::getPAProjectSettings(HDSDspCompositeFile* file, std::string& family, std::string& device,
                                       std::string& speed, std::string& package, std::string& synthTool,
                                       std::string& language, std::string& synthStrategy,
                                       std::string& implStrategy) {
  if (file) {
    // With a file every value comes from it, and none of the defaults below apply.
    file->getPAProjectSettings(family, device, speed, package, synthTool, language, synthStrategy, implStrategy);
    return;
  }
  // The settings of a project that names no part: the one place they are written.
  family = "Lumera7";
  device = "qd7l585t";
  speed = "-3";
  package = "bga1157";
  synthTool = "KVS";
  language = "VHDL";
  synthStrategy = "Calder Synthesis Defaults";
  implStrategy = "Calder Implementation Defaults";
}

void HDSDspUtils::getPartInfo(const HDARPart* part, std::string& family, std::string& device, std::string& package,
                              std::string& speed) {
  // A null part keeps the values already passed in.
  if (part == nullptr) return;
  const HDPAArchFamily* fam = part->getFamily();
  const HDPAArch* arch = fam ? fam->getArch() : nullptr;
  if (arch != nullptr) family = arch->getId();
  const std::string& name = part->getDevice();
  const std::string prefix = "qd";
  // Only the first character is compared: 7l585t becomes qd7l585t, while a name already starting
  // with q is kept as it is.
  device = !name.empty() && name[0] == prefix[0] ? name : prefix + name;
  package = part->getPackage();
  speed = part->getSpeed();
  if (arch == nullptr || !arch->is8orNewer(true)) return;
  // Non-empty grades are appended for newer architectures: speed -2 with temperature grade i and
  // no voltage grade gives -2-i.
  for (const std::string& grade : {part->getTempGrade(), part->getVoltageGrade()}) {
    if (!grade.empty()) speed += "-" + grade;
  }
}

void HDSDspUtils::createBrindleSubModuleTcl(const std::string& name, const std::string& dir) {
  HDSDspWorkingFolder::checkSourceName(name);
  writeBrindleSubModuleTcl_(HDSDspWorkingFolder(dir, std::string()), name);
}

void HDSDspUtils::writeBrindleSubModuleTcl_(const HDSDspWorkingFolder& folder, const std::string& name) {
  // For the name filt the script sets submodule_name {filt} and then sources the project
  // generation script.
  const std::string text =
      "namespace eval ::tarvon::dsp::brindlesubmodule {\n"
      "set is_generating_brindlesubmodule {true}\n"
      "set submodule_name " +
      HDSDspQuote::tclBraced(name) +
      "\n"
      "}\n"
      "source ProjectGeneration.tcl -notrace\n";
  const std::string path = folder.file(kSubModuleScript);
  std::string error;
  // The script is the library's own: a link planted at its name goes, and what it points to stays.
  if (!HUTAtomicFile::writeFile(path, text, error, HUTAtomicFile::Mode::ReplaceEntry)) {
    throw HEXAll(message(__LINE__, ComMsgMgr::MSG_ERROR, "@39-268@%s%s", path, error));
  }
}

void HDSDspUtils::runTclCmd(std::string cmd) {
  // An empty command is not sent to the interpreter.
  if (cmd.empty()) return;
  hdi::tcltasks::task_manager::eval_in_tcl_throw(cmd, nullptr, false);
}

void HDSDspUtils::runCallbackTcl(std::string path) {
  if (!HUTFile(path).exists()) return;
  // The script's own parent folder serves as the working folder.
  runCallbackTcl_(HDSDspWorkingFolder(parentOf(path), std::string()), path);
}

void HDSDspUtils::runCallbackTcl_(const HDSDspWorkingFolder& folder, const std::string& path) {
  // Only a script of the folder, and only a file: a link out would run another
  // script, and a pipe would hold the interpreter until someone wrote to it.
  std::string text;
  // A script that readToolFile refuses is neither run nor removed.
  if (!folder.readToolFile(path, text)) return;
  std::string name;
  // A path that cannot be turned into a Tcl file name throws before anything is sourced.
  if (!HTCTclUtils::toFileNameText(path, name)) {
    throw HEXAll(message(__LINE__, ComMsgMgr::MSG_ERROR, "@39-265@%s", HXMLText::shown(path)));
  }
  runTclCmd("source " + HDSDspQuote::tclBraced(name) + " -notrace");
  // Removal comes after sourcing, so if sourcing ends in an exception the script stays in place.
  remove_(folder, path, false, "@39-74@%s");
}

void HDSDspUtils::printBrindleRunTimeErrMsg(std::string path) {
  if (!HUTFileUtils::entryExists(path)) return;
  // This public form removes the script once its messages have been sent.
  printBrindleRunTimeErrMsg_(HDSDspWorkingFolder(parentOf(path), std::string()), path, false);
}

void HDSDspUtils::printBrindleRunTimeErrMsg_(const HDSDspWorkingFolder& folder, const std::string& path,
                                             bool keepForSourcing) {
  std::string text;
  if (!folder.readToolFile(path, text)) return;
  std::string info;
  std::string error;
  bool inError = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // Once an error line has been seen, every later line joins the error text.
    if (inError) error += line + "\n";
    if (boost::algorithm::starts_with(line, "puts {")) {
      std::string shown = line.substr(6);
      // A trailing brace is dropped only when it is the line's first brace: "puts {start}" gives
      // start.
      if (!shown.empty() && shown.find('}') == shown.size() - 1) shown.pop_back();
      info += shown + "\n";
    } else if (boost::algorithm::starts_with(line, "error {")) {
      error += line.substr(7) + "\n";
      inError = true;
    }
  }
  // Lines error {bad and more} give "bad\nmore}\n", and the brace at size minus 2 is erased,
  // leaving "bad\nmore".
  if (error.size() > 1 && error.find('}') == error.size() - 2) error.erase(error.size() - 2);
  if (!info.empty()) ComMsgMgr::sendMsg::eval(1, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR, "@39-168@%s", info);
  // An error line without a text is still the tool saying that it failed; an
  // empty Tcl error would end the command with nothing to show for it.
  if (inError && boost::algorithm::trim_copy(error).empty()) {
    const ComMsgMgrInstance blank = message(__LINE__, ComMsgMgr::MSG_ERROR, "@39-405@%s", path);
    ComMsgMgr::sendMessage(blank);
    throw HEXAll(blank);
  }
  if (!error.empty()) {
    ComMsgMgr::sendMsg::eval(1, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR, "@39-168@%s", error);
    // One word, whatever braces the tool's text holds: the text is raised, never run.
    runTclCmd("error " + HDSDspQuote::tclBraced(error));
  }
  if (!keepForSourcing) remove_(folder, path, false, "@39-74@%s");
}

void HDSDspUtils::takeInToolResults_(const HDSDspWorkingFolder& folder, const std::string& name,
                                     HDSDspCompositeFile* file, HDGUIStatus& status, bool scopedIPs) {
  // The checks on the outputs run before any of them is read or sourced.
  checkToolOutputs_(folder, name, scopedIPs);
  const std::string callback = folder.file(kCallbackFile);
  // The script is sourced after its messages were sent, and only then removed:
  // removed before, whatever else it does for the suite would never run.
  printBrindleRunTimeErrMsg_(folder, callback, true);
  runCallbackTcl_(folder, callback);
  // The IP script is read and its IPs created only for edits and generations.
  if (scopedIPs) createScopedIPs(folder.path(), name, file, &status);
}

void HDSDspUtils::checkToolOutputs_(const HDSDspWorkingFolder& folder, const std::string& name, bool ipScript) {
  const std::string& sep = HUTFile::getDirSeparator();
  std::vector<std::string> outputs = {folder.file(kCallbackFile)};
  // The IP script is checked only when scoped IPs will be read.
  if (ipScript) outputs.push_back(folder.file("brindle" + sep + "merrow_ip.tcl"));
  for (const std::string& base : {name, HSTStringUtils::to_lower(name)}) {
    outputs.push_back(folder.file("brindle" + sep + base + ".simset"));
  }
  std::string text;
  // Only readToolFile's own handling of each entry matters here; the text read is discarded.
  for (const std::string& path : outputs) folder.readToolFile(path, text);
}

void HDSDspUtils::rmBrindleFile(std::string path) {
  if (!HUTFileUtils::entryExists(path)) return;
  // A failed removal is a warning.
  remove_(HDSDspWorkingFolder(parentOf(path), std::string()), path, false, "@39-74@%s");
}

bool HDSDspUtils::verifyBrindleProjectGeneration(const std::string& /*dir*/, const std::string& /*name*/, bool) {
  return true;
}

bool HDSDspUtils::mdlExists(std::string dir, std::string name) {
  // The folder's .mdl, whatever HUTFile reports for its existence.
  return HUTFile(dir + HUTFile::getDirSeparator() + name + ".mdl").exists();
}

bool HDSDspUtils::slxExists(std::string dir, std::string name) {
  return HUTFile(dir + HUTFile::getDirSeparator() + name + ".slx").exists();
}

void HDSDspUtils::importModel_(const std::string& importModel, const std::string& dir,
                               const HDSDspWorkingFolder& folder, const std::string& name) {
  // A missing model throws before anything is copied.
  if (!HUTFile(importModel).exists()) {
    throw HEXAll(plainError(__LINE__, "can not find mdl file: " + importModel + "\n"));
  }
  sendInfo(__LINE__, "@39-63@%s", &dir);
  sendInfo(__LINE__, "@39-62@%s", &name);
  std::string ext;
  HUTFile(importModel).getExt(ext);
  // Into the folder the tool runs in: the folder as given could still hold back slashes.
  const std::string target = folder.file(name + "." + ext);
  sendInfo(__LINE__, "@39-59@%s", &target);
  copyModel_(importModel, target);
}

void HDSDspUtils::copyModel_(const std::string& from, const std::string& to) {
  std::error_code ec;
  // The model is already where it is to be: copying it onto itself would only risk it.
  if (fs::equivalent(fs::path(from), fs::path(to), ec) && !ec) return;
  std::string text;
  std::string why;
  // Read only from a file (a pipe is refused without waiting on it); a link at the
  // model's name is replaced by the copy, never written through.
  if (HUTFileUtils::readRegularFile(from, text, why)) {
    HUTAtomicFile out(to, HUTAtomicFile::Mode::ReplaceEntry);
    if (out.open() && out.write(text) && out.commit()) return;
    why = out.error();
  } else {
    why = "the model '" + from + "' cannot be read: " + why;
  }
  // Both a failed read and a failed write end here, each with its own reason.
  throw HEXAll(plainError(__LINE__, "can not create mdl file: " + to + ": " + why + "\n"));
}

bool HDSDspUtils::createScopedIPs(std::string dir, std::string name, HDSDspCompositeFile* file,
                                  HDGUIStatus* status) {
  // The constructor reads the script and its IPs, and createScopedIPs returns false when there was
  // no script.
  HDSDspQsMerrowCoreTclObject reader(dir, name, file, status);
  return reader.createScopedIPs();
}
