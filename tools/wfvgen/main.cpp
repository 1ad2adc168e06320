// wfvgen: writes a synthetic DSP wave data file (.wfv) from a seed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/wfvgen/WfvGenerator.h"

namespace {

const char* kUsage =
    "usage: wfvgen [options] OUTPUT.wfv\n"
    "Writes a synthetic DSP wave data file, reproducible from its seed.\n"
    "\n"
    "  --binary            write the binary variant (default: text)\n"
    "  --seed N            random seed (default 1)\n"
    "  --signals N         number of signals, clocks included (default 8)\n"
    "  --clocks N          how many of them are clocks (default 1)\n"
    "  --samples N         data samples in total, spread evenly over the other signals (default 1000)\n"
    "  --widths W[,W...]   widths in bits (1 to 128), cycled over the signals (default: a mixed set)\n"
    "  --time-tags         times are sample numbers scaled by the clock period\n"
    "  --unknown-rate R    share of unknown (X) values, 0 to 1 (default 0.01)\n"
    "  --base NAME         first scope of every signal name (default: the output's base name)\n"
    "  --help              show this text\n";

bool parseNumber(const char* s, unsigned long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(s, &end, 10);
  return s[0] != '-' && end != s && *end == '\0' && errno == 0;
}

int usageError(const std::string& what) {
  std::cerr << "wfvgen: " << what << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  WfvGenConfig cfg;
  std::string output;
  bool baseGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    unsigned long long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--binary") {
      cfg.binary = true;
    } else if (arg == "--time-tags") {
      cfg.timeTags = true;
    } else if ((arg == "--seed" || arg == "--signals" || arg == "--clocks" || arg == "--samples") && hasValue) {
      if (!parseNumber(argv[++i], n)) return usageError("bad number for " + arg + ": " + argv[i]);
      if (arg == "--seed") cfg.seed = n;
      if (arg == "--samples") cfg.samples = n;
      if (arg == "--signals") {
        if (n < 1 || n > 65535) return usageError("--signals must be 1 to 65535");
        cfg.signals = static_cast<int>(n);
      }
      if (arg == "--clocks") cfg.clocks = static_cast<int>(std::min<unsigned long long>(n, 65535));
    } else if (arg == "--widths" && hasValue) {
      std::stringstream ss(argv[++i]);
      std::string item;
      while (std::getline(ss, item, ',')) {
        if (!parseNumber(item.c_str(), n) || n < 1 || n > 128) return usageError("widths must be 1 to 128: " + item);
        cfg.widths.push_back(static_cast<int>(n));
      }
    } else if (arg == "--unknown-rate" && hasValue) {
      char* end = nullptr;
      cfg.unknownRate = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(cfg.unknownRate >= 0.0 && cfg.unknownRate <= 1.0)) {
        return usageError("--unknown-rate must be 0 to 1");
      }
    } else if (arg == "--base" && hasValue) {
      cfg.base = argv[++i];
      baseGiven = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return usageError("unknown option or missing value: " + arg);
    } else if (output.empty()) {
      output = arg;
    } else {
      return usageError("more than one output file given");
    }
  }
  if (output.empty()) return usageError("no output file given");
  if (!baseGiven) {
    const auto slash = output.find_last_of('/');
    std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    cfg.base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  }
  const WfvGenerator gen(cfg);
  if (!gen.write(output)) {
    std::cerr << "wfvgen: cannot write " << output << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}
