#include "platform/ut/HUTFork.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "tests/support/TempDir.h"

namespace {

class ScopedPath {
public:
  explicit ScopedPath(const char* value) {
    if (const char* old = ::getenv("PATH")) old_ = old;
    if (value) {
      ::setenv("PATH", value, 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  ~ScopedPath() {
    if (old_) {
      ::setenv("PATH", old_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

private:
  std::optional<std::string> old_;
};

std::string writeFile(const TempDir& dir, const std::string& name, mode_t mode) {
  const std::string path = dir.write(name, "#!/bin/sh\n");
  ::chmod(path.c_str(), mode);
  return path;
}

TEST(HUTFork, FindsOnlyExecutableRegularFilesOnThePath) {
  TempDir first;
  TempDir second;
  writeFile(first, "plain", 0644);
  writeFile(second, "plain", 0755);  // a later folder still counts
  writeFile(first, "tool", 0755);
  writeFile(first, "sub/inner", 0755);
  ScopedPath path((first.path() + "::" + second.path()).c_str());

  EXPECT_TRUE(HUTFork::isInPath("tool"));
  EXPECT_TRUE(HUTFork::isInPath("plain"));
  EXPECT_FALSE(HUTFork::isInPath("sub"));  // a folder is not a program
  EXPECT_FALSE(HUTFork::isInPath("missing"));
  EXPECT_FALSE(HUTFork::isInPath(""));
}

TEST(HUTFork, ANameWithASlashIsCheckedAsAPath) {
  TempDir dir;
  const std::string exe = writeFile(dir, "tool", 0755);
  const std::string notExe = writeFile(dir, "data", 0644);
  ScopedPath path(dir.path().c_str());

  EXPECT_TRUE(HUTFork::isInPath(exe));
  EXPECT_FALSE(HUTFork::isInPath(notExe));
  EXPECT_FALSE(HUTFork::isInPath(dir.path()));
  // Not searched on the PATH, even though "tool" is there.
  EXPECT_FALSE(HUTFork::isInPath("nowhere/tool"));
}

TEST(HUTFork, UnsetPathFallsBackToTheSystemDefault) {
  ScopedPath path(nullptr);
  EXPECT_TRUE(HUTFork::isInPath("sh"));
  EXPECT_FALSE(HUTFork::isInPath("dspplugin-no-such-program"));
}

}  // namespace
