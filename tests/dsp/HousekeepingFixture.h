// Throw-away folder trees for the housekeeping tests: a user's folder holding
// things that are not the DSP tool's, and a way to take a whole tree's state
// (every file's bytes, every link's target) so that a test can show that a step
// left it exactly as it was.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/MsgLogScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace housekeeping {

namespace fs = std::filesystem;
using ::present;

// What a user keeps in a folder that is not a DSP tool's.
inline const std::vector<std::pair<std::string, std::string>>& userFiles() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"Documents/thesis.tex", "\\documentclass{report} chapter one"},
      {".ssh/id_rsa", "-----BEGIN PRIVATE KEY-----\nsecret\n"},
      {"other_project/top.v", "module top; endmodule\n"},
  };
  return files;
}

inline void writeUserFiles(const TempDir& t, const std::string& under) {
  for (const auto& f : userFiles()) t.write(under + "/" + f.first, f.second);
}

// Every entry below `dir` (links not followed): "F:" and the bytes of a file,
// "D" for a folder, "L:" and the target of a link.
inline std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) return out;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string rel = fs::path(it->path()).lexically_relative(dir).string();
    const fs::file_status st = fs::symlink_status(it->path());
    if (fs::is_symlink(st)) {
      out[rel] = "L:" + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(st)) {
      out[rel] = "D";
    } else {
      out[rel] = "F:" + readFileText(it->path().string());
    }
  }
  return out;
}

// The names below `dir`, relative to it, sorted (links not followed).
inline std::vector<std::string> listTree(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : snapshot(dir)) out.push_back(e.first);
  return out;
}

// The arguments of the messages sent with `id`, in order.
inline std::vector<std::vector<std::string>> argsOf(const MsgLogScope& log, const std::string& id) {
  std::vector<std::vector<std::string>> out;
  for (const auto& m : log.messages()) {
    if (m.getId() == id) out.push_back(m.getArgs());
  }
  return out;
}

}  // namespace housekeeping
