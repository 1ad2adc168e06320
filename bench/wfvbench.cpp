// wfvbench: how fast .wfv wave data is read, and how much memory the records take.
//
// For each input (64 signals of mixed widths; 1M and 10M samples; text and binary;
// and 65535 signals, the most a file may have),
// generated with the wfvgen generator into a scratch folder, it measures in a child
// process of its own:
//   read   HDSWaUtils::getDataFromFile on the file;
//   floor  building the very same records (same pairs, same maps, same clock
//          synthesis) from samples already in memory, with no file at all.
//   convert HDSWaConverter::convert(true) through records (Reading::Records) on the
//          file: reading, the waveform database and the wave configuration, compared
//          with reading alone in time and in peak resident memory (also for an input
//          whose waves are all 64 bits wide). The converter's default, streaming, is
//          measured by streambench.
// It prints samples per second, input MB/s, peak resident memory per sample and the
// ratios. The machine is shared and noisy, so each figure is the best of --repeat
// runs and the targets are ratios taken within one run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/wfvgen/WfvGenerator.h"
#include "waveviewer/HDSWaAbstractData.h"
#include "waveviewer/HDSWaConverter.h"
#include "waveviewer/HDSWaUtils.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using Block = unsigned long;

struct Result {
  double seconds = 0;
  double samples = 0;
  long peakKiB = 0;
  bool ok = false;
};

// Runs `work` in a child process so that its peak resident memory is its own.
Result inChild(const std::function<Result()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Result r = work();
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    r.peakKiB = ru.ru_maxrss;
    if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Result r;
  const bool got = read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

double countSamples(const HSTVector<HDDspWaveData*>& waves) {
  double n = 0;
  for (const HDDspWaveData* w : waves) n += static_cast<double>(w->samples.size());
  return n;
}

// The time since `t0` and the records' sample count; the records are then released
// outside the timed part.
Result finish(Clock::time_point t0, HSTVector<HDDspWaveData*>& waves) {
  Result r;
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.samples = countSamples(waves);
  deleteRecords(waves);
  return r;
}

Result timeRead(const std::string& path) {
  HSTVector<HDDspWaveData*> waves;
  bool tags = false, full = false;
  const auto t0 = Clock::now();
  HDSWaUtils::getDataFromFile(path, waves, tags, full);
  return finish(t0, waves);
}

// The samples of a generated file, held compactly in memory, ready to become records.
struct MemSamples {
  struct Item {
    std::int32_t time;
    std::uint16_t index;
    bool unknown;
    std::uint32_t blockOffset;
  };
  std::vector<Item> items;
  std::vector<Block> blocks;
};

MemSamples collect(const WfvGenerator& gen) {
  MemSamples mem;
  gen.forEachSample([&](const WfvGenSample& s) {
    const std::size_t width = s.bits.size();
    mem.items.push_back({s.time, s.index, s.unknown, static_cast<std::uint32_t>(mem.blocks.size())});
    const std::size_t nblocks = (width + 63) / 64;
    mem.blocks.resize(mem.blocks.size() + nblocks, 0);
    Block* b = mem.blocks.data() + mem.items.back().blockOffset;
    for (std::size_t i = 0; i < width; ++i) {
      if (s.bits[i] == '1') b[i / 64] |= Block(1) << (i % 64);
    }
  });
  return mem;
}

Result timeFloor(const WfvGenerator& gen) {
  const MemSamples mem = collect(gen);
  const bool tags = gen.config().timeTags;
  const double sampleCount = gen.steps() > 0 ? static_cast<double>(gen.steps() - 1) : 0.0;
  const auto t0 = Clock::now();
  HSTVector<HDDspWaveData*> waves;
  for (const WfvGenSignal& s : gen.signals()) {
    auto* w = new HDDspWaveData;
    w->name = s.name;
    w->displayName = s.name;
    w->width = s.width;
    w->isClock = s.isClock;
    w->clockPeriod = gen.clockPeriod();
    w->sampleCount = tags ? sampleCount * gen.clockPeriod() : sampleCount;
    w->timeScale = 1.0;
    waves.push_back(w);
    if (w->isClock) HDSWaUtils::getClkSample(w, tags);
  }
  for (const MemSamples::Item& it : mem.items) {
    HDDspWaveData& w = *waves[it.index];
    const std::size_t width = static_cast<std::size_t>(w.width);
    auto* pair = new HDDspDataValidPair;
    pair->data.resize(width);
    const Block* b = mem.blocks.data() + it.blockOffset;
    boost::from_block_range(b, b + (width + 63) / 64, pair->data);
    pair->valid.resize(1, !it.unknown);
    const double t = tags ? it.time * gen.clockPeriod() : it.time;
    auto slot = w.samples.emplace_hint(w.samples.end(), 2.0 * t, nullptr);
    delete slot->second;
    slot->second = pair;
  }
  return finish(t0, waves);
}

Result timeConvert(const std::string& path, const std::string& wdbPath) {
  Result r;
  HDSWaConverter converter(path, wdbPath);
  converter.setReading(HDSWaConverter::Reading::Records);
  const auto t0 = Clock::now();
  if (converter.convert(true) != 0) _exit(1);
  // Like reading alone, the waves are released outside the timed part.
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  for (const HDSWaAbstractData* w : converter.getWaves()) r.samples += static_cast<double>(w->getSamples().size());
  return r;
}

Result best(int repeat, const std::function<Result()>& work) {
  Result bestRun;
  for (int i = 0; i < repeat; ++i) {
    const Result r = inChild(work);
    if (!r.ok) return r;
    if (i == 0 || r.seconds < bestRun.seconds) bestRun = r;
  }
  return bestRun;
}

const char* kUsage =
    "usage: wfvbench [--repeat N] [--samples N[,N...]] [--scratch DIR]\n"
    "Measures reading .wfv wave data against building the same records from memory.\n"
    "Defaults: --repeat 3, --samples 1000000,10000000, scratch folder in the system's temp dir.\n";

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::vector<unsigned long long> sizes = {1000000ULL, 10000000ULL};
  fs::path under = fs::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--samples" && i + 1 < argc) {
      sizes.clear();
      for (char* tok = std::strtok(argv[++i], ","); tok; tok = std::strtok(nullptr, ",")) {
        sizes.push_back(std::strtoull(tok, nullptr, 10));
      }
    } else if (a == "--scratch" && i + 1 < argc) {
      under = argv[++i];
    } else {
      std::fputs(kUsage, a == "--help" ? stdout : stderr);
      return a == "--help" ? 0 : 2;
    }
  }
  const fs::path scratch = bench::makeScratch(under, "wfvbench");
  if (scratch.empty()) return 1;

  struct Input {
    const char* label;
    unsigned long long samples;
    bool binary;
    std::vector<int> widths;  // empty: the mixed set
    unsigned signals = 64;
  };
  std::vector<Input> inputs;
  for (const unsigned long long n : sizes) {
    inputs.push_back({"text", n, false, {}});
    inputs.push_back({"binary", n, true, {}});
  }
  inputs.push_back({"bin64", sizes.back(), true, {64}});
  // As many signals as a file may have: the conversion must stay linear in them too.
  inputs.push_back({"many", sizes.front(), false, {}, 65535});

  bool allMet = true;
  std::printf("Reading (best of %d; floor = the same records built from memory)\n", repeat);
  std::printf("%-7s %-7s %9s %9s %12s %8s %9s %9s %7s %s\n", "input", "samples", "file MB", "read s", "samples/s",
              "MB/s", "B/sample", "floor s", "ratio", "target");
  std::vector<std::pair<Input, Result>> reads;
  for (const Input& in : inputs) {
    WfvGenConfig cfg;
    cfg.seed = 42;
    cfg.signals = in.signals;
    cfg.clocks = 1;
    cfg.samples = in.samples;
    cfg.binary = in.binary;
    cfg.widths = in.widths;
    cfg.base = std::string(in.label) + "_" + std::to_string(in.samples);
    const WfvGenerator gen(cfg);
    const std::string path = (scratch / (cfg.base + ".wfv")).string();
    if (!gen.write(path)) {
      std::fprintf(stderr, "wfvbench: cannot write %s\n", path.c_str());
      return 1;
    }
    const double mb = static_cast<double>(fs::file_size(path)) / 1e6;
    const Result read = best(repeat, [&] { return timeRead(path); });
    const Result floor = best(repeat, [&] { return timeFloor(gen); });
    if (!read.ok || !floor.ok) {
      std::fprintf(stderr, "wfvbench: a measurement failed\n");
      return 1;
    }
    reads.emplace_back(in, read);
    const double ratio = read.seconds / floor.seconds;
    const double bytesPerSample = read.peakKiB * 1024.0 / read.samples;
    const double maxRatio = in.binary ? 1.5 : 2.0;
    // The reading targets are for the usual few signals; with many, only the conversion's ratio below counts.
    const bool targeted = in.signals == 64;
    const bool met = !targeted || (ratio <= maxRatio && bytesPerSample <= 250.0);
    allMet = allMet && met;
    std::printf("%-7s %-7.0e %9.1f %9.3f %12.3e %8.1f %9.1f %9.3f %7.2f ", in.label, static_cast<double>(in.samples), mb,
                read.seconds, read.samples / read.seconds, mb / read.seconds, bytesPerSample, floor.seconds, ratio);
    if (targeted) {
      std::printf("%s (<= %.1fx floor, <= 250 B)\n", met ? "met" : "MISSED", maxRatio);
    } else {
      std::printf("(no target)\n");
    }
  }

  std::printf("\nFull conversion through records, convert(true): .wdb and .wcfg (best of %d)\n", repeat);
  std::printf("%-7s %-7s %9s %9s %7s %11s %11s %7s %s\n", "input", "samples", "read s", "conv s", "ratio", "read MiB",
              "conv MiB", "ratio", "target");
  for (const auto& [in, read] : reads) {
    const std::string base = std::string(in.label) + "_" + std::to_string(in.samples);
    const std::string path = (scratch / (base + ".wfv")).string();
    const std::string wdb = (scratch / (base + ".wdb")).string();
    const Result conv = best(repeat, [&] { return timeConvert(path, wdb); });
    if (!conv.ok) {
      std::fprintf(stderr, "wfvbench: conversion of %s failed\n", path.c_str());
      return 1;
    }
    const double timeRatio = conv.seconds / read.seconds;
    const double memRatio = static_cast<double>(conv.peakKiB) / static_cast<double>(read.peakKiB);
    const bool met = timeRatio <= 2.5 && memRatio <= 1.5;
    allMet = allMet && met;
    std::printf("%-7s %-7.0e %9.3f %9.3f %7.2f %11.1f %11.1f %7.2f %s (<= 2.5x time, <= 1.5x memory)\n", in.label,
                static_cast<double>(in.samples), read.seconds, conv.seconds, timeRatio, read.peakKiB / 1024.0,
                conv.peakKiB / 1024.0, memRatio, met ? "met" : "MISSED");
    fs::remove(path);
    fs::remove(wdb);
    fs::remove(scratch / (base + ".wcfg"));
  }
  fs::remove_all(scratch);
  return allMet ? 0 : 3;
}
