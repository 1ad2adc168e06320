#include "platform/ut/HUTFileUtils.h"

#include <filesystem>

namespace fs = std::filesystem;

void HUTFileUtils::makeRelativeToPath(const std::string& base, std::string& path) {
  const fs::path target(path);
  if (base.empty() || path.empty() || target.is_relative()) return;
  std::error_code ec;
  const fs::path from = fs::weakly_canonical(fs::path(base), ec);
  if (ec) return;
  const fs::path to = fs::weakly_canonical(target, ec);
  if (ec) return;
  const fs::path rel = to.lexically_relative(from);
  if (!rel.empty()) path = rel.string();
}

namespace {

// The entry a removal of `path` would act on: its folder resolved as the system
// resolves it, its own name kept (a link is the link itself).
bool entryOf(const std::string& path, fs::path& entry) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec);
  if (ec) return false;
  std::string text = p.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  p = fs::path(text);
  const fs::path name = p.filename();
  if (name.empty() || name == "." || name == "..") {
    entry = fs::weakly_canonical(p, ec);
    return !ec;
  }
  const fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
  if (ec) return false;
  entry = parent / name;
  return true;
}

}  // namespace

bool HUTFileUtils::isInsideFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.empty()) return false;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::absolute(fs::path(folder), ec), ec);
  if (ec) return false;
  std::string rootText = root.string();
  while (rootText.size() > 1 && rootText.back() == '/') rootText.pop_back();
  if (rootText.empty() || rootText == "/") return false;
  fs::path entry;
  if (!entryOf(path, entry)) return false;
  const std::string entryText = entry.string();
  return entryText.size() > rootText.size() + 1 && entryText.compare(0, rootText.size(), rootText) == 0 &&
         entryText[rootText.size()] == '/';
}
