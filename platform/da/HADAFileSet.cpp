#include "platform/da/HADAFileSet.h"

#include <algorithm>
#include <unordered_set>

#include "platform/da/HADAFileMgr.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDDAUtils.h"
#include "platform/ut/HUTFile.h"

namespace {
std::string fullPath(const std::string& path) {
  std::string out;
  HUTFile(path).getFullPath(out);
  return out;
}

const HDDASrcFileType* typeOf(const std::string& path) {
  std::string ext;
  HUTFile(path).getExt(ext);
  return HDDATypeMgr::getGlobal()->getSFTForExt(ext);
}

// The files below `dir`, depth first, in name order.
void listFiles(const std::string& dir, std::vector<std::string>& out) {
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
  if (path.empty()) return nullptr;
  const auto it = byPath_.find(fullPath(path));
  return it == byPath_.end() ? nullptr : it->second;
}

HDDASrcFile* HADAFileSet::addSrcFile(const std::string& path, const HDDASrcFileType* type) {
  if (type == nullptr || path.empty() || getSrcFile(path) != nullptr) return nullptr;
  auto file = std::make_unique<HDDASrcFile>(fullPath(path), type, this, nullptr);
  if (std::unique_ptr<HDDACompositeFile> composite = HDDAUtils::createCompositeFile(file.get())) {
    composite->refresh(false, false);
    file->setCompositeFile(std::move(composite));
  }
  byPath_.emplace(file->getPath(), file.get());
  files_.push_back(std::move(file));
  return files_.back().get();
}

bool HADAFileSet::delSrcFiles(const HSTVector<HDDASrcFile*>& files, bool /*notify*/) {
  // One pass over the set whatever the number of files: a reset takes out
  // every file of a simulation list, which may be very long.
  std::unordered_set<const HDDASrcFile*> doomed;
  bool all = true;
  for (HDDASrcFile* f : files) {
    const auto it = f ? byPath_.find(f->getPath()) : byPath_.end();
    if (it == byPath_.end() || it->second != f) {
      all = false;
    } else {
      doomed.insert(f);
    }
  }
  if (doomed.empty()) return all;
  for (const HDDASrcFile* f : doomed) byPath_.erase(f->getPath());
  files_.erase(std::remove_if(files_.begin(), files_.end(), [&](const auto& p) { return doomed.count(p.get()) != 0; }),
               files_.end());
  return all;
}

void HADAFileSet::searchForSrcFiles(const HSTVector<std::string>& paths, bool recurse,
                                    HSTVector<std::string>& found, HDGUIStatus& /*status*/) const {
  std::unordered_set<std::string> seen(found.begin(), found.end());
  for (const std::string& p : expand(paths, recurse)) {
    if (!HUTFile(p).isFile() || typeOf(p) == nullptr || getSrcFile(p) != nullptr) continue;
    if (seen.insert(p).second) found.push_back(p);
  }
}

bool HADAFileSet::addSrcFilesAndDirs(const HSTVector<std::string>& paths, bool recurse, HDGUIStatus& /*status*/,
                                     bool skipExisting) {
  bool ok = true;
  for (const std::string& p : expand(paths, recurse)) {
    if (getSrcFile(p) != nullptr) {
      ok = ok && skipExisting;
      continue;
    }
    if (!HUTFile(p).isFile() || addSrcFile(p, typeOf(p)) == nullptr) ok = false;
  }
  return ok;
}
