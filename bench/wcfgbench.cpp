// wcfgbench: what the wave configuration and the GTKWave save file cost wfv2wdb.
//
//   savefile    wfv2wdb with and without --gtkw on many one-bit signals: 65,535 (the
//               most wfvgen makes; first conversion, then again over the configuration
//               it wrote) and --signals N written here (default 1,000,000; first
//               conversion only). Peak resident memory of each run, and the ratio.
//               Target: --gtkw within 1.5 times the memory without it.
//   attributes  wfv2wdb over an earlier .wcfg whose one matching entry has 1024
//               attributes (the most the XML reader accepts; carried over), 40,000 and
//               200,000 (refused, naming the line and the limit). Time of each.
//               Target: the 200,000 case within 10 times the 40,000 one (linear time
//               gives 5, the square 25; both are mostly the start of the process).
//
// Each figure is the best of --repeat runs (the machine is shared and noisy).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/wfvgen/WfvGenerator.h"

namespace fs = std::filesystem;

namespace {

using Run = bench::ProgramRun;

// Runs `argv` with its output discarded; its exit status, time and peak resident memory.
Run runProgram(const std::vector<std::string>& argv) { return bench::runProgram(argv, false); }

// The best of `repeat` runs of the command (least time, and least peak memory).
Run best(int repeat, const std::vector<std::string>& argv, const std::string& before = "",
         const std::string& wcfg = "") {
  Run out;
  for (int i = 0; i < repeat; ++i) {
    if (!wcfg.empty()) fs::copy_file(before, wcfg, fs::copy_options::overwrite_existing);
    const Run r = runProgram(argv);
    if (i == 0) out = r;
    out.seconds = std::min(out.seconds, r.seconds);
    out.peakKiB = std::min(out.peakKiB, r.peakKiB);
    if (r.status != out.status) out.status = -1;
  }
  return out;
}

// `n` one-bit signals under one scope, two samples each.
bool writeManySignals(const std::string& path, unsigned long n) {
  std::ofstream out(path, std::ios::binary);
  out << "1\n0\n0\n" << n << "\n";
  const std::string base = fs::path(path).stem().string();
  for (unsigned long i = 0; i < n; ++i) out << "/" << base << "/t/s" << i << ";1;0;0;0;0;0;0;0;1;1;2;1\n";
  for (unsigned long i = 0; i < n; ++i) out << "0 " << i << " 1\n2 " << i << " 0\n";
  return static_cast<bool>(out);
}

bool savefile(const fs::path& scratch, int repeat, unsigned long large) {
  std::printf("Save file (--gtkw): peak resident memory of wfv2wdb, best of %d\n", repeat);
  std::printf("%-30s %12s %12s %7s %s\n", "input", "without MB", "--gtkw MB", "ratio", "target <= 1.50");
  struct Input {
    std::string label;
    std::string path;
    bool again;
  };
  std::vector<Input> inputs;
  WfvGenConfig cfg;
  cfg.seed = 3;
  cfg.signals = 65535;
  cfg.clocks = 1;
  cfg.samples = 65535;
  cfg.widths = {1};
  cfg.base = "many";
  const std::string many = (scratch / "many.wfv").string();
  if (!WfvGenerator(cfg).write(many)) return false;
  inputs.push_back({"65,535 signals (wfvgen)", many, true});
  if (large > 0) {
    const std::string path = (scratch / "large.wfv").string();
    if (!writeManySignals(path, large)) return false;
    inputs.push_back({std::to_string(large) + " signals", path, false});
  }
  bool met = true;
  for (const Input& in : inputs) {
    for (bool again : {false, true}) {
      if (again && !in.again) continue;
      const fs::path wcfg = fs::path(in.path).replace_extension(".wcfg");
      Run runs[2];
      for (int gtkw = 0; gtkw < 2; ++gtkw) {
        std::vector<std::string> argv = {WFV2WDB_PATH, "-q"};
        if (gtkw) argv.push_back("--gtkw");
        argv.push_back(in.path);
        if (!again) fs::remove(wcfg);
        // Again: over the configuration the first conversion wrote, the same each time.
        const std::string kept = (scratch / (fs::path(in.path).stem().string() + "-kept.wcfg")).string();
        if (again) {
          if (!fs::exists(kept)) {
            if (runProgram({WFV2WDB_PATH, "-q", in.path}).status != 0) return false;
            fs::copy_file(wcfg, kept, fs::copy_options::overwrite_existing);
          }
          runs[gtkw] = best(repeat, argv, kept, wcfg.string());
        } else {
          Run b;
          for (int i = 0; i < repeat; ++i) {
            fs::remove(wcfg);
            const Run r = runProgram(argv);
            if (i == 0 || r.peakKiB < b.peakKiB) b = r;
          }
          runs[gtkw] = b;
        }
        if (runs[gtkw].status != 0) {
          std::fprintf(stderr, "wcfgbench: wfv2wdb failed on %s\n", in.path.c_str());
          return false;
        }
      }
      const double ratio = static_cast<double>(runs[1].peakKiB) / static_cast<double>(runs[0].peakKiB);
      const bool ok = ratio <= 1.5;
      met = met && ok;
      std::printf("%-30s %12.1f %12.1f %7.2f %s\n", (in.label + (again ? ", again" : "")).c_str(),
                  runs[0].peakKiB / 1024.0, runs[1].peakKiB / 1024.0, ratio, ok ? "met" : "MISSED");
    }
  }
  return met;
}

bool attributes(const fs::path& scratch, int repeat) {
  std::printf("\nEarlier configuration with one entry of many attributes: wfv2wdb, best of %d\n", repeat);
  std::printf("%-12s %10s %10s %s\n", "attributes", "MB", "seconds", "result");
  const std::string wfv = (scratch / "attrs.wfv").string();
  {
    std::ofstream out(wfv);
    out << "1\n0\n0\n2\n/attrs/t/a;1;0;0;0;0;0;0;0;1;1;2;1\n/attrs/t/b;4;0;0;0;0;0;0;0;2;1;2;1\n0 0 1\n0 1 0101\n";
  }
  const std::string wcfg = (scratch / "attrs.wcfg").string();
  double seconds[3] = {};
  const unsigned long counts[3] = {1024, 40000, 200000};
  for (int k = 0; k < 3; ++k) {
    const std::string before = (scratch / ("attrs-" + std::to_string(counts[k]) + ".wcfg")).string();
    {
      std::ofstream out(before);
      out << "<wave_config>\n<wvobject fp_name=\"/attrs/t/a\"";
      for (unsigned long i = 1; i < counts[k]; ++i) out << " u" << i << "=\"" << i << "\"";
      out << "><obj_property name=\"Radix\">BINARYRADIX</obj_property></wvobject>\n</wave_config>\n";
    }
    const Run r = best(repeat, {WFV2WDB_PATH, "-q", wfv}, before, wcfg);
    seconds[k] = r.seconds;
    std::printf("%-12lu %10.3f %10.3f %s\n", counts[k], static_cast<double>(fs::file_size(before)) / 1e6, r.seconds,
                r.status == 0 ? "carried over" : r.status == 1 ? "refused" : "FAILED");
    if ((k == 0) != (r.status == 0)) return false;
  }
  const double ratio = seconds[2] / seconds[1];
  std::printf("200,000 / 40,000: %.2f (target <= 10) %s\n", ratio, ratio <= 10 ? "met" : "MISSED");
  return ratio <= 10;
}

const char* kUsage =
    "usage: wcfgbench [--repeat N] [--signals N] [--scratch DIR]\n"
    "Measures the memory --gtkw adds to wfv2wdb, and earlier configurations of many attributes.\n"
    "Defaults: --repeat 3, --signals 1000000 (0 leaves that input out), a scratch folder in the\n"
    "system's temp dir (about 1 GB of files for 1,000,000 signals).\n";

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  unsigned long large = 1000000;
  fs::path under = fs::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--signals" && i + 1 < argc) {
      large = std::strtoul(argv[++i], nullptr, 10);
    } else if (a == "--scratch" && i + 1 < argc) {
      under = argv[++i];
    } else {
      std::fputs(kUsage, a == "--help" ? stdout : stderr);
      return a == "--help" ? 0 : 2;
    }
  }
  const fs::path scratch = bench::makeScratch(under, "wcfgbench");
  if (scratch.empty()) return 1;
  const bool saveMet = savefile(scratch, repeat, large);
  const bool attrsMet = attributes(scratch, repeat);
  fs::remove_all(scratch);
  std::printf("\n%s\n", saveMet && attrsMet ? "All targets met." : "Some targets MISSED.");
  return saveMet && attrsMet ? 0 : 1;
}
