#include "dsp/HDSDspWorkingFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <boost/algorithm/string/replace.hpp>
#include <filesystem>
#include <vector>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTEnv.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"

namespace {

const char* const kCategory = "dsp";

// Absolute first, so that a relative name is taken from the current folder even
// when nothing of it exists yet; links and ".." are then resolved as the system does.
std::string resolved(const std::string& path) {
  std::string forward = path;
  boost::algorithm::replace_all(forward, "\\", "/");
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(forward), ec);
  if (ec) return std::string();
  std::string out;
  HUTFile(absolute.string()).getCanonicalName(out);
  boost::algorithm::replace_all(out, "\\", "/");
  return out;
}

// The user's home folder as the environment names it and as the password
// database does (they can differ; both are refused).
std::vector<std::string> homeFolders() {
  std::vector<std::string> out;
  if (const char* home = HUTEnv::getEnv("HOME")) {
    if (*home) out.push_back(resolved(home));
  }
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir) {
    out.push_back(resolved(found->pw_dir));
  }
  return out;
}

// `folder` is `other` or holds it.
bool isOrHolds(const std::string& folder, const std::string& other) {
  return !other.empty() && (folder == other || HUTFileUtils::isInsideFolder(folder, other));
}

void warn(const char* id, const std::string& a) {
  ComMsgMgr::sendMsg::eval(1, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_WARNING, id, a);
}

void warn(const char* id, const std::string& a, const std::string& b) {
  ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_WARNING, id, a, b);
}

}  // namespace

HDSDspWorkingFolder::HDSDspWorkingFolder(const std::string& dir, const std::string& projectDir) {
  if (dir.empty() || dir.find('\0') != std::string::npos) refuse_("@39-200@%s", dir);
  path_ = resolved(dir);
  if (path_.empty() || path_[0] != '/') refuse_("@39-200@%s", dir);
  if (path_ == "/") refuse_("@39-201@%s", dir);
  for (const std::string& home : homeFolders()) {
    if (isOrHolds(path_, home)) refuse_("@39-202@%s", dir);
  }
  if (!projectDir.empty() && isOrHolds(path_, resolved(projectDir))) refuse_("@39-203@%s", dir);
}

std::string HDSDspWorkingFolder::file(const std::string& relative) const { return path_ + "/" + relative; }

HDSDspWorkingFolder::Outcome HDSDspWorkingFolder::remove(const std::string& path, bool recursive) const {
  return outcome_(path, HUTFileUtils::removeInsideFolder(path_, path, recursive));
}

HDSDspWorkingFolder::Outcome HDSDspWorkingFolder::remove(const std::string& path, bool recursive,
                                                         HUTFileUtils::FolderRemoval& step) const {
  return outcome_(path, step.remove(path, recursive));
}

HDSDspWorkingFolder::Outcome HDSDspWorkingFolder::outcome_(const std::string& path,
                                                           const HUTFileUtils::Removal& r) const {
  switch (r.status) {
    case HUTFileUtils::Removal::Removed:
    case HUTFileUtils::Removal::Absent:
      return Outcome::Gone;
    case HUTFileUtils::Removal::Outside:
      if (HUTFileUtils::getEntryPath(path) == path_) {
        warn("@39-212@%s", path);
      } else {
        warn("@39-206@%s%s", path, path_);
      }
      return Outcome::Kept;
    case HUTFileUtils::Removal::OtherFileSystem:
      for (const std::string& kept : r.kept) warn("@39-208@%s", kept);
      return Outcome::Kept;
    case HUTFileUtils::Removal::Failed:
      break;
  }
  return Outcome::Failed;
}

bool HDSDspWorkingFolder::readToolFile(const std::string& path, std::string& text) const {
  text.clear();
  if (!HUTFileUtils::entryExists(path)) return false;
  // Where the name leads, links and linked folders followed; a link that leads
  // nowhere is left to the read below, which names the reason.
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::canonical(std::filesystem::path(path), ec);
  if (!ec && !HUTFileUtils::isInsideFolder(path_, target.string())) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(2, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                         "@39-401@%s%s", path, path_));
  }
  std::string why;
  unsigned long links = 0;
  if (!HUTFileUtils::readRegularFile(path, text, why, &links)) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(2, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                         "@39-402@%s%s", path, why));
  }
  // A hard link leads inside by its name, wherever its other names are; the tool never
  // makes one, so a file with another name is taken for a link out.
  if (links > 1) {
    text.clear();
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(2, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                         "@39-401@%s%s", path, path_));
  }
  return true;
}

bool HDSDspWorkingFolder::isSingleName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

void HDSDspWorkingFolder::checkSourceName(const std::string& name) {
  if (isSingleName(name)) return;
  // The name is shown without its NUL bytes, which would cut the message short.
  std::string shown = name;
  boost::algorithm::replace_all(shown, std::string(1, '\0'), "\\0");
  throw HEXAll(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                       "@39-204@%s", shown));
}

void HDSDspWorkingFolder::refuse_(const char* id, const std::string& dir) {
  throw HEXAll(
      ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR, id, dir));
}
