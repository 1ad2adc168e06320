// wavediffbench: wavediff comparing two VCD files of millions of value changes, against
// wfv2wdb converting the same data, and its memory as the files grow tenfold.
//
// The data is generated with the wfvgen generator into a scratch folder: 64 signals
// of mixed widths (1 to 128 bits) and a clock, as the DSP tool writes them. wfv2wdb
// converts it into a database (a VCD file); a copy of that database stands for an HDL
// simulation's dump of the same signals. Each program runs in a process of its own
// started from here:
//   wfv2wdb   wfv2wdb -q IN.wfv: seconds and peak memory.
//   wavediff  wavediff -q A.wdb B.wdb, the two VCD files (both read whole, every value
//             change compared): seconds, peak memory, and its time against wfv2wdb's
//             (goal: within 2x).
//   model     wavediff -q IN.wfv A.wdb, a wave data file against a VCD, for reference.
// Then the same on a tenth of the samples: wavediff's memory may not grow with the
// files (goal: the tenfold files add at most a quarter, or 4 MiB). Peak memory is the
// kernel's high-water mark of resident memory and, sampled every millisecond, RssAnon
// (resident memory less mapped files). It removes every file it wrote.
//
// The machine is shared and noisy: the goals are ratios taken within one run.
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/wfvgen/WfvGenerator.h"

namespace fs = std::filesystem;

namespace {

using Run = bench::ProgramRun;

// The value changes of a VCD file: its lines after the declarations that are no time
// stamp and no keyword.
std::uint64_t valueChanges(const fs::path& vcd) {
  std::ifstream in(vcd);
  std::string line;
  bool body = false;
  std::uint64_t n = 0;
  while (std::getline(in, line)) {
    if (!body) {
      body = line.rfind("$enddefinitions", 0) == 0;
      continue;
    }
    if (!line.empty() && line[0] != '#' && line[0] != '$') ++n;
  }
  return n;
}

struct Scratch {
  fs::path dir;  // made by bench::makeScratch, so never a folder of the user's
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }
double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

struct Measured {
  std::uint64_t changes = 0;
  std::uint64_t vcdBytes = 0;
  Run convert, diff, model;
};

// Generates `samples` samples, converts them and compares; false when a step failed.
bool measure(const Scratch& scratch, const std::string& base, std::uint64_t samples, bool withModel, int repeat,
             Measured& m) {
  WfvGenConfig cfg;
  cfg.seed = 42;
  cfg.signals = 64;
  cfg.clocks = 1;
  cfg.samples = samples;
  cfg.base = base;
  const fs::path wfv = scratch.dir / (base + ".wfv");
  const fs::path a = scratch.dir / (base + ".wdb");
  const fs::path b = scratch.dir / (base + "-copy.wdb");
  std::string error;
  if (bench::stopRequested() || !WfvGenerator(cfg).write(wfv.string(), &error)) {
    std::fprintf(stderr, "wavediffbench: cannot write %s: %s\n", wfv.c_str(), bench::stopRequested() ? "interrupted" : error.c_str());
    return false;
  }
  m.convert = bench::bestRun(repeat, {WFV2WDB_PATH, "-q", "--no-wcfg", wfv.string()});
  if (!m.convert.ok) {
    std::fprintf(stderr, "wavediffbench: wfv2wdb failed on %s\n", wfv.c_str());
    return false;
  }
  std::error_code ec;
  fs::copy_file(a, b, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "wavediffbench: cannot copy %s: %s\n", a.c_str(), ec.message().c_str());
    return false;
  }
  m.changes = valueChanges(a);
  m.vcdBytes = fs::file_size(a);
  m.diff = bench::bestRun(repeat, {WAVEDIFF_PATH, "-q", a.string(), b.string()});
  if (withModel) m.model = bench::bestRun(repeat, {WAVEDIFF_PATH, "-q", wfv.string(), a.string()});
  fs::remove(wfv, ec);
  fs::remove(a, ec);
  fs::remove(b, ec);
  if (!m.diff.ok || (withModel && !m.model.ok)) {
    std::fprintf(stderr, "wavediffbench: wavediff did not find the files identical (status %d, %d)\n", m.diff.status,
                 m.model.status);
    return false;
  }
  return true;
}

const char* kUsage =
    "usage: wavediffbench [--samples N] [--repeat N] [--scratch DIR]\n"
    "Measures wavediff comparing two VCD files of the database wfv2wdb writes from N generated\n"
    "samples (default 10000000, about as many value changes), against wfv2wdb's conversion of\n"
    "the same data, and wavediff's memory on a tenth of the samples against that on all of them.\n"
    "Each program runs --repeat times (default 3): the shortest wall time counts, and the\n"
    "highest peak of memory.\n"
    "Needs about 2.5 GB of free space for the default (scratch folder in the system's temp dir).\n";

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t samples = 10000000;
  int repeat = 3;
  fs::path under = fs::temp_directory_path();
  Scratch scratch;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--samples" && i + 1 < argc) {
      samples = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = static_cast<int>(std::min<unsigned long long>(std::strtoull(argv[++i], nullptr, 10), 1000));
    } else if (a == "--scratch" && i + 1 < argc) {
      under = argv[++i];
    } else {
      std::fputs(kUsage, a == "--help" ? stdout : stderr);
      return a == "--help" ? 0 : 2;
    }
  }
  if (samples < 10 || repeat < 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  scratch.dir = bench::makeScratch(under, "wavediffbench");
  if (scratch.dir.empty()) return 1;
  bench::stopOnSignals();

  Measured small, large;
  if (!measure(scratch, "small", samples / 10, false, repeat, small) ||
      !measure(scratch, "large", samples, true, repeat, large)) {
    return 1;
  }
  std::printf("wavediff on two VCD files (the database of %llu generated samples of 64 signals and a copy)\n",
              static_cast<unsigned long long>(samples));
  std::printf("against wfv2wdb converting the same data; best of %d runs, wall time in seconds\n\n", repeat);
  std::printf("%-34s %12s %9s %9s %9s %9s\n", "", "changes", "seconds", "cpu s", "rss MiB", "anon MiB");
  auto row = [](const char* what, const std::string& changes, const Run& r) {
    std::printf("%-34s %12s %9.3f %9.3f %9.1f %9.1f\n", what, changes.c_str(), r.seconds, r.cpu, mib(r.peakKiB),
                mib(r.peakAnonKiB));
  };
  row("wfv2wdb IN.wfv (writes A.wdb)", "", large.convert);
  row("wavediff A.wdb B.wdb (2 x VCD)", std::to_string(large.changes), large.diff);
  row("wavediff IN.wfv A.wdb", "", large.model);
  row("wavediff, a tenth of the samples", std::to_string(small.changes), small.diff);
  std::printf("\nEach VCD file: %.1f MB, %llu value changes.\n", mb(large.vcdBytes),
              static_cast<unsigned long long>(large.changes));

  const double ratio = large.diff.seconds / large.convert.seconds;
  const double cpuRatio = large.diff.cpu / std::max(large.convert.cpu, 1e-9);
  const bool fast = ratio <= 2.0;
  const long before = small.diff.peakKiB, after = large.diff.peakKiB;
  const bool flat = after <= before + std::max(before / 4, 4096L);
  std::printf("%s: wavediff within 2x of wfv2wdb on the same data (%.2fx the wall time, %.2fx the cpu time)\n",
              fast ? "met" : "MISSED", ratio, cpuRatio);
  std::printf("%s: wavediff's memory flat in the file size (%.1f -> %.1f MiB for tenfold files)\n",
              flat ? "met" : "MISSED", mib(before), mib(after));
  return fast && flat ? 0 : 3;
}
