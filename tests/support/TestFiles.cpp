/*
 * Small file helpers over the system calls and the project's data-access types; setMTime reports a
 * failed utime as a non-fatal gtest failure.
 */
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/ut/HUTFile.h"

bool present(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link counts; an empty path is never present.
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::string canonical(const std::string& path) {
  std::string out;
  HUTFile(path).getCanonicalName(out);
  return out;
}

void setMTime(const std::string& path, long seconds) {
  struct utimbuf times {};
  times.actime = seconds;
  times.modtime = seconds;
  EXPECT_EQ(::utime(path.c_str(), &times), 0) << path;
}

const HDDASrcFileType* sft(unsigned id) { return HDDATypeMgr::getGlobal()->getSFTForId(id); }

std::vector<std::string> nulSeparated(const std::string& text) {
  std::vector<std::string> out;
  // Splits at each NUL: "a\0\0b\0" gives {"a", "", "b"}.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::vector<std::string> filesOf(const HADAFileSet* set) {
  std::vector<std::string> out;
  if (set) {
    // The paths come from each source file in getSrcFiles order.
    for (const auto& f : set->getSrcFiles()) out.push_back(f->getPath());
  }
  return out;
}
