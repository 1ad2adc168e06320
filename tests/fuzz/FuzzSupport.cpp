#include "tests/fuzz/FuzzSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>

#include "platform/msg/ComMsgMgr.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

std::string makeScratch() {
  std::string tmpl = (fs::temp_directory_path() / "dspplugin-fuzz-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("fuzz: cannot create a scratch folder");
    std::abort();
  }
  return tmpl;
}

void removeScratch() {
  std::error_code ec;
  fs::remove_all(scratch(), ec);
}

// Swallows what the library writes to std::cerr.
class NullBuffer : public std::streambuf {
protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

const std::string& scratch() {
  // Never destroyed: the exit handler that removes the folder still needs its name.
  static const std::string* const folder = [] {
    auto* made = new std::string(makeScratch());
    std::atexit(removeScratch);
    return made;
  }();
  return *folder;
}

std::string path(const std::string& name) { return scratch() + "/" + name; }

std::string writeInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string full = path(name);
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", full.c_str());
    std::abort();
  }
  return full;
}

std::string emptyFolder(const std::string& name) {
  const std::string full = path(name);
  std::error_code ec;
  fs::remove_all(full, ec);
  fs::create_directories(full);
  return full;
}

void beginInput() {
  static const bool once = [] {
    ComMsgMgr::setEcho(false);
    // Never destroyed: std::cerr is flushed after every static of ours is gone.
    std::cerr.rdbuf(new NullBuffer);
    // Reading depends on this variable; an input means the same thing in every run.
    ::unsetenv("DSPPLUGIN_WFV_CLOCK_SAMPLES");
    return true;
  }();
  (void)once;
  ComMsgMgr::clearLog();
  std::cerr.clear();
}

void finding(const std::string& what) {
  std::fprintf(stderr, "\n==fuzz finding== %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
