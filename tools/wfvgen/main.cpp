// wfvgen: writes a synthetic DSP wave data file (.wfv) from a seed.
#include <cstdint>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <string>

#include "platform/ut/HUTSignals.h"
#include "tools/common/CommandLine.h"
#include "tools/wfvgen/WfvGenerator.h"

namespace {

// The binary variant numbers signals in 16 bits, so 65535 is the most signals `--signals` and
// `--clocks` may ask for.
constexpr std::uint64_t kMaxSignals = 65535;  // the binary variant numbers signals in 16 bits
constexpr std::uint64_t kMaxTime = std::numeric_limits<std::int32_t>::max();  // times are 32-bit

// Parses a comma-separated list such as "8,16,32" into {8, 16, 32}; any bad item or malformed list
// throws UsageError, which names the offending text.
std::vector<int> parseWidths(const std::string& list) {
  std::vector<int> widths;
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ',')) {
    // Allowing at most three digits before std::stoi keeps an item like "99999999999" from making
    // stoi throw out_of_range instead of giving the usage message.
    if (item.empty() || item.size() > 3 || item.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(item) < 1 || std::stoi(item) > 128) {
      throw UsageError("'" + printable(item) + "' is not a width from 1 to 128");
    }
    widths.push_back(std::stoi(item));
  }
  // std::getline yields no empty item for a trailing comma, so "8,16," would pass the loop as {8,
  // 16}; this check refuses it, as well as an empty list.
  if (widths.empty() || list.back() == ',') throw UsageError("'" + printable(list) + "' is not a list of widths");
  return widths;
}

// The first scope of every signal name: one part of a path, nothing that ends a field or a line.
void checkBase(const std::string& base, const std::string& from) {
  bool control = false;
  // The cast to unsigned char keeps bytes from 0x80 up from counting as control characters where
  // char is signed.
  for (char c : base) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  if (base.empty() || control || base.find_first_of("/;") != std::string::npos) {
    throw UsageError(from + "'" + printable(base) + "' cannot be a scope name (no '/', ';' or control characters)");
  }
}

std::string baseOf(const std::string& output) {
  const auto slash = output.find_last_of('/');
  const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // A dot at position 0 is kept, so "out/.wfv" gives ".wfv" rather than an empty name, while
  // "dir/run.wfv" gives "run".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv) {
  HUTSignals::install();
  WfvGenConfig cfg;
  // The counts are read as 64-bit values so that the parser's range checks apply before they are
  // narrowed to int; 65535 fits an int.
  std::uint64_t signals = static_cast<std::uint64_t>(cfg.signals), clocks = 1;
  CommandLine cl("wfvgen", "[options] OUTPUT.wfv",
                 "Writes a synthetic DSP wave data file, reproducible from its seed.");
  cl.flag("--binary", "write the binary variant (default: text)", cfg.binary);
  cl.whole("--seed", "N", "random seed (default 1)", cfg.seed, 0, std::numeric_limits<std::uint64_t>::max());
  cl.whole("--signals", "N", "number of signals, clocks included, 1 to 65535 (default 8)", signals, 1, kMaxSignals);
  cl.whole("--clocks", "N", "how many of them are clocks; at least one signal carries data (default 1)", clocks, 0,
           kMaxSignals - 1);
  cl.whole("--samples", "N", "data samples in total, given to the other signals in turn (default 1000)", cfg.samples,
           0, std::numeric_limits<std::uint64_t>::max());
  cl.custom("--widths", "W[,W...]", "widths in bits (1 to 128), cycled over the signals (default: a mixed set)",
            [&cfg](const std::string& v) { cfg.widths = parseWidths(v); });
  cl.flag("--time-tags", "times are sample numbers scaled by the clock period", cfg.timeTags);
  cl.real("--unknown-rate", "R", "share of unknown (X) values, 0 to 1 (default 0.01)", cfg.unknownRate, 0.0, 1.0);
  cl.custom("--base", "NAME", "first scope of every signal name (default: the output's base name)",
            [&cfg](const std::string& v) {
              checkBase(v, "");
              cfg.base = v;
            });
  cl.operands(1, 1, "output file");
  cl.epilogue("Exit status: 0 written, 1 the file could not be written, 2 usage error.");
  if (!cl.parse(argc, argv)) return cl.exitStatus();

  const std::string output = cl.operandList()[0];
  cfg.signals = static_cast<int>(signals);
  // A count the signals cannot hold is refused, not cut down; the default just fits.
  if (!cl.given("--clocks")) clocks = signals > 1 ? 1 : 0;
  // Since signals is at least 1, signals - 1 cannot wrap; with `--signals 1` the default number of
  // clocks becomes 0.
  if (clocks > signals - 1) {
    return cl.usageError("--clocks " + std::to_string(clocks) + " leaves no data signal among " +
                         countOf(signals, "signal") + " (at most " + std::to_string(signals - 1) + ")");
  }
  cfg.clocks = static_cast<int>(clocks);
  const std::uint64_t data = signals - clocks;
  // Data samples go to the data signals in turn, so the last one lands at time (samples - 1) /
  // data; for example, 10 samples over 3 data signals end at time 3. A count of 0 is skipped so
  // that samples - 1 cannot wrap.
  if (cfg.samples > 0 && (cfg.samples - 1) / data > kMaxTime) {
    return cl.usageError("--samples " + std::to_string(cfg.samples) + " needs times beyond " +
                         std::to_string(kMaxTime) + " for " + countOf(data, "data signal"));
  }
  if (!cl.given("--base")) {
    try {
      cfg.base = baseOf(output);
      checkBase(cfg.base, "the output's base name ");
    } catch (const UsageError& e) {
      // The checker's message gains "; give --base" so the user knows how to get past a base name
      // that cannot be used.
      return cl.usageError(std::string(e.what()) + "; give --base");
    }
  }
  std::string error;
  try {
    if (WfvGenerator(cfg).write(output, &error)) return 0;
  } catch (const std::bad_alloc&) {
    error = "out of memory while writing the wave data";
  }
  std::cerr << "wfvgen: " << printable(output) << ": " << error << std::endl;
  return 1;
}
