// wavediff: compares the signals of two wave files (a DSP tool's .wfv, our .wdb, a
// simulator's VCD) and reports, per signal of the reference, whether the other file
// holds the same values, or where they first differ. The comparison is the library's
// (HDSWaWaveCompare); this program only reads the command line and prints the report.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "platform/ut/HUTFileUtils.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ToolFiles.h"
#include "waveviewer/HDSWaWaveCompare.h"

namespace {

const char* const kAbout =
    "Compares the signals of two wave files: REF, the reference (the model's simulation), and\n"
    "OTHER (an HDL simulation). Each may be a DSP tool wave data file (.wfv, text or binary), a\n"
    "waveform database (.wdb) or a VCD file as GHDL, Icarus Verilog and other simulators write\n"
    "it; both are read as streams, so memory grows with the signals compared, not the files.\n"
    "\n"
    "Each signal of REF is matched with the signal of OTHER of the same name, else of the same\n"
    "last parts of its name (the one nearest the top when several have them), else as --map\n"
    "says. Values are compared as numbers of their width and sign (x and z as unknown) at each\n"
    "time either file changes the signal, from REF's first value to its end; with --clock, at\n"
    "each rising edge of that clock instead, counting cycles: a .wfv without time tags counts\n"
    "sample steps, a VCD file the rising edges of its clock.\n"
    "\n"
    "The report gives one line per signal of REF: identical over how many samples, or how many\n"
    "differ and the first difference, with its time or cycle and both values in the signal's\n"
    "radix. Names are paths with '/' between scopes.";

const char* const kEpilogue =
    "Example: the model's waves against the simulation of the HDL generated from it:\n"
    "  wavediff --clock clk brindle/filt.wfv sim/filt_tb.vcd\n"
    "\n"
    "Exit status: 0 every signal identical, 1 a signal differs or could not be compared,\n"
    "2 usage error or a file that cannot be read.";

// compare goes to the library unchanged; quiet only suppresses printing the report.
struct Options {
  HDSWaWaveCompare::Options compare;
  bool quiet = false;
};

// Base-10 parse that accepts only an optional sign and digits filling the whole text, within int's
// range.
long long parseLatency(const std::string& text) {
  // Cleared so that the ERANGE check below reflects this call alone.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The character check rejects text strtoll would take, such as " 5" with leading space. The end
  // check rejects "+-3" and "5-", where strtoll stops early.
  if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos || *end != '\0') {
    throw UsageError("'" + printable(text) + "' is not a whole number of cycles");
  }
  // Example: "3000000000" parses into long long but exceeds INT_MAX, so it is refused.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    throw UsageError("'" + printable(text) + "' is out of range (" + std::to_string(INT_MIN) + " to " +
                     std::to_string(INT_MAX) + ")");
  }
  return v;
}

// Returns false with status set when the program must end now; otherwise ref and other hold the
// two operands.
bool parseArgs(int argc, char** argv, Options& o, std::string& ref, std::string& other, int& status) {
  HDSWaWaveCompare::Options& c = o.compare;
  CommandLine cl("wavediff", "[options] REF OTHER", kAbout);
  cl.custom("-m, --map", "REF_NAME=OTHER_NAME", "compare this signal of REF with that one of OTHER (repeatable)",
            [&c](const std::string& v) {
              const std::size_t eq = v.find('=');
              // Rejects "a", "=b" and "a=". The split is at the first '=', so "a=b=c" maps a to
              // "b=c".
              if (eq == std::string::npos || eq == 0 || eq + 1 == v.size()) {
                throw UsageError("'" + printable(v) + "' is not REF_NAME=OTHER_NAME");
              }
              c.map.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            });
  cl.text("-s, --scope", "SCOPE", "match only OTHER's signals under SCOPE, their names taken from there", c.scope);
  cl.text("-c, --clock", "NAME", "compare cycle by cycle, at each rising edge of this clock", c.clock);
  cl.custom("-l, --latency", "N", "with --clock: OTHER's cycle k+N against REF's cycle k (N may be negative)",
            [&c](const std::string& v) { c.latency = parseLatency(v); });
  cl.text("--vcd", "FILE", "also write the compared values of both files into FILE, one above the other",
          c.sideBySide);
  cl.flag("-q, --quiet", "print nothing; only the exit status tells", o.quiet);
  // The suite's spelling of the same options, as dspsh's compare_waves takes them.
  for (const char* name : {"map", "scope", "clock", "latency", "vcd"}) {
    cl.alias(std::string("--") + name, std::string("-") + name);
  }
  // Exactly two operands, so both indexes below exist once parse succeeds.
  cl.operands(2, 2, "REF");
  cl.epilogue(kEpilogue);
  if (!cl.parse(argc, argv)) {
    status = cl.exitStatus();
    return false;
  }
  ref = cl.operandList()[0];
  other = cl.operandList()[1];
  // The default latency 0 needs no clock; any other value does.
  if (c.latency != 0 && c.clock.empty()) {
    status = cl.usageError("--latency counts clock cycles: it needs --clock");
    return false;
  }
  // Checked by presence, so an explicit empty name is caught here rather than silently ignored.
  if (cl.given("--vcd")) {
    if (c.sideBySide.empty()) {
      status = cl.usageError("the --vcd file name is empty");
      return false;
    }
    // Writing the side-by-side output into a device, pipe or socket is refused up front.
    if (isSpecialFile(c.sideBySide)) {
      status = cl.usageError("the --vcd file '" + printable(c.sideBySide) +
                             "' is a device, pipe or socket, not a file; name another");
      return false;
    }
    // Both inputs are compared with the output through isSameFile, so the --vcd output cannot
    // overwrite a file being read.
    for (const std::string& input : {ref, other}) {
      if (HUTFileUtils::isSameFile(c.sideBySide, input)) {
        status = cl.usageError("the --vcd file '" + printable(c.sideBySide) + "' is the file '" + printable(input) +
                               "' it compares; name another");
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string ref, other;
  int status = 0;
  if (!parseArgs(argc, argv, o, ref, other, status)) return status;
  // Inputs are checked before any comparison; an unreadable one ends with 2, as the epilogue
  // states.
  for (const std::string& path : {ref, other}) {
    const std::string problem = inputFileProblem(path);
    if (!problem.empty()) {
      std::cerr << "wavediff: " << printable(path) << ": cannot read the wave file: " << problem << std::endl;
      return 2;
    }
  }
  try {
    HDSWaWaveCompare compare(ref, other, o.compare);
    compare.run();
    if (!o.quiet) std::cout << compare.report() << std::flush;
    // 1 covers both a difference and a signal that could not be compared; the report decides
    // which.
    return compare.isIdentical() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "wavediff: " << e.what() << std::endl;
  }
  // Reached only after an exception, so a file that fails while being read counts as status 2.
  return 2;
}
