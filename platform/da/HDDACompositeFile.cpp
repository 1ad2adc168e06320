/*
 * Implements the base composite file: each public operation forwards to a virtual hook, and the
 * default hooks read and write the composite's own XML file beside its source, keep member files
 * and generation targets, and report stored states. A load first empties the composite with
 * resetComposite_, then HDDAUtils::parseCompositeXmlFile fills it through the protected adders,
 * and refresh records in loadError_ why a load failed. Members are owned in files_, with their
 * normalized paths mirrored in paths_ for duplicate checks. A member whose kind has a composite
 * gets its own nested composite, which is loaded at once.
 */
#include "platform/da/HDDACompositeFile.h"

#include <filesystem>

#include "platform/ar/HDARPart.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFileXMLParser.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFilter.h"
#include "platform/da/HDDAUtils.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"

namespace fs = std::filesystem;

namespace {
// Where a kind of composite keeps its own file unless it says otherwise: beside
// its source, with the source's base name.
std::string ownXmlPath(const HDDASrcFile* src) {
  // Empty for a composite without a source path; _refresh_ then loads nothing and
  // _copyToAndUpdate_ returns false.
  if (src == nullptr || src->getPath().empty()) return std::string();
  const HUTFile file(src->getPath());
  std::string dir;
  std::string base;
  file.getParent(dir);
  file.getBaseName(base);
  return dir + HUTFile::getDirSeparator() + base + "." + HDDACompositeFileXMLParser::getCompExtension();
}

// Without a filter every direct member is taken and nested composites are not entered; a filter
// that examines composite sources also walks each member's composite, whose own iterator recurses
// further down.
void collectFiles(const std::vector<std::unique_ptr<HDDASrcFile>>& files, const HDDASrcFilter* filter,
                  std::vector<HDDASrcFile*>& out) {
  for (const auto& f : files) {
    if (filter == nullptr || filter->accepts(*f)) out.push_back(f.get());
    const HDDACompositeFile* child = f->getCompositeFile();
    if (filter != nullptr && filter->examinesCompositeSrcs() && child != nullptr) {
      HDDASrcFileIter* it = child->createSrcFileIter(filter, false);
      while (it->isValid()) out.push_back(it->next());
      // The iterator is owned here and freed once drained.
      delete it;
    }
  }
}
}  // namespace

HDDACompositeFile::HDDACompositeFile(HDDASrcFile* src) : src_(src) {}

HDDACompositeFile::~HDDACompositeFile() = default;

bool HDDACompositeFile::isFullyGenerated() const {
  // A composite with no targets counts as not generated.
  if (targets_.empty()) return false;
  for (const auto& t : targets_) {
    if (t->getState() != HDDATypes::GS_GENERATED) return false;
  }
  return true;
}

void HDDACompositeFile::refresh(bool fireEvent, bool partial) {
  // The hook may be overridden; the error text is recorded around it whichever kind runs.
  try {
    _refresh_(fireEvent, partial);
  } catch (const HEXAll& e) {
    loadError_ = e.getText();
    // Rethrown so the caller decides; the file set's makeFile_ catches it and keeps the entry.
    throw;
  }
  // Reached only on success, so a good refresh clears an earlier error.
  loadError_.clear();
}

bool HDDACompositeFile::copyToAndUpdate(const std::string& destDir, const std::string& fromPrefix,
                                        const std::string& toPrefix) {
  return _copyToAndUpdate_(destDir, fromPrefix, toPrefix);
}

bool HDDACompositeFile::generateFor(const HSTVector<std::string>& targets, HDGUIStatus& status, bool force) {
  return _generateFor_(targets, status, force);
}

void HDDACompositeFile::reset(const HSTVector<std::string>& targets, HDGUIStatus& status) {
  _reset_(targets, status);
}

bool HDDACompositeFile::launchExternalEditor(HDGUIStatus& status) { return _launchExternalEditor_(status); }

HDDATypes::GenerationState HDDACompositeFile::getGeneratedStateFor(const std::string& target, bool storedOnly) {
  // The qualified call skips virtual dispatch and always reads the base's stored state; the plain
  // call lets an overriding kind compute it.
  return storedOnly ? HDDACompositeFile::_getGeneratedStateFor_(target) : _getGeneratedStateFor_(target);
}

void HDDACompositeFile::validate(HDGUIStatus& status, const HDARPart* part) { _validate_(status, part); }

void HDDACompositeFile::setSubDesignPart(const std::string& part) {
  // Copied because the hook takes a modifiable reference.
  std::string value = part;
  _setSubDesignPart_(value);
}

HDDAGenerationTarget* HDDACompositeFile::getGenerationTarget(const std::string& name) {
  // An unknown name maps to GT_UNKNOWN and so yields null.
  return getGenerationTarget(HDDATypes::getGenerationTarget(name));
}

HDDAGenerationTarget* HDDACompositeFile::getGenerationTarget(HDDATypes::GenerationTarget target) {
  if (target == HDDATypes::GT_UNKNOWN) return nullptr;
  for (const auto& t : targets_) {
    if (t->getTarget() == target) return t.get();
  }
  return nullptr;
}

HDDASrcFileIter* HDDACompositeFile::createSrcFileIter(const HDDASrcFilter* filter, bool includeSelf) const {
  std::vector<HDDASrcFile*> out;
  // The composite's own source comes first, when asked for and accepted by the filter.
  if (includeSelf && src_ != nullptr && (filter == nullptr || filter->accepts(*src_))) out.push_back(src_);
  collectFiles(files_, filter, out);
  return new HDDASrcFileIter(std::move(out));
}

std::string HDDACompositeFile::getSubDesignPart() const {
  // The composite's own part wins, then the project's current part; empty when neither exists.
  if (!ownPart_.empty()) return ownPart_;
  const HDDASrcDB* db = getSrcDB_();
  const HDARPart* part = db ? db->getCurrentPart() : nullptr;
  return part ? part->getName() : std::string();
}

void HDDACompositeFile::_refresh_(bool fireEvent, bool /*partial*/) {
  const std::string path = ownXmlPath(src_);
  // Everything, including the top name and part, is cleared before reading, so a missing own file
  // leaves an empty composite and no error.
  resetComposite_(true);
  if (!path.empty() && HUTFile(path).exists()) HDDAUtils::parseCompositeXmlFile(*this, path);
  // Fired even when nothing was read.
  if (fireEvent) fireCompositeChangeEvent_();
}

bool HDDACompositeFile::_copyToAndUpdate_(const std::string& destDir, const std::string& fromPrefix,
                                          const std::string& toPrefix) {
  const std::string path = ownXmlPath(src_);
  if (path.empty() || destDir.empty()) return false;
  // The copy lists its members under the new prefix; this composite keeps its own paths.
  std::vector<std::pair<HDDASrcFile*, std::string>> moved;
  // Member paths are rewritten in place only for the write and restored at the end. Example: with
  // fromPrefix '/a/src' and toPrefix '/b/lib', the member '/a/src/x.v' is written as '/b/lib/x.v'.
  // paths_ is left unchanged.
  if (!fromPrefix.empty()) {
    for (const auto& f : files_) {
      if (f->getPath().compare(0, fromPrefix.size(), fromPrefix) != 0) continue;
      moved.emplace_back(f.get(), f->getPath());
      f->setPath(toPrefix + f->getPath().substr(fromPrefix.size()));
    }
  }
  std::string name;
  // The copy keeps the own file's name, placed inside destDir.
  HUTFile(path).getName(name);
  bool ok = true;
  try {
    HDDAUtils::writeCompositeXmlFile(*this, destDir + HUTFile::getDirSeparator() + name, destDir, false);
  } catch (const HEXAll&) {
    ok = false;
  }
  // Restored whether or not the write succeeded, since a write failure is caught above.
  for (const auto& m : moved) m.first->setPath(m.second);
  return ok;
}

bool HDDACompositeFile::_generateFor_(const HSTVector<std::string>& targets, HDGUIStatus& /*status*/,
                                      bool force) {
  // A plain composite has no generator of its own: it can only report whether
  // what was asked for is already there.
  if (force) return false;
  for (const std::string& name : targets) {
    const HDDAGenerationTarget* t = getGenerationTarget(name);
    if (t == nullptr || t->getState() != HDDATypes::GS_GENERATED) return false;
  }
  return true;
}

void HDDACompositeFile::_reset_(const HSTVector<std::string>& targets, HDGUIStatus& /*status*/) {
  for (const std::string& name : targets) {
    // GT_ALL resets every target, and a name that is unknown or absent changes nothing; each reset
    // also clears the timestamp.
    if (HDDATypes::getGenerationTarget(name) == HDDATypes::GT_ALL) {
      for (const auto& t : targets_) t->setState(HDDATypes::GS_NOT_GENERATED, "");
    } else if (HDDAGenerationTarget* t = getGenerationTarget(name)) {
      t->setState(HDDATypes::GS_NOT_GENERATED, "");
    }
  }
}

bool HDDACompositeFile::_launchExternalEditor_(HDGUIStatus& /*status*/) { return false; }

void HDDACompositeFile::_setSubDesignPart_(std::string& part) { ownPart_ = part; }

HDDATypes::GenerationState HDDACompositeFile::_getGeneratedStateFor_(const std::string& target) {
  if (HDDATypes::getGenerationTarget(target) != HDDATypes::GT_ALL) {
    const HDDAGenerationTarget* t = getGenerationTarget(target);
    return t ? t->getState() : HDDATypes::GS_NOT_GENERATED;
  }
  // The whole composite: not generated while any target is not, stale while any is stale.
  if (targets_.empty()) return HDDATypes::GS_NOT_GENERATED;
  HDDATypes::GenerationState result = HDDATypes::GS_GENERATED;
  for (const auto& t : targets_) {
    if (t->getState() == HDDATypes::GS_NOT_GENERATED) return HDDATypes::GS_NOT_GENERATED;
    if (t->getState() == HDDATypes::GS_STALE) result = HDDATypes::GS_STALE;
  }
  return result;
}

HDDASrcDB* HDDACompositeFile::getSrcDB_() const {
  // Null at any missing link: no source, no set or no manager.
  const HADAFileSet* set = src_ ? src_->getFileSet() : nullptr;
  const HADAFileMgr* mgr = set ? set->getFileMgr() : nullptr;
  return mgr ? mgr->getSrcDB() : nullptr;
}

void HDDACompositeFile::resetComposite_(bool all) {
  targets_.clear();
  files_.clear();
  paths_.clear();
  // A partial reset keeps the metadata; loadError_ and the change count are not touched here in
  // either case.
  if (!all) return;
  topName_.clear();
  description_.clear();
  ownPart_.clear();
  // Back to the default the parser also uses when the attribute is absent.
  canBeSetAsTop_ = true;
}

HDDAGenerationTarget* HDDACompositeFile::addGenerationTarget_(HDDATypes::GenerationTarget target) {
  if (target == HDDATypes::GT_UNKNOWN) return nullptr;
  // A second add of the same target returns the first, so the caller overwrites its state instead
  // of adding a duplicate.
  if (HDDAGenerationTarget* existing = getGenerationTarget(target)) return existing;
  targets_.push_back(std::make_unique<HDDAGenerationTarget>(target));
  return targets_.back().get();
}

HDDASrcFile* HDDACompositeFile::addSrcFile_(const std::string& path, const HDDASrcFileType* type, bool notify) {
  if (type == nullptr || path.empty()) return nullptr;
  fs::path full(path);
  // A relative path is taken against the folder of this composite's source; without a source it
  // stays relative.
  if (full.is_relative() && src_ != nullptr) full = fs::path(src_->getPath()).parent_path() / full;
  // Members are told apart by their path, so each gets its one lexical spelling.
  const std::string memberPath = HUTFileUtils::lexicallyNormal(full.string());
  // Checked after normalizing, so 'dir/a/../b.v' and 'dir/b.v' count as one member.
  if (paths_.count(memberPath) != 0) return nullptr;
  auto file = std::make_unique<HDDASrcFile>(memberPath, type, src_ ? src_->getFileSet() : nullptr, this);
  if (std::unique_ptr<HDDACompositeFile> child = HDDAUtils::createCompositeFile(file.get())) {
    // A composite that lists itself (directly or further up) would load forever.
    if (isInOwnerChain_(memberPath)) {
      throw HEXDataException("The composite file of '" + memberPath + "' includes itself.");
    }
    // The child loads now; a failure propagates and aborts this load, the member is not added, and
    // the file set is not the one catching it here.
    child->refresh(false, false);
    file->setCompositeFile(std::move(child));
  }
  files_.push_back(std::move(file));
  paths_.insert(memberPath);
  // The parser passes false; _refresh_ then fires a single event for the whole load when asked.
  if (notify) fireCompositeChangeEvent_();
  return files_.back().get();
}

bool HDDACompositeFile::delSrcFile_(HDDASrcFile* file) {
  // A linear search by pointer; the path index is updated first because erasing the entry destroys
  // the file.
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (it->get() == file) {
      paths_.erase(file->getPath());
      files_.erase(it);
      return true;
    }
  }
  return false;
}

bool HDDACompositeFile::isInOwnerChain_(const std::string& path) const {
  // Stops at a composite without a source, or at a source whose owner composite is null.
  for (const HDDACompositeFile* c = this; c != nullptr;) {
    const HDDASrcFile* src = c->src_;
    if (src == nullptr) return false;
    if (src->getPath() == path) return true;
    c = src->getOwnerComposite();
  }
  return false;
}
