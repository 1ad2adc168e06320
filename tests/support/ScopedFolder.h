// Keeps the process's current folder for the length of a test and goes back to
// it at the end: a script or a tool run may change into a folder that is about
// to be removed. Given a folder, it changes into it first.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

class ScopedFolder {
public:
  ScopedFolder() {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) previous_ = buf;
  }
  explicit ScopedFolder(const std::string& dir) : ScopedFolder() { EXPECT_EQ(::chdir(dir.c_str()), 0) << dir; }
  ~ScopedFolder() {
    if (!previous_.empty()) {
      EXPECT_EQ(::chdir(previous_.c_str()), 0) << previous_;
    }
  }
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;

  // The folder that was current when the scope began.
  const std::string& previous() const { return previous_; }

private:
  std::string previous_;
};
