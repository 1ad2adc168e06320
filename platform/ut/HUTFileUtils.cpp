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
