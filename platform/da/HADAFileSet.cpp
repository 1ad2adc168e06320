/*
 * Keeps one file set's source files as an ordered list of owned entries plus an index by absolute
 * path, and every add or remove updates both. Files come in one at a time through addSrcFile, in
 * bulk from paths and folders through addSrcFilesAndDirs, or as one source's managed block through
 * setFilesAddedBy. Each new entry is built by makeFile_, which also builds and loads a composite
 * file when the file's kind has one. Paths are turned into full paths by fullPath before they are
 * stored or looked up, so keys and lookups use the same form.
 */
#include "platform/da/HADAFileSet.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/da/HADAFileMgr.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDDAUtils.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"

namespace {
std::string fullPath(const std::string& path) {
  std::string out;
  HUTFile(path).getFullPath(out);
  return out;
}

// Null when the extension maps to no registered kind; callers use that to pass over files they
// cannot add.
const HDDASrcFileType* typeOf(const std::string& path) {
  std::string ext;
  HUTFile(path).getExt(ext);
  return HDDATypeMgr::getGlobal()->getSFTForExt(ext);
}

// The files below `dir`, depth first, in name order.
void listFiles(const std::string& dir, std::vector<std::string>& out) {
  // A null iterator is treated as an empty folder.
  std::unique_ptr<HUTFileIter> it = HUTFile(dir).createFileIter();
  for (; it && it->isValid(); it->next()) {
    const HUTFile entry(it->getPath());
    if (entry.isDir()) {
      listFiles(it->getPath(), out);
    } else {
      out.push_back(it->getPath());
    }
  }
}

// The files named by `paths`, with the files inside listed folders when `recurse`.
std::vector<std::string> expand(const HSTVector<std::string>& paths, bool recurse) {
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    const HUTFile file(p);
    // Without recurse a folder yields nothing, so it neither adds files nor counts as a failure
    // further on.
    if (file.isDir()) {
      if (recurse) listFiles(fullPath(p), out);
    } else {
      out.push_back(fullPath(p));
    }
  }
  return out;
}
}  // namespace

HADAFileSet::HADAFileSet(std::string name, int type, HADAFileMgr* mgr)
    : name_(std::move(name)), type_(type), mgr_(mgr) {}

HADAFileSet::~HADAFileSet() = default;

HDDASrcDB* HADAFileSet::getSrcDB() const { return mgr_ ? mgr_->getSrcDB() : nullptr; }

HDDASrcFile* HADAFileSet::getSrcFile(const std::string& path) const {
  // An empty path is refused before fullPath and never matches.
  if (path.empty()) return nullptr;
  const auto it = byPath_.find(fullPath(path));
  return it == byPath_.end() ? nullptr : it->second;
}

std::unique_ptr<HDDASrcFile> HADAFileSet::makeFile_(const std::string& fullPath, const HDDASrcFileType* type) {
  auto file = std::make_unique<HDDASrcFile>(fullPath, type, this, nullptr);
  // Only kinds with a composite factory get a composite, and it is loaded before the entry joins
  // the set, so a failure here can only warn.
  if (std::unique_ptr<HDDACompositeFile> composite = HDDAUtils::createCompositeFile(file.get())) {
    try {
      composite->refresh(false, false);
    } catch (const HEXAll& e) {
      // One source whose own file is broken must not keep the project, or its
      // other sources, from loading: it stays, empty, and says why.
      ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_WARNING, "@39-440@%s%s", fullPath,
                               e.getText());
    }
    // Attached even when loading threw, so the entry keeps the empty composite and its
    // getLoadError text.
    file->setCompositeFile(std::move(composite));
  }
  return file;
}

HDDASrcFile* HADAFileSet::addSrcFile(const std::string& path, const HDDASrcFileType* type) {
  // A null type or an empty path is refused before the lookup, and a path already indexed
  // (compared as full paths) is refused too.
  if (type == nullptr || path.empty() || getSrcFile(path) != nullptr) return nullptr;
  std::unique_ptr<HDDASrcFile> file = makeFile_(fullPath(path), type);
  // Indexed under the entry's own path, which makeFile_ set to the full path, so getSrcFile finds
  // it.
  byPath_.emplace(file->getPath(), file.get());
  files_.push_back(std::move(file));
  return files_.back().get();
}

std::vector<HDDASrcFile*> HADAFileSet::setFilesAddedBy(const std::string& source,
                                                       const HSTVector<std::string>& paths) {
  // The source's files are taken out of the list (kept aside by path), then put
  // back as one block in the new order, so the whole change is one pass.
  std::unordered_map<std::string, std::unique_ptr<HDDASrcFile>> own;
  // files_.size() means no own file seen yet; the first own file sets it to its position among the
  // files that stay. Example: [A user, B src, C user, D src] gives others [A, C] and at 1, so the
  // block goes between A and C.
  std::size_t at = files_.size();
  std::vector<std::unique_ptr<HDDASrcFile>> others;
  others.reserve(files_.size());
  for (auto& f : files_) {
    // An empty source claims no file, so every file stays where it is and the block goes at the
    // end.
    if (!source.empty() && f->getAddedBy() == source) {
      if (at == files_.size()) at = others.size();
      // Removed from the index so that only others' paths block a path in the loop below.
      byPath_.erase(f->getPath());
      own.emplace(f->getPath(), std::move(f));
    } else {
      others.push_back(std::move(f));
    }
  }
  // With no own file, the marker is clamped to the end.
  if (at > others.size()) at = others.size();
  std::vector<std::unique_ptr<HDDASrcFile>> block;
  std::vector<HDDASrcFile*> added;
  for (const std::string& p : paths) {
    const std::string full = fullPath(p);
    // Skips paths held by others and paths repeated in `paths`, since each placed file is indexed
    // at once.
    if (full.empty() || byPath_.count(full) != 0) continue;
    std::unique_ptr<HDDASrcFile> file;
    const auto kept = own.find(full);
    // A kept entry is reused only while it still exists as a file; entries left in `own` are
    // destroyed when the map goes out of scope, which is how dropped files leave the set.
    if (kept != own.end() && HUTFile(full).isFile()) {
      file = std::move(kept->second);
      own.erase(kept);
    } else if (HUTFile(full).isFile() && typeOf(full) != nullptr) {
      file = makeFile_(full, typeOf(full));
      file->setAddedBy(source);
      added.push_back(file.get());
    } else {
      continue;
    }
    byPath_.emplace(full, file.get());
    block.push_back(std::move(file));
  }
  files_.clear();
  files_.reserve(others.size() + block.size());
  // Rebuilds the list from the others in their old order, with the block spliced in before index
  // at.
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (i == at) {
      for (auto& b : block) files_.push_back(std::move(b));
    }
    files_.push_back(std::move(others[i]));
  }
  // at equal to others.size() (no own file, or own files only after all others) puts the block
  // last, which also covers an empty others list.
  if (at == others.size()) {
    for (auto& b : block) files_.push_back(std::move(b));
  }
  return added;
}

bool HADAFileSet::delSrcFiles(const HSTVector<HDDASrcFile*>& files, bool /*notify*/) {
  // One pass over the set whatever the number of files: a reset takes out
  // every file of a simulation list, which may be very long.
  std::unordered_set<const HDDASrcFile*> doomed;
  bool all = true;
  for (HDDASrcFile* f : files) {
    // A file is removed only when the index maps its path to that very pointer; a null, a file of
    // another set or an unknown pointer makes the result false and is left alone, and repeats
    // collapse in the set.
    const auto it = f ? byPath_.find(f->getPath()) : byPath_.end();
    if (it == byPath_.end() || it->second != f) {
      all = false;
    } else {
      doomed.insert(f);
    }
  }
  // An empty input returns true; an input holding no file of this set returns false.
  if (doomed.empty()) return all;
  // The index goes first because the erase below destroys the entries whose paths it reads.
  for (const HDDASrcFile* f : doomed) byPath_.erase(f->getPath());
  files_.erase(std::remove_if(files_.begin(), files_.end(), [&](const auto& p) { return doomed.count(p.get()) != 0; }),
               files_.end());
  return all;
}

void HADAFileSet::searchForSrcFiles(const HSTVector<std::string>& paths, bool recurse,
                                    HSTVector<std::string>& found, HDGUIStatus& /*status*/) const {
  // Seeded with what `found` already holds, so repeated calls append without duplicates.
  std::unordered_set<std::string> seen(found.begin(), found.end());
  for (const std::string& p : expand(paths, recurse)) {
    // Only existing files of a known kind that are not in the set yet qualify.
    if (!HUTFile(p).isFile() || typeOf(p) == nullptr || getSrcFile(p) != nullptr) continue;
    if (seen.insert(p).second) found.push_back(p);
  }
}

bool HADAFileSet::addSrcFilesAndDirs(const HSTVector<std::string>& paths, bool recurse, HDGUIStatus& /*status*/,
                                     bool skipExisting) {
  bool ok = true;
  for (const std::string& p : expand(paths, recurse)) {
    // Under skipExisting a file already in the set passes; otherwise it makes the result false,
    // but the loop goes on with the rest.
    if (getSrcFile(p) != nullptr) {
      ok = ok && skipExisting;
      continue;
    }
    // One failed path still lets the later ones be added.
    if (!HUTFile(p).isFile() || addSrcFile(p, typeOf(p)) == nullptr) ok = false;
  }
  return ok;
}
