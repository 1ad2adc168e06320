#include "dsp/HDSDspMgr.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspUtils.h"
#include "dsp/HDSDspWorkingFolder.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFileXMLParser.h"
#include "platform/da/HDDAJob.h"
#include "platform/da/HDDASimPrjLine.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/da/HDDASrcFilter.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/st/HSTStringUtils.h"
#include "platform/st/HSTVector.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"
#include "platform/xml/HXMLText.h"

namespace {

const char* const kCategory = "dsp";
const char* const kSimSet = "sim_1";
constexpr int kSimSetType = 3;

struct SourceInfo {
  std::string name;
  std::string dir;
  std::string model;
};

SourceInfo infoOf(const HDSDspCompositeFile* composite) {
  SourceInfo info;
  if (composite) composite->getCompositeInfo(info.name, info.dir, info.model);
  return info;
}

ComMsgMgrInstance error(int line, const char* id) {
  return ComMsgMgrInstance::createInstance::eval(0, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, id);
}

ComMsgMgrInstance error(int line, const char* id, const std::string& a) {
  return ComMsgMgrInstance::createInstance::eval(1, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, id, a);
}

// An error whose whole English text stands in place of a catalogue identifier.
// The text is the message's one argument, so a "%" in a path stays text.
ComMsgMgrInstance plainError(int line, const std::string& text) { return error(line, "%s", text); }

void info(int line, const char* id, const std::string& a) {
  ComMsgMgr::sendMsg::eval(1, __FILE__, line, kCategory, ComMsgMgr::MSG_INFO, id, a);
}

// "@39-102@%s" for a model of that name in `dir`: an existing model is never overwritten.
void refuseExistingModel(const std::string& dir, const std::string& name) {
  const std::string& sep = HUTFile::getDirSeparator();
  for (const char* ext : {".mdl", ".slx"}) {
    if (HUTFileUtils::entryExists(dir + sep + name + ext)) throw HEXAll(error(__LINE__, "@39-102@%s", name));
  }
}

// Emptying the working folder could take a model that lies inside it: the name
// given (a link there could be removed as a link) or the file it leads to (a
// link elsewhere to a model in the folder would be left pointing at nothing).
void refuseModelInside(const HDSDspWorkingFolder& folder, const std::string& model) {
  std::string full;
  std::string resolved;
  HUTFile(model).getFullPath(full);
  HUTFile(model).getCanonicalName(resolved);
  if (HUTFileUtils::isInsideFolder(folder.path(), full) || HUTFileUtils::isInsideFolder(folder.path(), resolved)) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(2, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                         "@39-283@%s%s", model, folder.path()));
  }
}

// The folder of the project a new source goes into: the composite's, or the
// suite's open project while the source is not in one yet.
std::string projectDirOf(const HDSDspCompositeFile* composite) {
  if (composite && !composite->getProjectDir().empty()) return composite->getProjectDir();
  const HDDASrcDB* current = HDDASrcDB::getCurrent();
  return current ? current->getProjectDir() : std::string();
}

// The project the source is in: the composite's, or the suite's open project
// for a source that is not in one yet.
HDDASrcDB* projectOf(const HDSDspCompositeFile* composite) {
  if (!composite) return HDDASrcDB::getCurrent();
  const HDDASrcFile* src = composite->getParentSrcFile();
  const HADAFileSet* set = src ? src->getFileSet() : nullptr;
  return set ? set->getSrcDB() : nullptr;
}

// A job on a source while one runs on it already (the tool's callback asking for
// one) would change, or destroy, what the running job works on.
void refuseRunning(const HDSDspCompositeFile* composite) {
  if (composite && HDDAJob::isRunningOn(composite)) {
    throw HEXAll(error(__LINE__, "@39-443@%s", composite->getBxmlFileBaseName()));
  }
}

// A source whose .bxml cannot be read has lost the record of what it generated:
// it is read again (it may have been mended), and otherwise only a reset, which
// rebuilds it, may work on the source.
void refuseUnreadable(HDSDspCompositeFile* composite) {
  if (!composite || composite->getLoadError().empty()) return;
  try {
    composite->refresh(true, false);
  } catch (const HEXAll&) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(2, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                         "@39-441@%s%s", composite->getBxmlFileBaseName(),
                                                         composite->getLoadError()));
  }
}

// A relative entry of the tool's list names a file in the folder the tool ran in.
std::string fromFolder(const std::string& dir, const std::string& entry) {
  const std::string& sep = HUTFile::getDirSeparator();
  return entry.compare(0, sep.size(), sep) == 0 ? entry : dir + sep + entry;
}

std::string typeExt(HDDATypes::SFTId id) {
  const HDDASrcFileType* type = HDDATypeMgr::getGlobal()->getSFTForId(id);
  return type ? type->getDefaultTypeExt() : std::string();
}

// The model's bytes, to tell whether the DSP tool changed it while it was open:
// its time stamp cannot tell, since the .bxml is rewritten in the same second
// when the tool's IP cores are taken in. Only a file is read (a pipe at the
// model's name would otherwise hold the job).
std::string modelContent(const std::string& path) {
  std::string text;
  std::string why;
  return !path.empty() && HUTFileUtils::readRegularFile(path, text, why) ? text : std::string();
}

// Replaces the target as a whole, so that a failed copy never leaves half a file.
// Both copies land in the source's folder: a link at the target's name is
// replaced, never written through. False with `why` in words.
bool copyFile(const std::string& from, const std::string& to, std::string& why,
              HUTAtomicFile::Mode mode = HUTAtomicFile::Mode::ReplaceEntry) {
  std::string text;
  if (!HUTFileUtils::readRegularFile(from, text, why)) {
    why = "'" + from + "' cannot be read: " + why;
    return false;
  }
  return HUTAtomicFile::writeFile(to, text, why, mode);
}

std::string compExtension() { return HDDACompositeFileXMLParser::getCompExtension(); }

// Each DSP source needs a folder of its own: emptying a folder for a new source,
// resetting or generating one removes in its folder what the tool made there, and
// a source inside another's folder (or holding it) would lose files to the other.
void refuseNestedFolder(const HDSDspWorkingFolder& folder) {
  const HDDASrcDB* db = HDDASrcDB::getCurrent();
  if (!db || !db->getFileMgr()) return;
  for (const auto& set : db->getFileMgr()->getFileSets()) {
    for (const auto& f : set->getSrcFiles()) {
      if (!f->getSrcFileType() || f->getSrcFileType()->getId() != HDDATypes::SFT_DSP) continue;
      std::string parent;
      HUTFile(f->getPath()).getParent(parent);
      std::string other;
      try {
        other = HDSDspWorkingFolder(parent, db->getProjectDir()).path();
      } catch (const HEXAll&) {
        // A source in a folder the job refuses (the project's own, say) is never emptied, reset or generated.
        continue;
      }
      if (other == folder.path()) continue;
      if (HUTFileUtils::isInsideFolder(other, folder.path()) || HUTFileUtils::isInsideFolder(folder.path(), other)) {
        throw HEXAll(ComMsgMgrInstance::createInstance::eval(2, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                             "@39-403@%s%s", folder.path(), f->getPath()));
      }
    }
  }
}

// What a create or import makes in its working folder, taken back unless the job
// succeeds: the folder is left as the job found it once the earlier source of that
// name was emptied out of it (what was there then stays), and the folders the job
// made go again. Then the same job can simply be run again: the folder of an
// earlier source gets a fresh composite file back, without which a folder that
// holds anything else would no longer be taken for that source's folder. Made
// after the folder was emptied and before anything is made in it. (The simulation
// list is the last step and joins "sim_1" only once everything else succeeded.)
class CreationUndo {
public:
  CreationUndo(const HDSDspWorkingFolder& folder, std::string name, bool sourceFolder)
      : folder_(folder), name_(std::move(name)), sourceFolder_(sourceFolder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder_.path(), ec), end; !ec && it != end; it.increment(ec)) {
      before_.insert(it->path().filename().string());
    }
    // The folder and those of its parents that do not exist yet, deepest first.
    for (std::filesystem::path p(folder_.path()); !HUTFileUtils::entryExists(p.string()) && p != p.parent_path();
         p = p.parent_path()) {
      made_.push_back(p.string());
    }
  }
  ~CreationUndo() {
    if (kept_) return;
    try {
      undo_();
    } catch (...) {
      // Taking back is best effort: the job's own failure is what the caller reports.
    }
  }
  CreationUndo(const CreationUndo&) = delete;
  CreationUndo& operator=(const CreationUndo&) = delete;

  void keep() { kept_ = true; }

private:
  void undo_() {
    std::vector<std::string> left;
    std::error_code ec;
    std::vector<std::string> made;
    for (std::filesystem::directory_iterator it(folder_.path(), ec), end; !ec && it != end; it.increment(ec)) {
      if (before_.count(it->path().filename().string()) == 0) made.push_back(it->path().string());
    }
    for (const std::string& path : made) {
      if (folder_.remove(path, true) != HDSDspWorkingFolder::Outcome::Gone) left.push_back(path);
    }
    // Only empty folders go here, and only those the job made itself.
    for (const std::string& dir : made_) {
      if (HUTFileUtils::entryExists(dir) && ::rmdir(dir.c_str()) != 0) {
        left.push_back(dir);
        break;
      }
    }
    if (sourceFolder_) {
      try {
        HDSDspUtils::createBxmlFileTemplate(folder_, name_, "");
      } catch (const HEXAll& e) {
        if (e.getMessage()) ComMsgMgr::sendMessage(*e.getMessage());
        left.push_back(folder_.file(name_ + "." + compExtension()) + " (not written again)");
      }
    }
    if (left.empty()) {
      ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_INFO, "@39-404@%s%s", name_,
                               folder_.path());
      return;
    }
    std::string list;
    for (const std::string& path : left) list += (list.empty() ? "" : ", ") + HXMLText::shown(path);
    ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_WARNING, "@39-406@%s%s", name_, list);
  }

  const HDSDspWorkingFolder& folder_;
  std::string name_;
  std::set<std::string> before_;
  std::vector<std::string> made_;
  bool sourceFolder_;
  bool kept_ = false;
};

void send(int line, unsigned severity, const char* id, const std::string& a, const std::string& b) {
  ComMsgMgr::sendMsg::eval(2, __FILE__, line, kCategory, severity, id, a, b);
}

}  // namespace

HDSDspMgr HDSDspMgr::s_DSPMgr;

HDSDspMgr::~HDSDspMgr() = default;

void HDSDspMgr::addSimSetFiles(HDSDspCompositeFile* composite, HDGUIStatus& /*status*/) {
  if (!composite) return;
  const HDDASrcFile* src = composite->getParentSrcFile();
  const HADAFileSet* ownSet = src ? src->getFileSet() : nullptr;
  HADAFileMgr* mgr = ownSet ? ownSet->getFileMgr() : nullptr;
  if (!mgr) return;

  const SourceInfo info = infoOf(composite);
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string list = info.dir + sep + "brindle" + sep + HSTStringUtils::to_lower(info.name) + ".simset";
  HSTVector<std::string> files;
  std::string text;
  try {
    // Only a regular file of the source's folder is read: a pipe of that name would
    // hold the reading for ever, and a link out would bring another list in. Such a
    // list was refused, and said so, before the run's results were taken in; here it
    // leaves the set as it is.
    if (HDSDspUtils::checkWorkingFolder(composite, info.dir).readToolFile(list, text)) {
      HDSDspUtils::splitTrimmedLines(text, files);
    }
  } catch (const HEXAll&) {
    return;
  }
  // The tool runs in the source's folder, so that is where its relative names start.
  for (std::string& f : files) f = fromFolder(info.dir, f);

  HADAFileSet* simSet = mgr->getFileSet(kSimSet);
  if (!simSet) simSet = mgr->createFileSet(kSimSet, kSimSetType, true);
  if (!simSet) return;
  // The set holds exactly the current list of the source: what an earlier
  // generation added and the list no longer names goes, never a user's own file.
  simSet->setFilesAddedBy(src->getPath(), files);
}

void HDSDspMgr::updateBehSimPrjFile(HDSDspCompositeFile* composite, std::ofstream& out) {
  if (!composite) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                          "@39-68@"));
  }
  HDDASrcFilter filter;
  filter.setExamineCompositeSrcs(true);
  filter.setUsedInSimulationFilter(true, false);
  filter.setExcludeDisabled(true);
  HSTVector<std::string> lines;
  {
    const std::unique_ptr<HDDASrcFileIter> it(composite->createSrcFileIter(&filter, false));
    while (it->isValid()) {
      const HDDASrcFile* f = it->next();
      const HDDASrcFileType* type = f ? f->getSrcFileType() : nullptr;
      if (!type || !HDDASimPrjLine::hasLine(type->getId())) continue;
      lines.push_back(HDDASimPrjLine::lineFor(type->getId(), f->getLibrary(true), f->getPath()));
    }
  }
  for (const std::string& line : lines) out << line << std::flush;
}

std::string HDSDspMgr::hdlName_(HDSDspCompositeFile* composite, const std::string& defaultTop,
                                const std::string& dir, const char* vhdlSuffix, const char* verilogSuffix) const {
  std::string top = composite ? composite->getCompositeFileTopName() : std::string();
  if (top.empty()) top = defaultTop;
  const bool vhdl = !composite || composite->isVHDLPAProjectTopLang();
  const std::string& sep = HUTFile::getDirSeparator();
  return dir + sep + "brindle" + sep + top + (vhdl ? vhdlSuffix : verilogSuffix);
}

std::string HDSDspMgr::getTopHdlSrcName(HDSDspCompositeFile* composite, std::string defaultTop, std::string dir) {
  return hdlName_(composite, defaultTop, dir, "_stub.vhd", "_stub.v");
}

std::string HDSDspMgr::getInstantiationTemplateName(HDSDspCompositeFile* composite, std::string defaultTop,
                                                    std::string dir) {
  return hdlName_(composite, defaultTop, dir, ".vho", ".veo");
}

void HDSDspMgr::copyUcfConstrsForTopToNcf(HDSDspCompositeFile* composite) {
  // Without a source every path would start at the file-system root.
  if (!composite) return;
  const SourceInfo info = infoOf(composite);
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string sourceName = info.name + "." + typeExt(HDDATypes::SFT_USER_CONSTRAINTS);
  const std::string source = info.dir + sep + "data" + sep + sourceName;
  const std::string targetDir = info.dir + sep + "implementation";
  const std::string target = targetDir + sep + info.name + "." + typeExt(HDDATypes::SFT_NETLIST_CONSTRAINTS);

  long sourceTime = 0;
  if (!HUTFile(source).exists() || !HUTFile(source).getLastMod(sourceTime)) return;
  if (!HUTFile(targetDir).isDir()) return;
  // An implementation folder that is a link out of the source's folder gets no copy.
  const bool inside = HUTFileUtils::isInsideFolder(info.dir, target);
  if (HUTFile(target).exists()) {
    long targetTime = 0;
    // A target whose age cannot be told is not replaced: it may be the newer one.
    if (!HUTFile(target).getLastMod(targetTime)) return;
    if (static_cast<long long>(sourceTime) <= static_cast<long long>(targetTime)) return;
    std::string why;
    if (inside && copyFile(source, target, why)) {
      send(__LINE__, ComMsgMgr::MSG_INFO, "@39-49@%s%s", target, sourceName);
    } else {
      send(__LINE__, ComMsgMgr::MSG_WARNING, "@39-42@%s%s", target, source);
    }
    return;
  }
  std::string why;
  if (inside && copyFile(source, target, why) && HUTFile(target).exists()) {
    send(__LINE__, ComMsgMgr::MSG_INFO, "@39-29@%s%s", sourceName, target);
  } else {
    send(__LINE__, ComMsgMgr::MSG_WARNING, "@39-38@%s%s", source, target);
  }
}

bool HDSDspMgr::createMdlFile(const std::string& name, const std::string& dir, const std::string& language,
                              const HDARPart* part, std::string& modelPath, HDGUIStatus& status,
                              std::string importModel) {
  modelPath.clear();
  if (name.empty()) throw HEXAll(plainError(__LINE__, "No name specified for the creation of the MDL project.\n"));
  HDSDspWorkingFolder::checkSourceName(name);
  refuseExistingModel(dir, name);
  // Everything that can refuse the job does so before the folder is emptied.
  const HDSDspWorkingFolder folder(dir, projectDirOf(nullptr));
  refuseExistingModel(folder.path(), name);
  refuseNestedFolder(folder);
  if (!importModel.empty()) {
    if (!HUTFile(importModel).exists()) {
      throw HEXAll(plainError(__LINE__, "can not find mdl file: " + importModel + "\n"));
    }
    refuseModelInside(folder, importModel);
  }
  HDSDspUtils::checkBrindleLauncher();

  const HDDAJob job(nullptr, projectOf(nullptr));
  status.setText("Creating working directory for the DSP source '" + name + "'...");
  const bool sourceFolder = HUTFileUtils::entryExists(folder.file(name + "." + compExtension()));
  HDSDspUtils::cleanDir(folder, name);
  CreationUndo undo(folder, name, sourceFolder);
  // The folder the tool runs in and every later step uses: a back slash in the
  // name as given is a separator there too.
  HDSDspUtils::createDir(folder.path());
  status.setText("Creating project for the DSP source...");
  std::string out;
  if (!HDSDspUtils::crBrindleScript_NewProject(name, dir, language, part, "ovem", out, status, importModel)) {
    return false;
  }

  // The tool names the list after the source in lower case; the name as given is looked for first.
  const std::string list = HDSDspUtils::findSimSetFile(folder, name);
  HSTVector<std::string> entries;
  if (!list.empty()) HDSDspUtils::readTrimmedLines(list, entries);
  for (std::string& entry : entries) entry = fromFolder(folder.path(), entry);
  undo.keep();
  modelPath = out;
  addCreatedSimFiles(projectOf(nullptr), out, entries);
  return true;
}

void HDSDspMgr::addCreatedSimFiles(HDDASrcDB* project, const std::string& model,
                                   const HSTVector<std::string>& entries) {
  HADAFileMgr* mgr = project ? project->getFileMgr() : nullptr;
  if (!mgr || entries.empty()) return;
  HADAFileSet* simSet = mgr->getFileSet(kSimSet);
  if (!simSet) simSet = mgr->createFileSet(kSimSet, kSimSetType, true);
  if (!simSet) return;
  // Marked as the new source's, under the path its model will have in the project, so that
  // its next generation, a reset or its removal takes them out again; a file already in the
  // set (the user's, or another source's) stays as it is.
  std::string source;
  HUTFile(model).getFullPath(source);
  simSet->setFilesAddedBy(source, entries);
}

void HDSDspMgr::importDSPSource(HDSDspCompositeFile* composite, std::string& name, std::string& dir,
                                std::string& modelFile, HDGUIStatus& status) {
  info(__LINE__, "@39-61@%s", modelFile);
  if (!HUTFile(modelFile).exists()) throw HEXAll(plainError(__LINE__, "can not find mdl file: " + modelFile + "\n"));
  info(__LINE__, "@39-63@%s", dir);
  info(__LINE__, "@39-62@%s", name);
  HDSDspWorkingFolder::checkSourceName(name);
  refuseExistingModel(dir, name);
  const HDSDspWorkingFolder folder(dir, projectDirOf(composite));
  refuseExistingModel(folder.path(), name);
  refuseNestedFolder(folder);
  refuseModelInside(folder, modelFile);
  HDSDspUtils::checkBrindleLauncher();

  const HDDAJob job(composite, projectOf(composite));
  status.setText("Creating working directory for the DSP source '" + dir + "'...");
  const bool sourceFolder = HUTFileUtils::entryExists(folder.file(name + "." + compExtension()));
  HDSDspUtils::cleanDir(folder, name);
  CreationUndo undo(folder, name, sourceFolder);
  HDSDspUtils::createDir(folder.path());
  std::string ext;
  HUTFile(modelFile).getExt(ext);
  const std::string dest = folder.file(name + "." + ext);
  info(__LINE__, "@39-59@%s", dest);
  // Only onto a free name: anything there, a link too, could be written through.
  std::string why;
  if (!copyFile(modelFile, dest, why, HUTAtomicFile::Mode::CreateOnly)) {
    throw HEXAll(plainError(__LINE__, "can not create mdl file: " + dest + ": " + why + "\n"));
  }
  info(__LINE__, "@39-60@%s", name);
  HDSDspUtils::createBrindleSubModuleTcl(name, folder.path());
  // A stop by the user ends the import quietly, and takes back what it made.
  if (edit_(composite, name, folder.path(), status, "@39-83@")) undo.keep();
}

void HDSDspMgr::openDSPSource(HDSDspCompositeFile* composite, std::string& name, std::string& dir,
                              HDGUIStatus& status) {
  refuseRunning(composite);
  const HDDAJob job(composite, projectOf(composite));
  refuseUnreadable(composite);
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string mdl = dir + sep + name + ".mdl";
  const std::string slx = dir + sep + name + ".slx";
  if (!HUTFile(mdl).exists() && !HUTFile(slx).exists()) throw HEXAll(error(__LINE__, "@39-33@%s", mdl));
  const std::string model = HUTFile(mdl).exists() ? mdl : slx;
  const std::string before = modelContent(model);
  if (!edit_(composite, name, dir, status, "@39-84@")) return;
  complete_(composite, status, false);
  if (composite && modelContent(model) != before) composite->recordModelChange();
}

void HDSDspMgr::launchExternalEditor(HDSDspCompositeFile* composite, HDGUIStatus& status) {
  const SourceInfo info = infoOf(composite);
  refuseRunning(composite);
  const HDDAJob job(composite, projectOf(composite));
  refuseUnreadable(composite);
  const std::string before = modelContent(info.model);
  if (!edit_(composite, info.name, info.dir, status, "@39-84@")) return;
  complete_(composite, status, false);
  if (composite && modelContent(info.model) != before) composite->recordModelChange();
}

bool HDSDspMgr::generateFor(HDSDspCompositeFile* composite, HDDATypes::GenerationTarget /*target*/,
                            HDGUIStatus& status, HSTVector<std::string>* files) {
  const SourceInfo info = infoOf(composite);
  refuseRunning(composite);
  const HDDAJob job(composite, projectOf(composite));
  // A folder the tool may not work in gets no script written into it either.
  HDSDspUtils::checkWorkingFolder(composite, info.dir);
  refuseUnreadable(composite);
  HDSDspUtils::createBrindleSubModuleTcl(info.name, info.dir);
  bool ok = false;
  try {
    ok = HDSDspUtils::generateBrindle(composite, info.name, info.dir, status, files != nullptr);
    if (ok) complete_(composite, status, true);
  } catch (...) {
    abandonGeneration_(composite);
    throw;
  }
  if (!ok) abandonGeneration_(composite);
  return ok;
}

bool HDSDspMgr::generateTestBench(HDSDspCompositeFile* composite, HSTVector<std::string>& files,
                                  HDGUIStatus& status) {
  return generateFor(composite, HDDATypes::GT_ALL, status, &files);
}

void HDSDspMgr::reset(HDSDspCompositeFile* composite, HDDATypes::GenerationTarget target, HDGUIStatus& status) {
  const SourceInfo info = infoOf(composite);
  refuseRunning(composite);
  const HDDAJob job(composite, projectOf(composite));
  if (!HDSDspUtils::cleanUpBrindle(composite, info.name, info.dir, target, status)) {
    throw HEXAll(error(__LINE__, "@39-82@"));
  }
  if (composite) composite->refresh(true, false);
}

bool HDSDspMgr::isBrindleMatlabAvaiable(HDSDspCompositeFile* composite) {
  if (!composite) return false;
  const SourceInfo info = infoOf(composite);
  return HDSDspUtils::isBrindleMatlabAvaiable(info.dir, HDSDspUtils::getBrindlePath());
}

bool HDSDspMgr::createScopedIPs(std::string dir, std::string baseName, HDSDspCompositeFile* composite,
                                HDGUIStatus* status) {
  return HDSDspUtils::createScopedIPs(dir, baseName, composite, status);
}

bool HDSDspMgr::generateTopHdlSrc(HDSDspCompositeFile* composite, const std::string&, const HDARPart*,
                                  std::string& out, HDGUIStatus& status) {
  return generateHdlFile_(composite, out, status, true);
}

bool HDSDspMgr::generateInstantiationTemplate(HDSDspCompositeFile* composite, const std::string&, const HDARPart*,
                                              bool, std::string& out, HDGUIStatus& status) {
  return generateHdlFile_(composite, out, status, false);
}

bool HDSDspMgr::generateHdlFile_(HDSDspCompositeFile* composite, std::string& out, HDGUIStatus& status, bool stub) {
  const auto name = [&] {
    const SourceInfo info = infoOf(composite);
    const std::string top = HSTStringUtils::to_lower(info.name);
    return stub ? getTopHdlSrcName(composite, top, info.dir) : getInstantiationTemplateName(composite, top, info.dir);
  };
  out = name();
  if (HUTFile(out).exists()) return true;
  generateFor(composite, HDDATypes::GT_ALL, status, nullptr);
  out = name();
  return HUTFile(out).exists();
}

bool HDSDspMgr::edit_(HDSDspCompositeFile* composite, const std::string& name, const std::string& dir,
                      HDGUIStatus& status, const char* failedId) {
  if (HDSDspUtils::crBrindleScript_EditDSPSource(composite, name, dir, status)) return true;
  // A stop by the user is no error: the tool said so already.
  if (status.getState() == HDGUIStatus::STATE_USER_INTERRUPTED) return false;
  throw HEXAll(error(__LINE__, failedId));
}

void HDSDspMgr::complete_(HDSDspCompositeFile* composite, HDGUIStatus& status, bool generated) {
  if (composite) {
    composite->refresh(true, false);
    if (generated) composite->recordGeneration();
    composite->generateDspChildCompositeFiles(HSTVector<std::string>{"All"}, status);
  }
  addSimSetFiles(composite, status);
}

void HDSDspMgr::abandonGeneration_(HDSDspCompositeFile* composite) {
  // Called while an error is on its way: what goes wrong here is said, not thrown over it.
  try {
    if (composite) composite->recordFailedGeneration();
    dropGoneSimSetFiles_(composite);
  } catch (const HEXAll& e) {
    if (e.getMessage()) {
      ComMsgMgr::sendMessage(*e.getMessage());
    } else {
      ComMsgMgr::sendMsg::eval(1, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR, "%s", e.getText());
    }
  }
}

// After a failed or stopped run the tool's list is not to be trusted (it may be half
// written, or planted): nothing joins sim_1, and what the source's earlier generations
// added leaves it only where the file is gone.
void HDSDspMgr::dropGoneSimSetFiles_(HDSDspCompositeFile* composite) {
  const HDDASrcFile* src = composite ? composite->getParentSrcFile() : nullptr;
  const HADAFileSet* ownSet = src ? src->getFileSet() : nullptr;
  HADAFileMgr* mgr = ownSet ? ownSet->getFileMgr() : nullptr;
  HADAFileSet* simSet = mgr ? mgr->getFileSet(kSimSet) : nullptr;
  if (!simSet) return;
  HSTVector<std::string> kept;
  for (const auto& f : simSet->getSrcFiles()) {
    if (f->getAddedBy() == src->getPath() && HUTFile(f->getPath()).exists()) kept.push_back(f->getPath());
  }
  simSet->setFilesAddedBy(src->getPath(), kept);
}

void HDSDspMgr::generateCompositeXmlFile(HDSDspCompositeFile* /*composite*/, const std::string& /*path*/) {}
