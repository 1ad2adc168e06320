// wfv2wdb: converts a DSP tool .wfv wave data file into a waveform database (.wdb,
// VCD) and a wave configuration (.wcfg), optionally with a GTKWave save file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/ut/HUTSignals.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ToolFiles.h"
#include "tools/common/WaveConversion.h"
#include "tools/common/WaveInput.h"
#include "tools/common/WaveSummary.h"
#include "waveviewer/HDSWaConverter.h"

namespace {

const char* const kAbout =
    "Converts a DSP tool wave data file (.wfv, text or binary) into a waveform\n"
    "database (.wdb, a VCD file that any VCD viewer opens) and a wave configuration\n"
    "(.wcfg) in the same folder, named after the input.\n"
    "\n"
    "The database is named after the input (INPUT.wdb), because the configuration\n"
    "refers to it by that name; it goes into FOLDER, by default the input's own.\n"
    "Only with --no-wcfg, which writes no configuration, may it have another name\n"
    "(OUTPUT.wdb). No output may be the input file itself.\n"
    "\n"
    "The summary gives the signals, the samples (a clock's are synthesised) and the\n"
    "time range: picoseconds with time tags, sample steps without, as wfvinfo does.\n"
    "\n"
    "The file is streamed: its samples go straight from the file into the database,\n"
    "in memory that does not grow with their number, in one pass when its times\n"
    "ascend and in two when they go back (a file written signal by signal). A file\n"
    "that cannot be mapped into memory, or whose times go back too often, is read\n"
    "into records of every sample instead, as --no-stream does; -v says which. The\n"
    "outputs are the same either way, byte for byte.";

const char* const kExitStatus = "Exit status: 0 success, 1 conversion failed, 2 usage error.";

// Inputs at least this large show their progress on a terminal.
constexpr long long kLargeInput = 8LL << 20;

struct Options {
  WaveConversionRequest request;
  bool quiet = false;
  bool verbose = false;
};

// The options and files of the command line; false when the tool ends at once (exitStatus).
bool parseArgs(int argc, char** argv, Options& o, int& exitStatus) {
  WaveConversionRequest& r = o.request;
  bool noWcfg = false;
  CommandLine cl("wfv2wdb",
                 "[options] INPUT.wfv [FOLDER | FOLDER/INPUT.wdb]\n"
                 "       wfv2wdb --no-wcfg [options] INPUT.wfv [OUTPUT.wdb]",
                 kAbout);
  cl.flag("--no-wcfg", "write the database only", noWcfg);
  cl.flag("--gtkw", "also write a GTKWave save file (.gtkw) beside the .wcfg", r.gtkw);
  cl.flag("-q, --quiet", "print no summary", o.quiet);
  cl.flag("--no-stream", "read every sample into records first (the library's reference conversion)", r.noStream);
  cl.flag("-v, --verbose", "say whether the file was streamed or read into records, and why", o.verbose);
  cl.operands(1, 2, "input file");
  cl.epilogue(kExitStatus);
  if (!cl.parse(argc, argv)) {
    exitStatus = cl.exitStatus();
    return false;
  }
  r.wcfg = !noWcfg;
  r.databaseOnlyOption = "--no-wcfg";
  if (r.gtkw && !r.wcfg) {
    exitStatus = cl.usageError("--gtkw needs the wave configuration; it cannot go with --no-wcfg");
    return false;
  }
  r.input = cl.operandList()[0];
  if (cl.operandList().size() == 2) {
    r.database = cl.operandList()[1];
    if (r.database.empty()) {
      exitStatus = cl.usageError("the output name is empty");
      return false;
    }
  }
  return true;
}

// On a terminal, a line per stage; while the input is read, the line shows the share
// of its bytes read so far and is redrawn as that grows.
class Progress {
public:
  Progress(const WaveConversion& c, bool show) : conversion_(c), show_(show), start_(std::chrono::steady_clock::now()) {}
  ~Progress() { endLine(); }
  void stage(const std::string& name) {
    stage_ = name;
    if (!show_) return;
    endLine();
    std::fprintf(stderr, "%s", line_().c_str());
    std::fflush(stderr);
    open_ = true;
    percent_ = -1;
  }
  void bytes(std::uint64_t done, std::uint64_t total) {
    if (!show_ || !open_ || total == 0) return;
    const int percent = static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
    if (percent == percent_) return;
    percent_ = percent;
    std::fprintf(stderr, "\r%s %3d%%", line_().c_str(), percent);
    std::fflush(stderr);
  }
  // Ends the stage's line before anything else is written to the terminal.
  void endLine() {
    if (!open_) return;
    std::fputc('\n', stderr);
    open_ = false;
  }

private:
  std::string line_() const {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%6.1fs]", s);
    return "wfv2wdb: " + std::string(stamp) + " " + stage_ + " " + printable(conversion_.fileOfStage(stage_));
  }

  const WaveConversion& conversion_;
  bool show_;
  std::chrono::steady_clock::time_point start_;
  std::string stage_;
  bool open_ = false;
  int percent_ = -1;
};

bool isLargeInput(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const bool large = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) >= kLargeInput;
  std::fclose(f);
  return large;
}

// With -v: one line on how the file was read; after a reading error, only whether it was streamed.
void explain(const WaveConversion& c) {
  const HDSWaConverter& conv = c.converter();
  std::string how;
  if (!c.began() || !conv.hasStartedReading()) {
    how = "not read: the conversion stopped before it";
  } else if (c.request().noStream) {
    how = "read into records of every sample (--no-stream)";
  } else if (!conv.isStreamed()) {
    how = "read into records of every sample, not streamed: " + conv.getRecordReason();
  } else if (!c.converted()) {
    how = "streamed";
  } else if (conv.getRunCount() <= 1) {
    how = "streamed in one pass";
  } else if (conv.getPieceCount() == 0) {
    how = "streamed in two passes: its times go back " + countOf(conv.getRunCount() - 1, "time") +
          ", so its " + std::to_string(conv.getRunCount()) + " runs of ascending times were merged";
  } else {
    how = "streamed in pieces: its times go back " + countOf(conv.getRunCount() - 1, "time") +
          ", too often to merge its runs, so it was sorted in " + countOf(conv.getPieceCount(), "piece") +
          " through a scratch file and these were merged";
  }
  std::cerr << "wfv2wdb: " << printable(c.request().input) << ": " << how << std::endl;
}

std::string summary(const WaveConversion& c) {
  std::string s = "wfv2wdb: " + fileSummary(c.facts()) + " ->";
  const char* sep = " ";
  for (const std::string& out : c.outputs()) {
    s += sep + printable(out);
    sep = ", ";
  }
  return s;
}

int convert(WaveConversion& c, const Options& o) {
  Progress progress(c, !o.quiet && ::isatty(2) && isLargeInput(c.request().input));
  c.setStageListener([&progress](const std::string& stage) { progress.stage(stage); });
  c.setByteProgress([&progress](std::uint64_t done, std::uint64_t total) { progress.bytes(done, total); });
  const bool ok = c.run();
  progress.endLine();
  if (o.verbose) explain(c);
  // Notes and warnings of a successful conversion still reach the user.
  std::cerr << c.notes() << std::flush;
  if (!ok) {
    std::cerr << "wfv2wdb: " << printable(c.failedFile()) << ": " << c.failure() << std::endl;
    return 1;
  }
  if (!o.quiet) std::cout << summary(c) << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  HUTSignals::install();
  Options options;
  int status = 0;
  if (!parseArgs(argc, argv, options, status)) return status;
  const WaveConversionRequest& request = options.request;
  // The conversion is never destroyed: after a conversion through records, freeing
  // millions of samples one by one would only delay the end of the process, which
  // gives all memory back at once. Kept where a leak checker sees it still in use.
  static WaveConversion* kept = nullptr;
  // A database given as the input would otherwise be refused as its own output: the
  // user learns first what the file is.
  if (isWaveformDatabase(request.input)) {
    std::cerr << "wfv2wdb: " << printable(request.input) << ": " << notWaveData(request.input)
              << "; give the .wfv file it was converted from" << std::endl;
    return 1;
  }
  try {
    kept = new WaveConversion(request);
  } catch (const UsageError& e) {
    std::cerr << "wfv2wdb: " << e.what() << " (see wfv2wdb --help)" << std::endl;
    return 2;
  } catch (const std::bad_alloc&) {
    std::cerr << "wfv2wdb: " << printable(request.input) << ": out of memory while naming the outputs" << std::endl;
    return 1;
  }
  const std::string problem = inputFileProblem(request.input);
  if (!problem.empty()) {
    std::cerr << "wfv2wdb: " << printable(request.input) << ": cannot read the wave data file: " << problem
              << std::endl;
    return 1;
  }
  try {
    return convert(*kept, options);
  } catch (const std::bad_alloc&) {
    std::cerr << "wfv2wdb: " << printable(request.input) << ": out of memory while converting" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "wfv2wdb: " << printable(request.input) << ": " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "wfv2wdb: " << printable(request.input) << ": the conversion failed with an unexpected error"
              << std::endl;
  }
  return 1;
}
