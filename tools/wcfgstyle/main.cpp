// wcfgstyle: gives the waves of a wave configuration the display conventions
// that the waveform viewer gives live DSP tool waves, from the tool's wave data
// file, and saves the result as a .wcfg.
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/msg/ComMsgMgr.h"
#include "platform/ut/HUTFileUtils.h"
#include "platform/ut/HUTSignals.h"
#include "platform/wvd/WVDWaveConfiguration.h"
#include "platform/wvd/WVDWaveConfigurationFile.h"
#include "platform/wvd/WVDWaveDatabase.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ToolFiles.h"
#include "tools/common/WaveInput.h"
#include "waveviewer/HDSWaDesignManager.h"
#include "waveviewer/HDSWaPropertyModifier.h"

namespace {

const char* const kAbout =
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
    "of the inputs (also not through a link).\n";

const char* const kExitStatus = "Exit status: 0 success, 1 a file could not be read or written, 2 usage error.\n";

struct Options {
  std::string database;
  std::string properties;
  std::string input;  // empty: none
  std::string output;
};

// The files of the command line; false when the tool ends at once with `exitStatus`
// (after --help or --version, or a usage error). An output that is one of the inputs,
// whatever name or link reaches it, is refused before anything is read or written.
bool parseArgs(int argc, char** argv, Options& o, int& exitStatus) {
  CommandLine cl("wcfgstyle", "DB.wdb PROPERTIES.wfv [IN.wcfg] OUT.wcfg", kAbout);
  cl.operands(3, 4, "database");
  cl.epilogue(kExitStatus);
  if (!cl.parse(argc, argv)) {
    exitStatus = cl.exitStatus();
    return false;
  }
  const std::vector<std::string>& files = cl.operandList();
  for (const std::string& f : files) {
    if (f.empty()) {
      exitStatus = cl.usageError("an empty file name");
      return false;
    }
  }
  o = Options{files[0], files[1], files.size() == 4 ? files[2] : "", files.back()};
  for (const std::string* input : {&o.database, &o.properties, &o.input}) {
    if (!input->empty() && HUTFileUtils::isSameFile(*input, o.output)) {
      exitStatus = cl.usageError("the output '" + printable(o.output) + "' is the input '" + printable(*input) + "'");
      return false;
    }
  }
  return true;
}

void fail(const std::string& file, const std::string& text) {
  std::cerr << "wcfgstyle: " << printable(file) << ": " << text << std::endl;
}

// The reason the property modifier gave for a failure, from the message it sent.
std::string modifierReason() {
  for (const ComMsgMgrInstance& m : ComMsgMgr::getLog()) {
    if (m.getNumber() == "39-320" && m.getArgs().size() == 2) return m.getArgs()[1];
  }
  return "the display properties could not be set";
}

// A property file that describes none of the waves styles nothing, which is seldom what
// was meant; one that describes some of them leaves the others as they were.
void reportMatches(const Options& o, const HDSWaPropertyModifier::Outcome& m) {
  const std::string props = "'" + printable(o.properties) + "'";
  if (m.waves > 0 && m.described == 0) {
    std::cerr << "wcfgstyle: warning: no wave of the configuration is a signal of " << props << " (0 of " << m.waves
              << " matched), so none was styled; is it the wave data file '" << printable(o.database)
              << "' was converted from?" << std::endl;
  } else if (m.described < m.waves) {
    std::cerr << "wcfgstyle: note: " << m.described << " of " << m.waves << " waves of the configuration are signals of "
              << props << " and were styled; the other " << m.waves - m.described << " were left as they were"
              << std::endl;
  }
}

int style(const Options& o) {
  // The file each step works on, and what it does, for a message that names both.
  std::string file = o.database;
  std::string doing = "reading the waveform database";
  try {
    auto database = WVDAppInterface::WVDWaveDatabase::open(o.database);
    file = o.input.empty() ? o.database : o.input;
    doing = "reading the wave configuration";
    auto config = WVDAppInterface::WVDWaveConfigurationFile::load(std::move(database), o.input);
    // The design manager the viewer uses when it runs for the DSP tool.
    config->setDesignManager(HDSWaDesignManager::getInstance());
    file = o.properties;
    doing = "styling the waves from the wave data file";
    const bool echo = ComMsgMgr::getEcho();
    ComMsgMgr::setEcho(false);
    ComMsgMgr::clearLog();
    HDSWaPropertyModifier::Outcome outcome;
    const int result = HDSWaPropertyModifier::setProperty(config.get(), o.properties, outcome);
    ComMsgMgr::setEcho(echo);
    if (result != 0) {
      const std::string reason = modifierReason();
      fail(o.properties, isOutOfMemoryText(reason) ? "out of memory while " + doing
                                                   : withWaveDataVerdict(o.properties, reason));
      return 1;
    }
    reportMatches(o, outcome);
    file = o.output;
    doing = "writing the wave configuration";
    WVDAppInterface::WVDWaveConfigurationFile::save(*config, o.output);
  } catch (const std::bad_alloc&) {
    fail(file, "out of memory while " + doing);
    return 1;
  } catch (const std::exception& e) {
    fail(file, e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  HUTSignals::install();
  Options options;
  int status = 0;
  if (!parseArgs(argc, argv, options, status)) return status;
  return style(options);
}
