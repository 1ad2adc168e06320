#include "dsp/HDSDspUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "dsp/HDSDspCompositeFile.h"
#include "platform/da/HDDACompositeFileXMLParser.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/da/HDDASrcFilter.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/st/HSTStringUtils.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTEnv.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFork.h"

namespace {

const char* const kCategory = "dsp";
const char* const kNotLocated = "Could not locate Tarvon Brindle , please set TARVON_BRINDLE or TARVON.";
// One piece of a line-oriented file of the tool: at most 2047 characters.
constexpr int kPieceSize = 2048;

using IterPtr = std::unique_ptr<HDDASrcFileIter>;
using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FilePtr openForReading(const std::string& path) { return FilePtr(std::fopen(path.c_str(), "r"), &std::fclose); }

bool isScopedIpFile(const HDDASrcFile& src) {
  return src.getSrcFileType() && src.getSrcFileType()->getId() == HDDATypes::SFT_IP;
}

std::string compositeFileName(const std::string& name) {
  return name + "." + HDDACompositeFileXMLParser::getCompExtension();
}

void sendInfo(int line, const char* id, const std::string* arg = nullptr) {
  if (arg) {
    ComMsgMgr::sendMsg::eval(1, __FILE__, line, kCategory, ComMsgMgr::MSG_INFO, id, *arg);
  } else {
    ComMsgMgr::sendMsg::eval(0, __FILE__, line, kCategory, ComMsgMgr::MSG_INFO, id);
  }
}

void sendResetFailed(int line) {
  ComMsgMgr::sendMsg::eval(0, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, "@39-57@");
}

std::string envOrEmpty(const char* name) {
  const char* value = HUTEnv::getEnv(name);
  return value ? std::string(value) : std::string();
}

std::string resolvedName(const std::string& path) {
  std::string out;
  HUTFile(path).getCanonicalName(out);
  return out;
}

// A name as the value of an XML attribute: ordinary names stay as they are.
std::string xmlAttr(const std::string& value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

bool HDSDspUtils::isRunningOnWindows() { return false; }

std::string HDSDspUtils::getPlatformType() { return "lin64"; }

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
  std::string script = envOrEmpty("KVB_BINROOT") + HUTFile::getDirSeparator() + "brindle";
  if (isRunningOnWindows()) script += ".bat";
  if (HUTEnv::isDebugMode()) script += " -dbg";
  return script;
}

bool HDSDspUtils::checkExeInPath(const std::string& exe) {
  if (HUTFork::isInPath(exe)) return true;
  throw HEXDataException("Could not locate the " + exe + " executable in the PATH.");
}

bool HDSDspUtils::isBrindleMatlabAvaiable(std::string workDir, std::string toolBinDir) {
  if (!getConfiguredMatlabPathOnWindows(workDir, toolBinDir).empty()) return true;
  return HUTFork::isInPath("matlab");
}

std::string HDSDspUtils::getConfiguredMatlabPathOnWindows(std::string workDir, std::string toolBinDir) {
  if (!isRunningOnWindows()) return "";
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string scratch = workDir + sep + "abcdefg1122.tmp";
  if (HUTFile(scratch).exists()) HUTFile(scratch).rm();
  const std::string configurator = toolBinDir + sep + "qs_config.exe";
  if (!HUTFile(configurator).exists()) return "";
  // The command shell cannot quote a double quote inside a quoted word: such a
  // path would change the command, so it is not run at all.
  for (const std::string& piece : {workDir, configurator, scratch}) {
    if (piece.find('"') != std::string::npos) return "";
  }
  const std::string cmd = "cd \"" + workDir + "\" & " + "\"" + configurator + "\" -configured_matlab > " + "\"" +
                          scratch + "\"";
  (void)std::system(cmd.c_str());
  if (!HUTFile(scratch).exists()) return "";
  std::string line;
  {
    FilePtr in = openForReading(scratch);
    char buf[kPieceSize];
    if (in && std::fgets(buf, sizeof buf, in.get())) line = buf;
  }
  boost::algorithm::trim(line);
  HUTFile(scratch).rm();
  return HUTFile(line).exists() ? line : std::string();
}

std::string HDSDspUtils::getBrindleMatlabStartUpParams(std::string& runCommands) {
  runCommands.clear();
  const std::string toolRoot = envOrEmpty("TARVON_BRINDLE");
  if (toolRoot.empty()) return "";
  HSTVector<std::string> lines;
  if (!readTrimmedLines_(toolRoot + HUTFile::getDirSeparator() + "startupparams", lines)) return "";
  std::string params;
  for (const std::string& line : lines) {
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
  std::string resolved;
  getResolvedPath_(dir, resolved);
  const std::string path = resolved + HUTFile::getDirSeparator() + compositeFileName(name);
  if (HUTFile(path).exists()) return;
  if (topName.empty()) topName = name;
  const std::string text =
      "<Root MajorVersion=\"0\" MinorVersion=\"18\" xmlns=\"\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"Compositefile.xsd\">\n"
      "<CompositeFile CompositeFileTopName=\"" +
      xmlAttr(topName) +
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
  if (!file.targetExisted()) throw HEXAll("Could not write the composite file '" + path + "': " + file.error() + ".");
}

void HDSDspUtils::getResolvedPath_(const std::string& path, std::string& resolved) {
  // Separators are turned first, so that ".." written with back slashes is resolved too.
  std::string forward = path;
  fixSep_(forward);
  resolved = forward.empty() ? std::string() : resolvedName(forward);
  fixSep_(resolved);
}

void HDSDspUtils::fixSep_(std::string& path) { boost::algorithm::replace_all(path, "\\", "/"); }

void HDSDspUtils::createDir(const std::string& dir) {
  if (!dir.empty() && HUTFile(resolvedName(dir)).mkDirRecursive()) return;
  throw HEXAll(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                       "@39-39@%s", dir));
}

void HDSDspUtils::cleanDir(const std::string& dir) {
  if (dir.empty()) return;
  const std::string folder = resolvedName(dir);
  if (!HUTFile(folder).isDir()) return;
  const auto entries = HUTFile(folder).createFileIter();
  if (!entries) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                         "@39-41@%s", folder));
  }
  for (; entries->isValid(); entries->next()) {
    const HUTFile entry(entries->getPath());
    if (entry.isDir()) {
      if (!entry.rmRecursive()) {
        throw HEXAll(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, kCategory,
                                                             ComMsgMgr::MSG_ERROR, "@39-41@%s", entry.getPath()));
      }
    } else if (!entry.rm()) {
      throw HEXAll(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                           "@39-40@%s", entry.getPath()));
    }
  }
}

void HDSDspUtils::cpDir_(const std::string& srcDir, const std::string& destParent) {
  if (srcDir.empty() || destParent.empty()) return;
  if (!HUTFile(srcDir).exists()) {
    warn_("@39-50@%s", srcDir, __LINE__);
    return;
  }
  // The folder's own name, dots included; a trailing separator must not make it empty.
  std::string folderName;
  const std::string source = resolvedName(srcDir);
  HUTFile(source).getName(folderName);
  if (folderName.empty()) return;
  const std::string target = destParent + HUTFile::getDirSeparator() + folderName;
  // Copying a folder onto or into itself would first delete the source.
  const std::string resolvedTarget = resolvedName(target);
  if (resolvedTarget == source || isInsideFolder_(source, resolvedTarget)) return;
  const HUTFile targetFile(target);
  if (targetFile.isDir()) {
    targetFile.rmRecursive();
    if (targetFile.isDir()) warn_("@39-30@%s", target, __LINE__);
  }
  HUTFile(srcDir).copyToRecursive(target, HUTFile::COPY_OVERWRITE);
}

void HDSDspUtils::cpBrindleFilesFromDir_(const std::string& srcDir, const std::string& destDir,
                                         const std::string& ext, const std::string& pattern, bool include) {
  if (srcDir.empty() || !HUTFile(srcDir).exists()) return;
  const auto entries = HUTFile(srcDir).createFileIter();
  if (!entries) return;
  for (; entries->isValid(); entries->next()) {
    const HUTFile entry(entries->getPath());
    if (entry.isDir()) continue;
    std::string entryExt;
    std::string fileName;
    entry.getExt(entryExt);
    entry.getName(fileName);
    if (!HSTStringUtils::iequals(entryExt, ext)) continue;
    const bool contains = fileName.find(pattern) != std::string::npos;
    const bool wanted = include ? (contains || pattern == "*") : !contains;
    if (wanted) entry.copyTo(destDir + HUTFile::getDirSeparator() + fileName, HUTFile::COPY_OVERWRITE);
  }
}

void HDSDspUtils::getSimSetSimFiles(std::string simsetPath, HSTVector<std::string>& files) {
  HSTVector<std::string> lines;
  if (!readTrimmedLines_(simsetPath, lines)) return;
  files.insert(files.end(), lines.begin(), lines.end());
}

void HDSDspUtils::cleanUpBrindleMore(const std::string& name, const std::string& dir) {
  std::string folder;
  getResolvedPath_(dir, folder);
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string generated = folder + sep + "brindle" + sep;
  for (const std::string& path :
       {generated + "merrow_ip.tcl", generated + "merrow_ip.tcl_", folder + sep + "ProjectGeneration.tcl",
        folder + sep + "QsPaProject.tcl", folder + sep + "BrindleSubModule.tcl",
        folder + sep + name + "_brindle.log", folder + sep + "merrow.log", folder + sep + "merrow.jou"}) {
    rmInside_(folder, path, false, "@39-74@%s");
  }
  const auto entries = HUTFile(folder).createFileIter();
  if (!entries) return;
  for (; entries->isValid(); entries->next()) {
    const HUTFile entry(entries->getPath());
    std::string fileName;
    entry.getName(fileName);
    if (entry.isDir() || !boost::algorithm::starts_with(fileName, "merrow")) continue;
    if (boost::algorithm::ends_with(fileName, ".log")) rmInside_(folder, entry.getPath(), false, "@39-74@%s");
    if (boost::algorithm::ends_with(fileName, ".jou")) rmInside_(folder, entry.getPath(), false, "@39-74@%s");
  }
}

void HDSDspUtils::getBxmlSimFiles(HDSDspCompositeFile* file, HSTVector<std::string>& files) {
  if (!file) return;
  HDDASrcFilter filter;
  filter.setExamineCompositeSrcs(true);
  filter.setUsedInSimulationFilter(true, false);
  const IterPtr it(file->createSrcFileIter(&filter, false));
  while (it && it->isValid()) {
    if (const HDDASrcFile* src = it->next()) files.push_back(src->getPath());
  }
}

void HDSDspUtils::deleteScopedIPs(HDSDspCompositeFile* file, const std::string& /*name*/, const std::string& dir) {
  if (!file) return;
  std::string root;
  getResolvedPath_(dir, root);
  const IterPtr it(file->createSrcFileIter(nullptr, false));
  while (it && it->isValid()) {
    const HDDASrcFile* src = it->next();
    if (!src || !isScopedIpFile(*src) || !HUTFile(src->getPath()).exists()) continue;
    std::string ipFolder;
    HUTFile(src->getPath()).getParent(ipFolder);
    if (!rmInside_(root, ipFolder, true, "@39-41@%s")) warn_("@39-41@%s", ipFolder, __LINE__);
  }
}

void HDSDspUtils::deleteCompositeFileGroup(HDSDspCompositeFile* file, const std::string& name,
                                           const std::string& dir) {
  if (!file) return;
  std::string root;
  getResolvedPath_(dir, root);
  const IterPtr it(file->createSrcFileIter(nullptr, false));
  while (it && it->isValid()) {
    if (const HDDASrcFile* src = it->next()) deleteMember_(root, name, *src);
  }
  const std::string& sep = HUTFile::getDirSeparator();
  rmInside_(root, dir + sep + "qspaintcallback.tcl", false, "@39-74@%s");
  const std::string bxml = dir + sep + compositeFileName(name);
  if (!rmInside_(root, bxml, false, "@39-74@%s")) warn_("@39-74@%s", bxml, __LINE__);
  std::string top = file->getCompositeFileTopName();
  if (top.empty()) top = HSTStringUtils::to_lower(name);
  // The stub HDL file beside the template stays: the project may use it as a source.
  const std::string instTemplate =
      dir + sep + "brindle" + sep + top + (file->isVHDLPAProjectTopLang() ? ".vho" : ".veo");
  if (!rmInside_(root, instTemplate, false, "@39-74@%s")) warn_("@39-74@%s", instTemplate, __LINE__);
}

bool HDSDspUtils::cleanUpBrindle(HDSDspCompositeFile* file, const std::string& name, const std::string& dir,
                                 HDDATypes::GenerationTarget /*target*/, HDGUIStatus& status) {
  const std::string& sep = HUTFile::getDirSeparator();
  std::string folder;
  getResolvedPath_(dir, folder);
  if (!HUTFile(folder + sep + name + ".mdl").exists() && !HUTFile(folder + sep + name + ".slx").exists()) {
    sendResetFailed(__LINE__);
    return false;
  }
  status.clearFlag();
  status.setText("Deleting generated data for '" + name + "'...");
  sendInfo(__LINE__, "@39-36@%s", &name);

  if (file) {
    deleteCompositeFileGroup(file, name, folder);
  } else if (!resetFolderKeepingModels_(folder, name)) {
    sendResetFailed(__LINE__);
    return false;
  }

  clearSimSet_(file, name, dir, folder);
  cleanUpBrindleMore(name, dir);
  createBxmlFileTemplate(name, folder, file ? file->getCompositeFileTopName() : std::string());
  sendInfo(__LINE__, "@39-58@");
  return true;
}

void HDSDspUtils::deleteMember_(const std::string& root, const std::string& name, const HDDASrcFile& src) {
  const std::string& path = src.getPath();
  const HUTFile member(path);
  if (member.isDir()) {
    if (!rmInside_(root, path, true, "@39-73@%s")) warn_("@39-73@%s", path, __LINE__);
  } else if (isScopedIpFile(src) && member.exists()) {
    std::string ipFolder;
    member.getParent(ipFolder);
    if (!rmInside_(root, ipFolder, true, "@39-41@%s")) warn_("@39-41@%s", ipFolder, __LINE__);
  } else if (isModelFile_(root, name, path)) {
    warn_("@39-74@%s", path, __LINE__);
  } else if (!rmInside_(root, path, false, "@39-74@%s")) {
    warn_("@39-74@%s", path, __LINE__);
  }
}

void HDSDspUtils::clearSimSet_(HDSDspCompositeFile* file, const std::string& name, const std::string& dir,
                               const std::string& folder) {
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string simset = dir + sep + "brindle" + sep + name + ".simset";
  HSTVector<std::string> listed;
  getSimSetSimFiles(simset, listed);
  if (file) {
    HSTVector<std::string> simFiles;
    getBxmlSimFiles(file, simFiles);
    simFiles.insert(simFiles.end(), listed.begin(), listed.end());
    file->removeSimsetFiles("sim_1", simFiles);
  }
  if (!HUTFile(simset).exists()) return;
  for (const std::string& path : listed) {
    if (!HUTFile(path).exists()) continue;
    if (isModelFile_(folder, name, path)) {
      warn_("@39-74@%s", path, __LINE__);
    } else {
      rmInside_(folder, path, false, "@39-74@%s");
    }
  }
  rmInside_(folder, simset, false, "@39-74@%s");
}

bool HDSDspUtils::resetFolderKeepingModels_(const std::string& folder, const std::string& name) {
  const std::string& sep = HUTFile::getDirSeparator();
  struct Kept {
    std::string model;
    std::string backup;
    bool made;
  };
  Kept kept[] = {{folder + sep + name + ".mdl", folder + sep + ".." + sep + name + ".tmp12345", false},
                 {folder + sep + name + ".slx", folder + sep + ".." + sep + name + ".tmp123456", false}};
  for (Kept& k : kept) {
    if (!HUTFile(k.model).exists()) continue;
    if (!HUTFile(k.model).copyTo(k.backup, HUTFile::COPY_OVERWRITE)) return false;
    k.made = true;
  }
  cleanDir(folder);
  createDir(folder);
  // Only this reset's own backups go back: a stray older one would bring back a model the user had dropped.
  for (const Kept& k : kept) {
    if (!k.made) continue;
    const HUTFile backup(k.backup);
    if (!backup.copyTo(k.model, HUTFile::COPY_OVERWRITE) || !backup.rm()) return false;
  }
  return true;
}

bool HDSDspUtils::readTrimmedLines_(const std::string& path, HSTVector<std::string>& lines) {
  FilePtr in = openForReading(path);
  if (!in) return false;
  char buf[kPieceSize];
  while (std::fgets(buf, sizeof buf, in.get())) {
    std::string piece(buf);
    boost::algorithm::trim(piece);
    if (!piece.empty()) lines.push_back(piece);
  }
  return true;
}

bool HDSDspUtils::isInsideFolder_(const std::string& root, const std::string& path) {
  if (root.empty() || path.empty()) return false;
  const std::string resolved = resolvedName(path);
  if (root == "/") return resolved.size() > 1 && resolved[0] == '/';
  return resolved.size() > root.size() + 1 && resolved.compare(0, root.size(), root) == 0 &&
         resolved[root.size()] == '/';
}

bool HDSDspUtils::rmInside_(const std::string& root, const std::string& path, bool recursive,
                            const char* outsideId) {
  const HUTFile file(path);
  if (!file.exists()) return true;
  if (!isInsideFolder_(root, path)) {
    warn_(outsideId, path, __LINE__);
    return true;
  }
  return recursive ? file.rmRecursive() : file.rm();
}

bool HDSDspUtils::isModelFile_(const std::string& root, const std::string& name, const std::string& path) {
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string resolved = resolvedName(path);
  return resolved == resolvedName(root + sep + name + ".mdl") || resolved == resolvedName(root + sep + name + ".slx");
}

void HDSDspUtils::warn_(const char* id, const std::string& arg, int line) {
  ComMsgMgr::sendMsg::eval(1, __FILE__, line, kCategory, ComMsgMgr::MSG_WARNING, id, arg);
}
