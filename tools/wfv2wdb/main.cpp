// wfv2wdb: converts a DSP tool .wfv wave data file into a waveform database (.wdb,
// VCD) and a wave configuration (.wcfg), optionally with a GTKWave save file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ToolFiles.h"
#include "tools/common/WaveSummary.h"
#include "waveviewer/HDSWaAbstractData.h"
#include "waveviewer/HDSWaGtkwWriter.h"
#include "waveviewer/HDSWaStreamConverter.h"
#include "waveviewer/HDSWaWcfgModel.h"
#include "waveviewer/HDSWaWdbWriter.h"

namespace {

const char* const kAbout =
    "Converts a DSP tool wave data file (.wfv, text or binary) into a waveform\n"
    "database (.wdb, a VCD file that any VCD viewer opens) and a wave configuration\n"
    "(.wcfg) in the same folder, named after the input.\n"
    "\n"
    "OUTPUT defaults to the input's folder and base name with the extension .wdb;\n"
    "it may also name an existing folder. When a wave configuration is written,\n"
    "OUTPUT's file name must be the input's base name with .wdb, because the\n"
    "configuration refers to the database by that name. No output may be the input\n"
    "file itself.\n"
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
  bool wcfg = true;
  bool gtkw = false;
  bool quiet = false;
  bool noStream = false;
  bool verbose = false;
  std::string input;
  std::string output;
};

void fail(const std::string& file, const std::string& text) {
  std::cerr << "wfv2wdb: " << printable(file) << ": " << text << std::endl;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  return dir == "." ? name : dir + "/" + name;
}

// The options and files of the command line; false when the tool ends at once (exitStatus).
bool parseArgs(int argc, char** argv, Options& o, int& exitStatus) {
  bool noWcfg = false;
  CommandLine cl("wfv2wdb", "[options] INPUT.wfv [OUTPUT.wdb]", kAbout);
  cl.flag("--no-wcfg", "write the database only", noWcfg);
  cl.flag("--gtkw", "also write a GTKWave save file (.gtkw) beside the .wcfg", o.gtkw);
  cl.flag("-q, --quiet", "print no summary", o.quiet);
  cl.flag("--no-stream", "read every sample into records first (the library's reference conversion)", o.noStream);
  cl.flag("-v, --verbose", "say whether the file was streamed or read into records, and why", o.verbose);
  cl.operands(1, 2, "input file");
  cl.epilogue(kExitStatus);
  if (!cl.parse(argc, argv)) {
    exitStatus = cl.exitStatus();
    return false;
  }
  o.wcfg = !noWcfg;
  if (o.gtkw && !o.wcfg) {
    exitStatus = cl.usageError("--gtkw needs the wave configuration; it cannot go with --no-wcfg");
    return false;
  }
  o.input = cl.operandList()[0];
  if (cl.operandList().size() == 2) {
    o.output = cl.operandList()[1];
    if (o.output.empty()) {
      exitStatus = cl.usageError("the output name is empty");
      return false;
    }
  }
  return true;
}

// Fills in the default output and checks that the configuration will name the database right.
void resolveOutput(Options& o) {
  std::string base, inputDir;
  HUTFile(o.input).getBaseName(base);
  HUTFile(o.input).getParent(inputDir);
  if (o.output.empty()) {
    o.output = joinPath(inputDir, base + ".wdb");
  } else if (HUTFile(o.output).isDir() || o.output.back() == '/') {
    o.output = (o.output.back() == '/' ? o.output : o.output + "/") + base + ".wdb";
  }
  std::string name;
  HUTFile(o.output).getName(name);
  if (o.wcfg && name != base + ".wdb") {
    throw UsageError("the output must be named '" + printable(base) + ".wdb' so that the wave configuration " +
                     "refers to it (or use --no-wcfg)");
  }
}

std::string wcfgPathFor(const Options& o) {
  std::string base, dir;
  HUTFile(o.input).getBaseName(base);
  HUTFile(o.output).getParent(dir);
  return joinPath(dir, base + ".wcfg");
}

std::string gtkwPathFor(const Options& o) { return HDSWaGtkwWriter::getGtkwPath(wcfgPathFor(o)); }

// No file this run writes may be the input itself, under whatever name or link: the
// conversion would replace the data it is reading. Checked before anything is written.
void refuseOutputsThatAreTheInput(const Options& o) {
  std::vector<std::string> outputs = {o.output};
  if (o.wcfg) outputs.push_back(wcfgPathFor(o));
  if (o.gtkw) outputs.push_back(gtkwPathFor(o));
  for (const std::string& out : outputs) {
    if (isSameFile(o.input, out)) {
      throw UsageError("the output '" + printable(out) + "' is the input file itself; name another output");
    }
  }
}

// Found out before the conversion, so that a save file that cannot be written stops
// the run before the database and configuration are.
void refuseUnnameableDump(const Options& o) {
  std::string dump;
  HUTFile(o.output).getFullPath(dump);
  if (o.gtkw && !HDSWaGtkwWriter::canNameDump(dump)) {
    throw UsageError("--gtkw: a GTKWave save file cannot name the database '" + printable(dump) +
                     "' (a quote or control character in its path)");
  }
}

// Lets the converter's own error line be folded into the one line the user sees.
class CaptureStderr {
public:
  CaptureStderr() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CaptureStderr() { std::cerr.rdbuf(old_); }
  std::string raw() const { return text_.str(); }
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

// On a terminal, a line per stage; while the input is read, the line shows the share
// of its bytes read so far and is redrawn as that grows.
class Progress {
public:
  Progress(const Options& o, bool show) : options_(o), show_(show), start_(std::chrono::steady_clock::now()) {}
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
  // The file that the current stage works on.
  std::string fileOf(const std::string& name) const {
    if (name == "writing database") return options_.output;
    if (name == "reading configuration" || name == "writing configuration") return wcfgPathFor(options_);
    if (name == "writing save file") return gtkwPathFor(options_);
    return options_.input;
  }
  const std::string& current() const { return stage_; }

private:
  std::string line_() const {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%6.1fs]", s);
    return "wfv2wdb: " + std::string(stamp) + " " + stage_ + " " + printable(fileOf(stage_));
  }

  const Options& options_;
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

WaveFileFacts factsOf(const HDSWaStreamConverter& conv) {
  WaveFileFacts facts;
  facts.hasTimeTags = conv.getHasTimeTags();
  const auto stats = conv.getSampleStats();
  const auto& waves = conv.getWaves();
  for (std::size_t i = 0; i < waves.size(); ++i) {
    facts.signals.push_back(signalFacts(*waves[i], stats[i].samples, stats[i].firstKey, stats[i].lastKey));
  }
  return facts;
}

// With -v: one line on how the file was read; after a reading error, only whether it was streamed.
void explain(const Options& o, const HDSWaStreamConverter& conv, bool readToTheEnd) {
  if (!o.verbose) return;
  std::string how;
  if (o.noStream) {
    how = "read into records of every sample (--no-stream)";
  } else if (!conv.isStreamed()) {
    how = "read into records of every sample, not streamed: " + conv.getRecordReason();
  } else if (!readToTheEnd) {
    how = "streamed";
  } else if (conv.getRunCount() <= 1) {
    how = "streamed in one pass";
  } else {
    how = "streamed in two passes: its times go back " + countOf(conv.getRunCount() - 1, "time") +
          ", so its " + std::to_string(conv.getRunCount()) + " runs of ascending times were merged";
  }
  std::cerr << "wfv2wdb: " << printable(o.input) << ": " << how << std::endl;
}

std::string summary(const Options& o, const WaveFileFacts& facts) {
  std::string s = "wfv2wdb: " + fileSummary(facts) + " -> " + printable(o.output);
  if (o.wcfg) s += ", " + printable(wcfgPathFor(o));
  if (o.gtkw) s += ", " + printable(gtkwPathFor(o));
  return s;
}

// The save file opens with the whole time range of the data in view.
bool writeSaveFile(const Options& o, const HDSWaStreamConverter& conv, const WaveFileFacts& facts,
                   Progress& progress) {
  std::string dump;
  HUTFile(o.output).getFullPath(dump);
  progress.stage("writing save file");
  try {
    HDSWaGtkwWriter writer(conv.getWcfgModel(), dump);
    double first = 0.0, last = 0.0;
    if (timeRange(facts, first, last)) {
      writer.setTimeRange(HDSWaWdbWriter::toDatabaseTime(first, facts.hasTimeTags),
                          HDSWaWdbWriter::toDatabaseTime(last, facts.hasTimeTags));
    }
    writer.write();
  } catch (const std::exception& e) {
    progress.endLine();
    fail(progress.fileOf(progress.current()), e.what());
    return false;
  }
  return true;
}

int convert(const Options& o) {
  // The converter is never destroyed: after a conversion through records, freeing
  // millions of samples one by one would only delay the end of the process, which
  // gives all memory back at once. Kept where a leak checker sees it still in use.
  static HDSWaStreamConverter* kept = nullptr;
  kept = new HDSWaStreamConverter(o.input, o.output);
  HDSWaStreamConverter& conv = *kept;
  Progress progress(o, !o.quiet && ::isatty(2) && isLargeInput(o.input));
  conv.setProgress([&progress](const std::string& stage) { progress.stage(stage); });
  conv.setByteProgress([&progress](std::uint64_t done, std::uint64_t total) { progress.bytes(done, total); });
  int result = 0;
  std::string converterLine, converterText;
  try {
    CaptureStderr capture;
    result = o.noStream ? conv.HDSWaConverter::convert(o.wcfg) : conv.convert(o.wcfg);
    converterLine = capture.text();
    converterText = capture.raw();
  } catch (const HEXAll& e) {
    // A catalogue message already says what went wrong, and a reading error where in the
    // file on the next line; the stage says with which file.
    progress.endLine();
    explain(o, conv, false);
    fail(progress.fileOf(progress.current()), e.what());
    return 1;
  } catch (const std::exception& e) {
    progress.endLine();
    explain(o, conv, false);
    fail(progress.fileOf(progress.current()), e.what());
    return 1;
  }
  progress.endLine();
  explain(o, conv, true);
  if (result != 0) {
    std::string line = converterLine.empty() ? "the conversion failed" : converterLine;
    // The reason's first line goes with the converter's; a place in a file it names follows below.
    const std::string& reason = conv.getLastError();
    const std::size_t more = reason.find('\n');
    if (!reason.empty()) line += " (" + reason.substr(0, more) + ")";
    fail(progress.fileOf(progress.current()), line);
    if (more != std::string::npos) std::cerr << reason.substr(more + 1) << std::endl;
    return 1;
  }
  // Notes and warnings of a successful conversion still reach the user.
  std::cerr << converterText << std::flush;
  const WaveFileFacts facts = factsOf(conv);
  if (o.gtkw && !writeSaveFile(o, conv, facts, progress)) return 1;
  progress.endLine();
  if (!o.quiet) std::cout << summary(o, facts) << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int status = 0;
  if (!parseArgs(argc, argv, options, status)) return status;
  try {
    resolveOutput(options);
    refuseOutputsThatAreTheInput(options);
    refuseUnnameableDump(options);
  } catch (const UsageError& e) {
    std::cerr << "wfv2wdb: " << e.what() << " (see wfv2wdb --help)" << std::endl;
    return 2;
  }
  const std::string problem = inputFileProblem(options.input);
  if (!problem.empty()) {
    fail(options.input, "cannot read the wave data file: " + problem);
    return 1;
  }
  try {
    return convert(options);
  } catch (const std::exception& e) {
    fail(options.input, e.what());
  } catch (...) {
    fail(options.input, "the conversion failed with an unexpected error");
  }
  return 1;
}
