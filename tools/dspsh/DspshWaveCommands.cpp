// convert_wave_data: the DSP tool's wave data (.wfv) converted into a waveform
// database and a wave configuration, the way wfv2wdb converts it.
#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/msg/HEX.h"
#include "platform/tcl/HTCCall.h"
#include "platform/tcl/HTCCommandDef.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/ut/HUTFile.h"
#include "tools/dspsh/DspshCommands.h"
#include "waveviewer/HDSWaConverter.h"
#include "waveviewer/HDSWaGtkwWriter.h"
#include "waveviewer/HDSWaWcfgModel.h"

namespace dspsh {
namespace {

[[noreturn]] void fail(const std::string& text) { throw HEXUserException("convert_wave_data: " + text); }

// The converter reports its failures on standard error; they become the command's error text.
class CaptureStderr {
public:
  CaptureStderr() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CaptureStderr() { std::cerr.rdbuf(old_); }
  std::string text() const {
    std::string t = text_.str();
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    std::replace(t.begin(), t.end(), '\n', ' ');
    return t;
  }

private:
  std::ostringstream text_;
  std::streambuf* old_;
};

std::string parentOf(const std::string& path) {
  std::string out;
  HUTFile(path).getParent(out);
  return out;
}

void convertWaveData(HTCCall& call) {
  const std::vector<std::string> args = call.args();
  const std::string input = fullPath(args[0]);
  if (!HUTFile(input).isFile()) fail("the wave data file '" + input + "' does not exist.");
  std::string base;
  HUTFile(input).getBaseName(base);
  std::string output = args.size() > 1 ? args[1] : parentOf(input) + "/" + base + ".wdb";
  if (HUTFile(output).isDir() || output.back() == '/') output += (output.back() == '/' ? "" : "/") + base + ".wdb";
  output = fullPath(output);
  std::string name;
  HUTFile(output).getName(name);
  if (name != base + ".wdb")
    fail("the database must be named '" + base + ".wdb' so that the wave configuration refers to it.");
  const std::string wcfg = parentOf(output) + "/" + base + ".wcfg";
  std::vector<std::string> written = {output, wcfg};
  if (call.has("-gtkw")) written.push_back(HDSWaGtkwWriter::getGtkwPath(wcfg));
  for (const std::string& out : written) {
    if (sameFile(out, input)) fail("'" + out + "' would be written over the input; nothing was written.");
  }

  HDSWaConverter conv(input, output);
  int result = 0;
  std::string report;
  try {
    CaptureStderr capture;
    result = conv.convert(true);
    report = capture.text();
  } catch (const std::exception& e) {
    fail(input + ": " + e.what());
  }
  if (result != 0) {
    if (report.empty()) report = "the conversion failed";
    if (!conv.getLastError().empty()) report += " (" + conv.getLastError() + ")";
    fail(report);
  }
  if (call.has("-gtkw")) {
    try {
      HDSWaGtkwWriter(conv.getWcfgModel(), output).write();
    } catch (const std::exception& e) {
      fail(written.back() + ": " + e.what());
    }
  }
  call.setResultList(written);
}

}  // namespace

void registerWaveCommands() {
  HTCCommandDef d;
  d.name = "convert_wave_data";
  d.summary = "Converts DSP tool wave data (.wfv) into a waveform database and a wave configuration.";
  d.options = {{"-gtkw", "", "Also writes a GTKWave save file beside the wave configuration."}};
  d.argsSynopsis = "in.wfv [out.wdb]";
  d.minArgs = 1;
  d.maxArgs = 2;
  d.details =
      "The database defaults to the input's folder and base name with .wdb; out.wdb may also name a folder.\n"
      "The wave configuration (.wcfg) goes beside the database, named after the input, and refers to the\n"
      "database by name, so the database must be named after the input. An output that is the input, under\n"
      "any name or link, is refused before anything is written.\n"
      "Returns the list of files written.";
  HTCTclUtils::registerCommand(d, convertWaveData);
}

}  // namespace dspsh
