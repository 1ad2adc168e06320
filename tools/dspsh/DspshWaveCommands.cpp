// convert_wave_data: the DSP tool's wave data (.wfv) converted into a waveform
// database and a wave configuration, the way wfv2wdb converts it.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/msg/HEX.h"
#include "platform/tcl/HTCCall.h"
#include "platform/tcl/HTCCommandDef.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/ut/HUTSignals.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ToolFiles.h"
#include "tools/common/WaveConversion.h"
#include "tools/common/WaveInput.h"
#include "tools/dspsh/DspshCommands.h"

namespace dspsh {
namespace {

// Every failure is thrown as a HEXUserException whose text starts with the command's name, so the
// message shows which command failed.
[[noreturn]] void fail(const std::string& text) { throw HEXUserException("convert_wave_data: " + text); }

void convertWaveData(HTCCall& call) {
  const std::vector<std::string> args = call.args();
  WaveConversionRequest request;
  request.input = args[0];
  // A second argument that is present but empty is refused; leaving it out keeps request.database
  // as constructed, and WaveConversion decides the output.
  if (args.size() > 1) {
    request.database = args[1];
    if (request.database.empty()) fail("the database name is empty.");
  }
  request.gtkw = call.has("-gtkw");
  // A waveform database given as the input is refused by name, with what it is, before any
  // conversion is built.
  if (isWaveformDatabase(request.input)) {
    fail("'" + printable(fullPath(request.input)) + "' is " + notWaveData(request.input) +
         "; give the .wfv file it was converted from.");
  }
  std::unique_ptr<WaveConversion> conversion;
  try {
    // Only UsageError from the constructor becomes this command's error; any other exception
    // passes through unchanged.
    conversion = std::make_unique<WaveConversion>(request);
  } catch (const UsageError& e) {
    fail(std::string(e.what()) + "; nothing was written.");
  }
  const std::string problem = inputFileProblem(request.input);
  if (!problem.empty()) fail("the wave data file '" + printable(fullPath(request.input)) + "': " + problem + ".");
  // Ctrl-C stops the conversion; once the database is in place it runs to its end.
  HUTSignals::StopScope stoppable;
  conversion->setStopCheck([&stoppable] { return stoppable.requested(); });
  // A false run is either a stop or a failure tied to one file; fail never returns, so the second
  // message is reached only when the run was not stopped.
  if (!conversion->run()) {
    if (conversion->stopped()) {
      fail("the conversion of '" + printable(fullPath(request.input)) +
           "' was stopped (Ctrl-C); no file was replaced and none was left behind.");
    }
    fail(printable(fullPath(conversion->failedFile())) + ": " + conversion->failure());
  }
  // The notes go to standard error, so the command's result holds only paths.
  std::cerr << conversion->notes() << std::flush;
  std::vector<std::string> written;
  // The result is the full paths of the outputs, in the order outputs() gives them.
  for (const std::string& out : conversion->outputs()) written.push_back(fullPath(out));
  call.setResultList(written);
}

}  // namespace

void registerWaveCommands() {
  HTCCommandDef d;
  d.name = "convert_wave_data";
  d.summary = "Converts DSP tool wave data (.wfv) into a waveform database and a wave configuration.";
  d.options = {{"-gtkw", "", "Also writes a GTKWave save file beside the wave configuration."}};
  d.argsSynopsis = "in.wfv [folder | folder/in.wdb]";
  // The input is required; a database name or folder may follow it.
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
