// The suite's child-process helper. It answers whether a program can be started
// by name, the way a shell would find it on the PATH; the process launcher
// itself joins this class when the library first starts an external program.
#pragma once

#include <string>

class HUTFork {
public:
  // True when `name` names an executable regular file: a name holding "/" is
  // taken as a path, any other name is looked up in each PATH folder in order
  // (an empty PATH entry is the current folder; an unset PATH means the
  // system's default search path).
  static bool isInPath(const std::string& name);

private:
  static bool isExecutableFile_(const std::string& path);
  static std::string searchPath_();
};
