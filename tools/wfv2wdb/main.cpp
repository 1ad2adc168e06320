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
#include "waveviewer/HDSWaAbstractData.h"
#include "waveviewer/HDSWaConverter.h"
#include "waveviewer/HDSWaGtkwWriter.h"
#include "waveviewer/HDSWaWcfgModel.h"
#include "waveviewer/HDSWaWdbWriter.h"

namespace {

const char* const kUsage =
    "Usage: wfv2wdb [options] INPUT.wfv [OUTPUT.wdb]\n"
    "\n"
    "Converts a DSP tool wave data file (.wfv, text or binary) into a waveform\n"
    "database (.wdb, a VCD file that any VCD viewer opens) and a wave configuration\n"
    "(.wcfg) in the same folder, named after the input.\n"
    "\n"
    "OUTPUT defaults to the input's folder and base name with the extension .wdb;\n"
    "it may also name an existing folder. When a wave configuration is written,\n"
    "OUTPUT's file name must be the input's base name with .wdb, because the\n"
    "configuration refers to the database by that name.\n"
    "\n"
    "Options:\n"
    "  --no-wcfg    write the database only\n"
    "  --gtkw       also write a GTKWave save file (.gtkw) beside the .wcfg\n"
    "  -q, --quiet  print no summary\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 conversion failed, 2 usage error.\n";

// Inputs at least this large show their progress on a terminal.
constexpr long long kLargeInput = 8LL << 20;

struct Options {
  bool wcfg = true;
  bool gtkw = false;
  bool quiet = false;
  std::string input;
  std::string output;
};

struct UsageError {
  std::string text;
};

void fail(const std::string& file, const std::string& text) { std::cerr << "wfv2wdb: " << file << ": " << text << std::endl; }

std::string joinPath(const std::string& dir, const std::string& name) {
  return dir == "." ? name : dir + "/" + name;
}

Options parseArgs(int argc, char** argv, bool& done) {
  Options o;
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
      return o;
    } else if (a == "--version") {
      std::cout << "wfv2wdb " << WFV2WDB_VERSION << "\n";
      done = true;
      return o;
    } else if (a == "--no-wcfg") {
      o.wcfg = false;
    } else if (a == "--gtkw") {
      o.gtkw = true;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else {
      throw UsageError{"unknown option '" + a + "'"};
    }
  }
  if (files.empty()) throw UsageError{"no input file given"};
  if (files.size() > 2) throw UsageError{"too many arguments (one input and at most one output)"};
  if (o.gtkw && !o.wcfg) throw UsageError{"--gtkw needs the wave configuration; it cannot go with --no-wcfg"};
  o.input = files[0];
  if (files.size() == 2) o.output = files[1];
  return o;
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
    throw UsageError{"the output must be named '" + base + ".wdb' so that the wave configuration refers to it " +
                     "(or use --no-wcfg)"};
  }
}

std::string wcfgPathFor(const Options& o) {
  std::string base, dir;
  HUTFile(o.input).getBaseName(base);
  HUTFile(o.output).getParent(dir);
  return joinPath(dir, base + ".wcfg");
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

class Progress {
public:
  Progress(const Options& o, bool show) : options_(o), show_(show), start_(std::chrono::steady_clock::now()) {}
  void stage(const std::string& name) {
    stage_ = name;
    if (!show_) return;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(stderr, "wfv2wdb: [%6.1fs] %s %s\n", s, name.c_str(), fileOf(name).c_str());
  }
  // The file that the current stage works on.
  std::string fileOf(const std::string& name) const {
    if (name == "writing database") return options_.output;
    if (name == "reading configuration" || name == "writing configuration") return wcfgPathFor(options_);
    if (name == "writing save file") return HDSWaGtkwWriter::getGtkwPath(wcfgPathFor(options_));
    return options_.input;
  }
  const std::string& current() const { return stage_; }

private:
  const Options& options_;
  bool show_;
  std::chrono::steady_clock::time_point start_;
  std::string stage_;
};

bool isLargeInput(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const bool large = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) >= kLargeInput;
  std::fclose(f);
  return large;
}

std::string summary(const Options& o, const HDSWaConverter& conv, const std::string& gtkwPath) {
  std::size_t samples = 0;
  bool any = false;
  double first = 0.0, last = 0.0;
  for (const HDSWaAbstractData* wave : conv.getWaves()) {
    const auto& map = wave->getSamples();
    samples += map.size();
    if (map.empty()) continue;
    first = any ? std::min(first, map.begin()->first) : map.begin()->first;
    last = any ? std::max(last, map.rbegin()->first) : map.rbegin()->first;
    any = true;
  }
  const bool tags = conv.getHasTimeTags();
  std::ostringstream s;
  const std::size_t signals = conv.getWaves().size();
  s << "wfv2wdb: " << signals << (signals == 1 ? " signal, " : " signals, ") << samples
    << (samples == 1 ? " sample" : " samples");
  if (any) {
    s << ", time " << HDSWaWdbWriter::toDatabaseTime(first, tags) << " to "
      << HDSWaWdbWriter::toDatabaseTime(last, tags) << (tags ? " ps" : " half-sample steps");
  }
  s << " -> " << o.output;
  if (o.wcfg) s << ", " << wcfgPathFor(o);
  if (!gtkwPath.empty()) s << ", " << gtkwPath;
  return s.str();
}

bool writeSaveFile(const Options& o, const HDSWaConverter& conv, Progress& progress, std::string& gtkwPath) {
  std::string dump;
  HUTFile(o.output).getFullPath(dump);
  progress.stage("writing save file");
  try {
    gtkwPath = HDSWaGtkwWriter(conv.getWcfgModel(), dump).write();
  } catch (const std::exception& e) {
    fail(progress.fileOf(progress.current()), e.what());
    return false;
  }
  return true;
}

int convert(const Options& o) {
  HDSWaConverter conv(o.input, o.output);
  Progress progress(o, !o.quiet && ::isatty(2) && isLargeInput(o.input));
  conv.setProgress([&progress](const std::string& stage) { progress.stage(stage); });
  int result = 0;
  std::string converterLine, converterText;
  try {
    CaptureStderr capture;
    result = conv.convert(o.wcfg);
    converterLine = capture.text();
    converterText = capture.raw();
  } catch (const HEXAll& e) {
    // A catalogue message already says what went wrong, and a reading error where in the
    // file on the next line; the stage says with which file.
    fail(progress.fileOf(progress.current()), e.what());
    return 1;
  } catch (const std::exception& e) {
    fail(progress.fileOf(progress.current()), e.what());
    return 1;
  }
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
  std::string gtkwPath;
  if (o.gtkw && !writeSaveFile(o, conv, progress, gtkwPath)) return 1;
  if (!o.quiet) std::cout << summary(o, conv, gtkwPath) << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    bool done = false;
    options = parseArgs(argc, argv, done);
    if (done) return 0;
    resolveOutput(options);
  } catch (const UsageError& e) {
    std::cerr << "wfv2wdb: " << e.text << " (see wfv2wdb --help)" << std::endl;
    return 2;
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
