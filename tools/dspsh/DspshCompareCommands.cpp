// compare_waves: the signals of two wave files compared, the model's simulation
// against an HDL simulation's VCD, as wavediff compares them.
#include <tcl.h>

#include <string>
#include <vector>

#include "platform/msg/HEX.h"
#include "platform/tcl/HTCCall.h"
#include "platform/tcl/HTCCommandDef.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/ut/HUTFileUtils.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ToolFiles.h"
#include "tools/dspsh/DspshCommands.h"
#include "waveviewer/HDSWaWaveCompare.h"

namespace dspsh {
namespace {

// Wraps a message in a user exception prefixed with the command's name, so each refusal below
// reads "compare_waves: ..." and leaves no result set.
[[noreturn]] void fail(const std::string& text) { throw HEXUserException("compare_waves: " + text); }

// -map {REF_NAME=OTHER_NAME ...}: a Tcl list of pairs.
std::vector<std::pair<std::string, std::string>> mapOption(const HTCCall& call) {
  // Returns an empty list when -map is absent; otherwise each list element is split at its first
  // '=', so {x=y c=d=e} gives (x, y) and (c, d=e).
  std::vector<std::pair<std::string, std::string>> out;
  if (!call.has("-map")) return out;
  const std::string text = call.value("-map");
  int count = 0;
  const char** items = nullptr;
  // With a null interpreter, Tcl_SplitList leaves no error message for a malformed list such as
  // one with an unbalanced brace, so the command reports the whole -map text itself.
  if (Tcl_SplitList(nullptr, text.c_str(), &count, &items) != TCL_OK) {
    fail("-map takes a Tcl list of REF_NAME=OTHER_NAME, not '" + printable(text) + "'.");
  }
  // The items are copied into strings and the block Tcl_SplitList allocated is freed before the
  // loop, because fail below throws and the block would not be freed after that.
  std::vector<std::string> pairs(items, items + count);
  Tcl_Free(reinterpret_cast<char*>(items));
  for (const std::string& p : pairs) {
    const std::size_t eq = p.find('=');
    // Each pair needs text on both sides of '=': "=b", "a=" and "ab" are refused.
    if (eq == std::string::npos || eq == 0 || eq + 1 == p.size()) {
      fail("-map takes REF_NAME=OTHER_NAME pairs, not '" + printable(p) + "'.");
    }
    out.emplace_back(p.substr(0, eq), p.substr(eq + 1));
  }
  return out;
}

// Parses -latency as a base-10 signed count that must be the whole text and fit in 32 bits; when
// the option is absent, the count is 0.
long long latencyOption(const HTCCall& call) {
  if (!call.has("-latency")) return 0;
  const std::string text = call.value("-latency");
  long long v = 0;
  std::size_t used = 0;
  try {
    // stoll skips leading whitespace, stops at the first character that is not a digit, and throws
    // when there are no digits or on overflow; the catch turns those throws into used = 0, so one
    // check below reports every bad form.
    v = std::stoll(text, &used, 10);
  } catch (const std::exception&) {
    used = 0;
  }
  // Examples: "3" passes; "3x" uses only 1 of its 2 characters; " 3" is used whole but holds a
  // blank; "-" throws; 3000000000 parses but is above 2147483647.
  if (used == 0 || used != text.size() || text.find_first_of(" \t") != std::string::npos || v < -2147483648LL ||
      v > 2147483647LL) {
    fail("-latency takes a whole number of cycles, not '" + printable(text) + "'.");
  }
  return v;
}

// Gathers and checks the options, then checks both files, and only then builds and runs the
// comparison, so a bad option fails before any file is read.
void compareWaves(HTCCall& call) {
  const std::vector<std::string> args = call.args();
  HDSWaWaveCompare::Options o;
  o.map = mapOption(call);
  o.scope = call.value("-scope");
  o.clock = call.value("-clock");
  o.latency = latencyOption(call);
  // A latency is counted in clock cycles, so a nonzero one without -clock is refused; a latency of
  // 0 is accepted either way.
  if (o.latency != 0 && o.clock.empty()) fail("-latency counts clock cycles: it needs -clock.");
  if (call.has("-vcd")) {
    o.sideBySide = call.value("-vcd");
    // The side-by-side VCD is written to this path, so an empty name and a device, pipe or socket
    // are refused before the comparison starts.
    if (o.sideBySide.empty()) fail("the -vcd file name is empty.");
    if (isSpecialFile(o.sideBySide)) {
      fail("the -vcd file '" + printable(o.sideBySide) + "' is a device, pipe or socket, not a file.");
    }
  }
  for (const std::string& path : args) {
    // A non-empty text from inputFileProblem stops the command, with the file's full path in the
    // message.
    const std::string problem = inputFileProblem(path);
    if (!problem.empty()) fail("the wave file '" + printable(fullPath(path)) + "': " + problem + ".");
  }
  // args[0] is the reference and args[1] the other file; the registration declares exactly two
  // arguments.
  HDSWaWaveCompare compare(args[0], args[1], o);
  try {
    compare.run();
  } catch (const HEXAll& e) {
    fail(e.what());
  }
  // With -identical, the result is only "1" or "0", and the report is not asked for.
  if (call.has("-identical")) {
    call.setResult(compare.isIdentical() ? "1" : "0");
    return;
  }
  std::string report = compare.report();
  // One trailing newline is dropped, so the Tcl result ends with the summary line.
  if (!report.empty() && report.back() == '\n') report.pop_back();
  call.setResult(report);
}

}  // namespace

// Fills in the definition: the options with their help, two positional arguments and the details
// text. It then registers compareWaves as the command's handler.
void registerCompareCommands() {
  HTCCommandDef d;
  d.name = "compare_waves";
  d.summary = "Compares the signals of two wave files: the model's simulation against an HDL simulation.";
  d.options = {
      {"-clock", "name", "Compares cycle by cycle, at each rising edge of this clock."},
      {"-latency", "cycles", "With -clock: the other file's cycle k+cycles against the reference's cycle k."},
      {"-map", "{ref=other ...}", "Compares these signals of the reference with those of the other file."},
      {"-scope", "scope", "Matches only the other file's signals under this scope, named from there."},
      {"-vcd", "file", "Also writes the compared values of both files into this VCD file, one above the other."},
      {"-identical", "", "Returns 1 when every signal is identical, 0 otherwise, instead of the report."},
  };
  d.argsSynopsis = "ref other";
  d.minArgs = 2;
  d.maxArgs = 2;
  d.details =
      "Each file may be a DSP tool wave data file (.wfv), a waveform database (.wdb) or a simulator's VCD file.\n"
      "Each signal of the reference is matched with the other file's signal of the same name, else of the same\n"
      "last parts of its name (the one nearest the top), else as -map says; values are compared as numbers of\n"
      "their width and sign at each time either file changes them, or at each rising edge of the -clock (a .wfv\n"
      "without time tags counts sample steps). Returns the report: one line per signal of the reference,\n"
      "identical over how many samples or its first difference, and a summary line. A file that cannot be read\n"
      "or an option naming what is not there is an error.";
  HTCTclUtils::registerCommand(d, compareWaves);
}

}  // namespace dspsh
