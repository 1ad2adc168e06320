/*
 * Ties a DSP model source to its composite record: a file beside the source whose extension comes
 * from the composite XML parser, holding member files, generation targets and the part generated
 * for. Generation state is the record's target state, overridden to stale when a member composite
 * is not generated or stale, when the model file is newer than the record, or when the project's
 * part differs from the recorded one. The record... methods change target states in memory, then
 * rewrite the record and fire a change event. Most generation and editing work is forwarded to the
 * DSP manager singleton. The kind is registered with the project database by a static initializer
 * when the library loads.
 */
#include "dsp/HDSDspCompositeFile.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <locale>
#include <memory>
#include <optional>
#include <vector>

#include "dsp/HDSDspMgr.h"
#include "dsp/HDSDspUtils.h"
#include "dsp/HDSDspWorkingFolder.h"
#include "platform/acg/HPAParamMgr.h"
#include "platform/ar/HARPartMgr.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFileXMLParser.h"
#include "platform/da/HDDACompositeFileXMLWriter.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDDAUtils.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"

namespace {
using IterPtr = std::unique_ptr<HDDASrcFileIter>;

// Value-returning wrapper over HUTFile::getParent, used wherever a folder is built from a source
// path.
std::string parentOf(const std::string& path) {
  std::string out;
  HUTFile(path).getParent(out);
  return out;
}

std::string baseNameOf(const std::string& path) {
  std::string out;
  HUTFile(path).getBaseName(out);
  return out;
}

// Registers the DSP source kind with the project database when the library is loaded.
bool registerDspCompositeFile() {
  HPAParamMgr::getParamMgr();
  // Each source of kind SFT_DSP gets its composite from this factory, which wraps that source in a
  // new HDSDspCompositeFile.
  HDDAUtils::registerCompositeFileCtor(HDDATypes::SFT_DSP, [](HDDASrcFile* src) -> HDDACompositeFile* {
    return new HDSDspCompositeFile(src);
  });
  return true;
}
}  // namespace

// Programs link the library with this symbol marked as needed (see the dsp
// build file), so the registration survives static linking.
extern "C" const bool HDSDspCompositeFileRegistered = registerDspCompositeFile();

// The top name the base class reports is stored back through the setter; an empty one is left
// unset.
HDSDspCompositeFile::HDSDspCompositeFile(HDDASrcFile* src) : HDDACompositeFile(src), msgHandle_("") {
  const std::string top = getCompositeFileTopName();
  if (!top.empty()) setCompositeFileTopName_(top);
}

HDSDspCompositeFile::~HDSDspCompositeFile() = default;

// Throws HEXAll when there is no parent source or its path is empty. With folder D and base name
// B, the model is D/B.mdl when that exists; otherwise it is D/B.slx, whose existence is not
// checked.
void HDSDspCompositeFile::getCompositeInfo(std::string& name, std::string& dir, std::string& modelPath) const {
  const HDDASrcFile* src = getParentSrcFile();
  if (src == nullptr) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR,
                                                          "@39-47@"));
  }
  if (src->getPath().empty()) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR,
                                                          "@39-37@"));
  }
  const std::string& sep = HUTFile::getDirSeparator();
  name = baseNameOf(src->getPath());
  dir = parentOf(src->getPath());
  const std::string mdl = dir + sep + name + ".mdl";
  modelPath = HUTFile(mdl).exists() ? mdl : dir + sep + name + ".slx";
}

// The record sits beside the source: parent folder, separator, base name, a dot and the composite
// extension.
std::string HDSDspCompositeFile::getBxmlFileFullPath() const {
  const HDDASrcFile* src = getParentSrcFile();
  // An empty path would put the file at the file-system root.
  if (src == nullptr || src->getPath().empty()) return std::string();
  return parentOf(src->getPath()) + HUTFile::getDirSeparator() + baseNameOf(src->getPath()) + "." +
         HDDACompositeFileXMLParser::getCompExtension();
}

// An empty record path stays empty rather than being passed to parentOf.
std::string HDSDspCompositeFile::getBxmlFileDir() const {
  const std::string path = getBxmlFileFullPath();
  return path.empty() ? path : parentOf(path);
}

std::string HDSDspCompositeFile::getBxmlFileBaseName() const {
  const HDDASrcFile* src = getParentSrcFile();
  return src ? baseNameOf(src->getPath()) : std::string();
}

// Stale only when both modification times can be read and the model's is strictly later; a missing
// file or equal times give false. getCompositeInfo may throw first.
bool HDSDspCompositeFile::isMdlFileStaled() const {
  std::string name;
  std::string dir;
  std::string model;
  getCompositeInfo(name, dir, model);
  long modelTime = 0;
  long bxmlTime = 0;
  if (!HUTFile(model).getLastMod(modelTime)) return false;
  if (!HUTFile(getBxmlFileFullPath()).getLastMod(bxmlTime)) return false;
  return static_cast<std::int64_t>(modelTime) > static_cast<std::int64_t>(bxmlTime);
}

// Missing information counts as a change: no database, no current project part, or no part for the
// recorded name all give true.
bool HDSDspCompositeFile::isPartChanged() const {
  const HDDASrcDB* db = getSrcDB_();
  if (db == nullptr) return true;
  const HDARPart* projectPart = db->getCurrentPart();
  if (projectPart == nullptr) return true;
  const HDARPart* ownPart = HARPartMgr::getGlobal()->getPart(getSubDesignPart());
  if (ownPart == nullptr) return true;
  return ownPart->compare(projectPart, false) != 0;
}

// With no database the project is taken to be VHDL.
bool HDSDspCompositeFile::isVHDLPAProjectTopLang() const {
  const HDDASrcDB* db = getSrcDB_();
  return db == nullptr || !db->isTargetLangVerilog();
}

std::string HDSDspCompositeFile::getProjectDir() const {
  const HDDASrcDB* db = getSrcDB_();
  return db ? db->getProjectDir() : std::string();
}

// Without readFile the in-memory target state answers. With it, the record is read from disk and
// the first line that parses as a generation entry for `target` decides, and only the exact state
// text GENERATED gives true.
bool HDSDspCompositeFile::dspBxmlIsGenerated(std::string target, bool readFile) {
  if (!readFile) {
    const HDDAGenerationTarget* t = getGenerationTarget(target);
    return t != nullptr && t->getState() == HDDATypes::GS_GENERATED;
  }
  // Only a regular file is read, and what the name is, is told without blocking: a pipe
  // there would otherwise hold the caller until some program wrote to it.
  const std::string path = getBxmlFileFullPath();
  std::string text;
  std::string why;
  if (!HUTFileUtils::readRegularFile(path, text, why)) {
    // No file is simply not generated; anything else at the name is said.
    if (HUTFileUtils::entryExists(path)) {
      ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-407@%s%s", path, why);
    }
    return false;
  }
  HSTVector<std::string> lines;
  // Splits on '\n': "a\n\nb" gives "a", "", "b", and a final '\n' adds no empty last line. A '\r'
  // left by CRLF endings stays in the line, and matchGenerationLine drops it with the trailing
  // blanks.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }

  std::string name;
  std::string state;
  for (const std::string& line : lines) {
    // Later lines naming the same target are never looked at.
    if (matchGenerationLine(line, name, state) && name == target) return state == "GENERATED";
  }
  return false;
}

// The pattern's prefix up to Name=" can be matched only one way. Of the rest,
// the name group must end at a quote followed by blanks and State=", the state
// group at a quote followed by blanks and Timestamp=" that still leaves the
// final "/>" after it. Which state ends qualify does not depend on the name, so
// the greedy choice is: the state ends at the last qualifying quote, and the
// name at the last qualifying quote whose state part would not be empty. Each
// candidate is checked once, and the blanks after one quote belong to it alone.
bool HDSDspCompositeFile::matchGenerationLine(const std::string& line, std::string& name, std::string& state) {
  // Blanks are whatever the global locale's ctype classes as space, so '\r', tabs and newlines
  // count too.
  const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(std::locale());
  const std::size_t n = line.size();
  const auto blank = [&](std::size_t i) { return ctype.is(std::ctype_base::space, line[i]); };
  const auto skipBlanks = [&](std::size_t i) {
    while (i < n && blank(i)) ++i;
    return i;
  };
  const auto at = [&](std::size_t i, const char* word, std::size_t len) { return line.compare(i, len, word) == 0; };

  // The line must start, after optional blanks, with '<', optional blanks, Generation, at least
  // one blank and Name=".
  std::size_t i = skipBlanks(0);
  if (i >= n || line[i] != '<') return false;
  i = skipBlanks(i + 1);
  if (!at(i, "Generation", 10)) return false;
  std::size_t j = skipBlanks(i + 10);
  if (j == i + 10 || !at(j, "Name=\"", 6)) return false;
  const std::size_t nameBegin = j + 6;

  // Trailing blanks are ignored, and the rest must end in "/>"; close is the index of its '/'.
  std::size_t end = n;
  while (end > nameBegin && blank(end - 1)) --end;
  if (end < nameBegin + 2 || !at(end - 2, "/>", 2)) return false;
  const std::size_t close = end - 2;

  // The end of a group: a quote, at least one blank, then `word`; the position after `word`, or none.
  const auto groupEnd = [&](std::size_t q, const char* word, std::size_t len) -> std::optional<std::size_t> {
    if (line[q] != '"') return std::nullopt;
    const std::size_t w = skipBlanks(q + 1);
    if (w == q + 1 || !at(w, word, len)) return std::nullopt;
    return w + len;
  };
  std::optional<std::size_t> stateEnd;
  // Scans backward from just before close, so the last qualifying quote is found first. For
  // `<Generation Name="Synthesis" State="GENERATED" Timestamp="1"/>` the quote after GENERATED
  // qualifies, since a blank and Timestamp=" follow it. What lies between Timestamp=" and "/>" is
  // not examined.
  for (std::size_t q = close; q-- > nameBegin + 1 && !stateEnd;) {
    const auto after = groupEnd(q, "Timestamp=\"", 11);
    // Requiring the word to end at or before close keeps Timestamp=" from overlapping the final
    // "/>".
    if (after && *after <= close) stateEnd = q;
  }
  if (!stateEnd) return false;
  // Quotes are only tried down to nameBegin + 1, so the name has at least one character. In the
  // example the quote after Synthesis is followed by a blank and State=", giving name Synthesis
  // and state GENERATED.
  for (std::size_t q = *stateEnd; q-- > nameBegin + 1;) {
    const auto stateBegin = groupEnd(q, "State=\"", 7);
    // The strict comparison rejects an empty state.
    if (stateBegin && *stateBegin < *stateEnd) {
      name = line.substr(nameBegin, q - nameBegin);
      state = line.substr(*stateBegin, *stateEnd - *stateBegin);
      return true;
    }
  }
  return false;
}

// Only a GENERATED target turns stale, in memory only; other states and an unknown target are left
// alone.
void HDSDspCompositeFile::setMdlGenerationStaled(const std::string& target) {
  HDDAGenerationTarget* t = getGenerationTarget(target);
  if (t != nullptr && t->getState() == HDDATypes::GS_GENERATED) t->setState(HDDATypes::GS_STALE, "");
}

// Member files without a composite are skipped; one member not generated or stale for `target` is
// enough for true.
bool HDSDspCompositeFile::needGenerateDspChildCompositeFile(const std::string& target) {
  IterPtr it(createSrcFileIter(nullptr, false));
  while (it->isValid()) {
    HDDACompositeFile* child = it->next()->getCompositeFile();
    if (child == nullptr) continue;
    const HDDATypes::GenerationState state = child->getGeneratedStateFor(target, false);
    if (state == HDDATypes::GS_NOT_GENERATED || state == HDDATypes::GS_STALE) return true;
  }
  return false;
}

// Does nothing unless generateScopedIP_ is set, and clears it afterwards, so a repeat call returns
// at once.
void HDSDspCompositeFile::generateDspChildCompositeFiles(const HSTVector<std::string>& targets,
                                                         HDGUIStatus& status) {
  if (!generateScopedIP_) return;
  IterPtr it(createSrcFileIter(nullptr, false));
  while (it->isValid()) {
    if (HDDACompositeFile* child = it->next()->getCompositeFile()) child->generateFor(targets, status, false);
  }
  generateScopedIP_ = false;
}

// The change event is fired before the file is written, and the result is true whatever the writer
// does.
bool HDSDspCompositeFile::writeBxmlFile(bool fireEvent) {
  if (fireEvent) fireCompositeChangeEvent_();
  // The file lies in the source's working folder, where the library owns the name:
  // a link planted there is replaced, never written through.
  HDDACompositeFileXMLWriter::write(*this, getBxmlFileFullPath(), getBxmlFileDir(), false,
                                    HUTAtomicFile::Mode::ReplaceEntry);
  return true;
}

// The new entry's recorded folder is the record's folder. IP entries are made visible, read-only
// and untracked, and are used in synthesis, implementation and simulation. `status` is unused.
bool HDSDspCompositeFile::addSrcFile(const std::string& path, HDDATypes::SFTId type, HDGUIStatus& /*status*/) {
  HDDASrcFile* entry = addSrcFile_(path, HDDATypeMgr::getGlobal()->getSFTForId(type), false);
  if (entry == nullptr) return false;
  entry->setRecordedDir(getBxmlFileDir());
  if (type == HDDATypes::SFT_IP) {
    HDDASrcAttrs* attrs = entry->getAttrs();
    attrs->setIsVisible(true);
    attrs->setIsEditable(false);
    attrs->setTrackFileFlag(false, false);
    attrs->setUsedInSynthesis(true);
    attrs->setUsedInImplementation(true);
    attrs->setUsedInSimulation(true);
  }
  return true;
}

// Members are matched by the name HUTFile gives for their path; the first match is deleted and an
// empty name is refused. The iterator ends in its own block before the member list changes.
bool HDSDspCompositeFile::delSrcFile(std::string fileName) {
  if (fileName.empty()) return false;
  HDDASrcFile* entry = nullptr;
  {
    IterPtr it(createSrcFileIter(nullptr, false));
    while (it->isValid() && entry == nullptr) {
      HDDASrcFile* f = it->next();
      std::string name;
      HUTFile(f->getPath()).getName(name);
      if (name == fileName) entry = f;
    }
  }
  return entry != nullptr && delSrcFile(entry);
}

// Whether the entry is an IP and still on disk is taken before removal, because the folder check
// must happen while the record still lists it. Non-IP or absent entries return true once removed
// from the record. For IPs the outcome decides: Gone gives true, Kept gives false silently, Failed
// gives a warning naming the folder and false.
bool HDSDspCompositeFile::delSrcFile(HDDASrcFile* entry) {
  if (entry == nullptr) return false;
  const std::string path = entry->getPath();
  const bool isIp = entry->getSrcFileType() && entry->getSrcFileType()->getId() == HDDATypes::SFT_IP;
  const bool onDisk = HUTFileUtils::entryExists(path);
  // The member list comes from the .bxml file: the IP's folder goes only from
  // the source's own checked folder, which is checked before anything changes.
  std::optional<HDSDspWorkingFolder> folder;
  if (isIp && onDisk) folder.emplace(getBxmlFileDir(), getProjectDir());
  if (!delSrcFile_(entry)) return false;
  if (!folder) return true;
  const std::string ipFolder = parentOf(path);
  switch (folder->remove(ipFolder, true)) {
    case HDSDspWorkingFolder::Outcome::Gone:
      return true;
    case HDSDspWorkingFolder::Outcome::Kept:
      return false;
    case HDSDspWorkingFolder::Outcome::Failed:
      break;
  }
  ComMsgMgr::sendMsg::eval(1, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_WARNING, "@39-41@%s", ipFolder);
  return false;
}

// The named file set is reached through the associated source's file set and its manager; any
// missing link, or an empty name, does nothing. Paths the set lacks are skipped, and the rest go
// in one delSrcFiles call.
void HDSDspCompositeFile::removeSimsetFiles(std::string fileSetName, HSTVector<std::string>& files) {
  if (fileSetName.empty()) return;
  const HDDASrcFile* src = getAssociatedSrcFile_();
  const HADAFileSet* set = src ? src->getFileSet() : nullptr;
  const HADAFileMgr* mgr = set ? set->getFileMgr() : nullptr;
  HADAFileSet* target = mgr ? mgr->getFileSet(fileSetName) : nullptr;
  if (target == nullptr) return;
  HSTVector<HDDASrcFile*> collected;
  for (const std::string& path : files) {
    if (HDDASrcFile* f = target->getSrcFile(path)) collected.push_back(f);
  }
  target->delSrcFiles(collected, false);
}

// src is non-null here because mgr was reached through it. Every file set forgets which files this
// source's path added.
void HDSDspCompositeFile::removeAddedFiles() {
  const HDDASrcFile* src = getAssociatedSrcFile_();
  const HADAFileSet* set = src ? src->getFileSet() : nullptr;
  const HADAFileMgr* mgr = set ? set->getFileMgr() : nullptr;
  if (mgr == nullptr) return;
  for (const auto& s : mgr->getFileSets()) s->setFilesAddedBy(src->getPath(), {});
}

// Starts from the defaults HDSDspUtils gives for no project, then overrides part details and
// language from the current part. Without a database or part, every default stands. A project not
// on the current synthesis flow gets fixed tool and strategy names.
void HDSDspCompositeFile::getPAProjectSettings(std::string& family, std::string& device, std::string& speed,
                                               std::string& package, std::string& synthTool,
                                               std::string& language, std::string& synthStrategy,
                                               std::string& implStrategy) {
  HDSDspUtils::getPAProjectSettings(nullptr, family, device, speed, package, synthTool, language, synthStrategy,
                                    implStrategy);
  const HDDASrcDB* db = getSrcDB_();
  if (db == nullptr || db->getCurrentPart() == nullptr) return;
  HDSDspUtils::getPartInfo(db->getCurrentPart(), family, device, package, speed);
  if (!db->usesCurrentSynthesisFlow()) {
    synthTool = "ZMR";
    synthStrategy = "ZMR Defaults*";
    implStrategy = "OPH Defaults*";
  }
  language = db->isTargetLangVerilog() ? "VERILOG" : "VHDL";
}

// Works only when `path` is a member of `fileSet` whose composite is a DSP composite; the manager
// gets the path's folder and base name.
bool HDSDspCompositeFile::createScopedIPs(HADAFileSet* fileSet, std::string path, HDGUIStatus& status) {
  if (fileSet == nullptr) return false;
  const HDDASrcFile* src = fileSet->getSrcFile(path);
  auto* composite = src ? dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile()) : nullptr;
  if (composite == nullptr) return false;
  return HDSDspMgr::getDSPMgr()->createScopedIPs(parentOf(path), baseNameOf(path), composite, &status);
}

// The stamp is the current time in whole seconds as decimal text, shared by every target from
// GT_SYNTHESIS through GT_SIMULATION. States and part are set before the single write, so the
// record on disk holds both.
void HDSDspCompositeFile::recordGeneration() {
  const std::string stamp = std::to_string(static_cast<long long>(std::time(nullptr)));
  for (int t = HDDATypes::GT_SYNTHESIS; t <= HDDATypes::GT_SIMULATION; ++t) {
    addGenerationTarget_(t)->setState(HDDATypes::GS_GENERATED, stamp);
  }
  // The part it was generated for, so that a later change of the project's part shows as stale output.
  const HDDASrcDB* db = getSrcDB_();
  const HDARPart* part = db ? db->getCurrentPart() : nullptr;
  setOwnSubDesignPart_(part ? part->getName() : std::string());
  writeBxmlFile(true);
}

// The record is reloaded first; if that load throws HEXAll, nothing is written. Members whose
// files are gone are collected, then deleted after the iterator ends. Every target becomes not
// generated with no stamp before the rewrite.
void HDSDspCompositeFile::recordFailedGeneration() {
  try {
    refresh(true, false);
  } catch (const HEXAll&) {
    // The load error says why; there is no record left to correct.
    return;
  }
  std::vector<HDDASrcFile*> gone;
  {
    IterPtr it(createSrcFileIter(nullptr, false));
    while (it->isValid()) {
      HDDASrcFile* f = it->next();
      if (!HUTFileUtils::entryExists(f->getPath())) gone.push_back(f);
    }
  }
  for (HDDASrcFile* f : gone) delSrcFile_(f);
  for (const auto& t : getGenerationTargets()) t->setState(HDDATypes::GS_NOT_GENERATED, "");
  writeBxmlFile(true);
}

// The record is rewritten only when at least one GENERATED target became stale.
void HDSDspCompositeFile::recordModelChange() {
  bool changed = false;
  for (const auto& t : getGenerationTargets()) {
    if (t->getState() != HDDATypes::GS_GENERATED) continue;
    t->setState(HDDATypes::GS_STALE, "");
    changed = true;
  }
  if (changed) writeBxmlFile(true);
}

// These forward to the DSP manager singleton, passing this composite where the call takes one.
bool HDSDspCompositeFile::generateTopHdlSrc(const std::string& a, const HDARPart* part, std::string& out,
                                            HDGUIStatus& status) {
  return HDSDspMgr::getDSPMgr()->generateTopHdlSrc(this, a, part, out, status);
}

bool HDSDspCompositeFile::generateInstantiationTemplate(const std::string& a, const HDARPart* part, bool b,
                                                        std::string& out, HDGUIStatus& status) {
  return HDSDspMgr::getDSPMgr()->generateInstantiationTemplate(this, a, part, b, out, status);
}

bool HDSDspCompositeFile::generateTestBench(HSTVector<std::string>& files, HDGUIStatus& status) {
  return HDSDspMgr::getDSPMgr()->generateTestBench(this, files, status);
}

void HDSDspCompositeFile::createDSPSource(const std::string& name, const std::string& dir,
                                          const std::string& language, const HDARPart* part,
                                          std::string& modelPath, HDGUIStatus& status, std::string importModel) {
  HDSDspMgr::getDSPMgr()->createMdlFile(name, dir, language, part, modelPath, status, std::move(importModel));
}

void HDSDspCompositeFile::openDSPSource(std::string& name, std::string& dir, HDGUIStatus& status) {
  HDSDspMgr::getDSPMgr()->openDSPSource(nullptr, name, dir, status);
}

void HDSDspCompositeFile::importDSPSource(std::string& name, std::string& dir, std::string& modelFile,
                                          HDGUIStatus& status) {
  HDSDspMgr::getDSPMgr()->importDSPSource(nullptr, name, dir, modelFile, status);
}

// Without a record file the composite still gets targets 0 through 2, each set to state 0 with no
// stamp. The partial flag is ignored.
void HDSDspCompositeFile::_refresh_(bool fireEvent, bool /*partial*/) {
  const std::string path = getBxmlFileFullPath();
  resetComposite_(true);
  if (HUTFile(path).exists()) {
    HDDAUtils::parseCompositeXmlFile(*this, path);
  } else {
    for (int t = 0; t <= 2; ++t) addGenerationTarget_(t)->setState(0, "");
  }
  if (fireEvent) fireCompositeChangeEvent_();
}

bool HDSDspCompositeFile::_copyToAndUpdate_(const std::string& destDir, const std::string& fromPrefix,
                                            const std::string& toPrefix) {
  return HDDACompositeFile::_copyToAndUpdate_(destDir, fromPrefix, toPrefix);
}

// An empty target list succeeds without work. Unless forced, the base class's Synthesis state
// decides, not this class's override, so child, model and part checks are skipped there. Otherwise
// every target is generated, whatever names were asked.
bool HDSDspCompositeFile::_generateFor_(const HSTVector<std::string>& targets, HDGUIStatus& status, bool force) {
  if (targets.empty()) return true;
  if (!force && HDDACompositeFile::_getGeneratedStateFor_("Synthesis") == HDDATypes::GS_GENERATED) return true;
  return HDSDspMgr::getDSPMgr()->generateFor(this, HDDATypes::GT_ALL, status, nullptr);
}

// The cast makes any negative value compare above GT_SIMULATION. The first qualifying name resets
// all targets once and stops.
void HDSDspCompositeFile::_reset_(const HSTVector<std::string>& targets, HDGUIStatus& status) {
  for (const std::string& name : targets) {
    const auto target = static_cast<unsigned>(HDDATypes::getGenerationTarget(name));
    if (target == HDDATypes::GT_ALL || target <= HDDATypes::GT_SIMULATION) {
      HDSDspMgr::getDSPMgr()->reset(this, HDDATypes::GT_ALL, status);
      return;
    }
  }
}

// Any outcome but a user interruption counts as success.
bool HDSDspCompositeFile::_launchExternalEditor_(HDGUIStatus& status) {
  HDSDspMgr::getDSPMgr()->launchExternalEditor(this, status);
  return status.getState() != HDGUIStatus::STATE_USER_INTERRUPTED;
}

// The requested part is ignored; only a warning naming the source kind, or <unknown>, is sent.
void HDSDspCompositeFile::_setSubDesignPart_(std::string& /*part*/) {
  const HDDASrcFile* src = getParentSrcFile();
  const std::string kind =
      src && src->getSrcFileType() ? src->getSrcFileType()->getPrettyName() : std::string("<unknown>");
  ComMsgMgr::sendMsg::eval(1, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_WARNING, "@39-156@%s", kind);
}

// Stale members are checked first and mark nothing. A newer model or a changed part marks `target`
// stale in memory without writing the record. getCompositeInfo may throw through isMdlFileStaled.
HDDATypes::GenerationState HDSDspCompositeFile::_getGeneratedStateFor_(const std::string& target) {
  if (needGenerateDspChildCompositeFile(target)) return HDDATypes::GS_STALE;
  if (isMdlFileStaled() || isPartChanged()) {
    setMdlGenerationStaled(target);
    return HDDATypes::GS_STALE;
  }
  return HDDACompositeFile::_getGeneratedStateFor_(target);
}
