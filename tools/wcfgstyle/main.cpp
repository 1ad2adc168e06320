// wcfgstyle: gives the waves of a wave configuration the display conventions
// that the waveform viewer gives live DSP tool waves, from the tool's wave data
// file, and saves the result as a .wcfg.
#include <sys/stat.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/msg/ComMsgMgr.h"
#include "platform/wvd/WVDWaveConfiguration.h"
#include "platform/wvd/WVDWaveConfigurationFile.h"
#include "platform/wvd/WVDWaveDatabase.h"
#include "waveviewer/HDSWaDesignManager.h"
#include "waveviewer/HDSWaPropertyModifier.h"

namespace {

const char* const kUsage =
    "Usage: wcfgstyle DB.wdb PROPERTIES.wfv [IN.wcfg] OUT.wcfg\n"
    "\n"
    "Opens the waveform database DB.wdb with the wave configuration IN.wcfg (without\n"
    "one: a wave for every signal of the database, in declaration order), gives the\n"
    "waves the display conventions that the waveform viewer gives live DSP tool\n"
    "waves, from the signal descriptions in the wave data file PROPERTIES.wfv, and\n"
    "saves the result as OUT.wcfg:\n"
    "\n"
    "  - clocks the wave data file describes and the configuration lacks are added;\n"
    "  - a wave without a row height yet gets the full-path name display, row height\n"
    "    50 and a radix: hex for one bit, real (analog, held) up to 64 bits, binary\n"
    "    (digital) above;\n"
    "  - every wave of two or more bits gets its fixed- or floating-point layout;\n"
    "  - with two or more clocks each wave takes the colour of its clock, with one\n"
    "    clock the clocks are yellow;\n"
    "  - the user unit becomes 2000 ps.\n"
    "\n"
    "Waves the wave data file does not describe, and every other property, stay as\n"
    "they are. OUT.wcfg is replaced only once it is complete, and it must not be one\n"
    "of the inputs (also not through a link).\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 a file could not be read or written, 2 usage error.\n";

struct Options {
  std::string database;
  std::string properties;
  std::string input;  // empty: none
  std::string output;
};

struct UsageError {
  std::string text;
};

// Every option and argument is taken here; `done` is set when the call only asked for help or the version.
Options parseArgs(int argc, char** argv, bool& done) {
  std::vector<std::string> files;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
      files.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;
    } else if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      done = true;
      return {};
    } else if (a == "--version") {
      std::cout << "wcfgstyle " << WCFGSTYLE_VERSION << "\n";
      done = true;
      return {};
    } else {
      throw UsageError{"unknown option '" + a + "'"};
    }
  }
  if (files.size() < 3) throw UsageError{"too few arguments (a database, a wave data file and an output)"};
  if (files.size() > 4) throw UsageError{"too many arguments (at most a database, a wave data file, an input and an output)"};
  for (const std::string& f : files)
    if (f.empty()) throw UsageError{"an empty file name"};
  Options o{files[0], files[1], files.size() == 4 ? files[2] : "", files.back()};
  return o;
}

// Refused before anything is read or written: the output may not be an input,
// whatever name or link reaches it.
void checkOutputIsNoInput(const Options& o) {
  struct stat out;
  if (::stat(o.output.c_str(), &out) != 0) return;
  for (const std::string* input : {&o.database, &o.properties, &o.input}) {
    struct stat in;
    if (input->empty() || ::stat(input->c_str(), &in) != 0) continue;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      throw UsageError{"the output '" + o.output + "' is the input '" + *input + "'"};
    }
  }
}

void fail(const std::string& file, const std::string& text) {
  std::cerr << "wcfgstyle: " << file << ": " << text << std::endl;
}

// The reason the property modifier gave for a failure, from the message it sent.
std::string modifierReason() {
  for (const ComMsgMgrInstance& m : ComMsgMgr::getLog()) {
    if (m.getNumber() == "39-320" && m.getArgs().size() == 2) return m.getArgs()[1];
  }
  return "the display properties could not be set";
}

int style(const Options& o) {
  std::string file = o.database;
  try {
    auto database = WVDAppInterface::WVDWaveDatabase::open(o.database);
    file = o.input.empty() ? o.database : o.input;
    auto config = WVDAppInterface::WVDWaveConfigurationFile::load(std::move(database), o.input);
    // The design manager the viewer uses when it runs for the DSP tool.
    config->setDesignManager(HDSWaDesignManager::getInstance());
    file = o.properties;
    const bool echo = ComMsgMgr::getEcho();
    ComMsgMgr::setEcho(false);
    ComMsgMgr::clearLog();
    const int result = HDSWaPropertyModifier::setProperty(config.get(), o.properties);
    ComMsgMgr::setEcho(echo);
    if (result != 0) {
      fail(o.properties, modifierReason());
      return 1;
    }
    file = o.output;
    WVDAppInterface::WVDWaveConfigurationFile::save(*config, o.output);
  } catch (const std::exception& e) {
    fail(file, e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    bool done = false;
    options = parseArgs(argc, argv, done);
    if (done) return 0;
    checkOutputIsNoInput(options);
  } catch (const UsageError& e) {
    std::cerr << "wcfgstyle: " << e.text << " (see wcfgstyle --help)" << std::endl;
    return 2;
  }
  return style(options);
}
