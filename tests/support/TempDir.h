// A fresh folder under the system's temporary directory, removed with everything in it at the end of a test.
#pragma once

#include <string>

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;
  // Writes `content` to path() + "/" + name (creating folders on the way) and returns the full path.
  std::string write(const std::string& name, const std::string& content) const;

private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFileText(const std::string& path);
