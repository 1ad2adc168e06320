// streambench: wfv2wdb's streaming conversion against the cost of its own output,
// against the conversion through records of every sample, against the suite's own
// entry point (HDSWaConverter::convert) and beside GTKWave's vcd2fst.
//
// The inputs are generated with the wfvgen generator into a scratch folder: 64
// signals of mixed widths (1 to 128 bits) and a clock, in time order as the DSP tool
// writes them; the text and the binary variant of each hold the same samples and
// convert to the same database. In one run it measures, each program in a process
// of its own started from here:
//   floor    copying the database wfv2wdb wrote into a new file beside it (read and
//            write, as cat does): what writing the output costs at the least.
//   database wfv2wdb --no-wcfg INPUT: the best of --repeat runs (wall seconds), and the
//            ratio to the floor, for either variant. The scratch folder should be on a
//            memory file system (--scratch /dev/shm) so that no disk is timed; the
//            machine's load average is printed with the figures.
//   stream   wfv2wdb INPUT (streaming, with the configuration), best of --repeat runs:
//            seconds, input MB/s, and the peak anonymous memory (RssAnon: resident
//            memory less the pages of mapped files, sampled every millisecond).
//   records  wfv2wdb --no-stream INPUT: seconds and peak resident memory, and the
//            stream's speed-up and memory saving against it.
//   suite    HDSWaConverter(INPUT, OUTPUT).convert(true), as the suite calls it, in a
//            process of its own (this program started again), best of --repeat runs: seconds and peak
//            resident memory against wfv2wdb's, and the same .wdb and .wcfg bytes.
//   vcd2fst  GTKWave's converter turning the .wdb written into its own database.
// Then the stream's anonymous memory alone on larger inputs (by default the binary
// variant with 100 M samples, about 1.1 GB, and a text input of about 1 GB), which
// must stay within 64 MB and flat from 10 M samples on. Then inputs made to blow
// memory or output up (--no-bombs leaves them out): times that go back all the time
// beside the longest clock the file admits, binary values far shorter than their
// signals' width, a signal given twice in every time step of a file of many signals,
// a clock bought with blank lines; their time, peak resident memory
// and database size, which must stay within the input's size plus 64 MB (memory) and
// 16 times the input plus 1 MB (database). It checks the free space before writing
// large inputs and removes every file it wrote.
//
// The machine is shared and noisy: the targets are ratios taken within one run.
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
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
#include <tuple>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/wfvgen/WfvGenerator.h"
#include "waveviewer/HDSWaConverter.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

using Run = bench::ProgramRun;

// Runs `argv` with its output discarded, `repeat` times; the shortest wall time, or -1
// when a run failed. Nothing is sampled meanwhile, so that only the program is timed.
// `output`, the file each run writes, is removed before each (untimed), so that every
// run writes a new file, as the floor's copy does, rather than also freeing the last
// run's pages when it replaces it.
double bestOf(int repeat, const std::vector<std::string>& argv, const std::string& output) {
  double best = -1;
  for (int i = 0; i < repeat && !bench::stopRequested(); ++i) {
    ::unlink(output.c_str());
    ::sync();
    const auto t0 = Clock::now();
    const pid_t pid = bench::startQuiet(argv);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (best < 0 || s < best) best = s;
  }
  return best;
}

// The floor: the bytes of `from` read and written to a new file `to`, as cat does; the
// shortest of `repeat` copies, or -1 when one failed.
double copyFloor(int repeat, const std::string& from, const std::string& to) {
  double best = -1;
  std::vector<char> buf(1 << 17);
  for (int i = 0; i < repeat && !bench::stopRequested(); ++i) {
    ::unlink(to.c_str());
    ::sync();
    const auto t0 = Clock::now();
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    for (ssize_t n = 0; ok && (n = ::read(in, buf.data(), buf.size())) != 0;) {
      ok = n > 0 && ::write(out, buf.data(), static_cast<std::size_t>(n)) == n;
    }
    if (in >= 0) ::close(in);
    if (out >= 0 && ::close(out) != 0) ok = false;
    if (!ok) return -1;
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (best < 0 || s < best) best = s;
  }
  ::unlink(to.c_str());
  return best;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

bool onMemoryFileSystem(const fs::path& dir) {
  struct statfs st {};
  return ::statfs(dir.c_str(), &st) == 0 && (st.f_type == TMPFS_MAGIC || st.f_type == RAMFS_MAGIC);
}

bool sameContent(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::vector<char> bx(1 << 20), by(1 << 20);
  for (;;) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
    if (x.gcount() == 0) return true;
  }
}

std::uint64_t freeBytes(const fs::path& dir) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// Removes the scratch folder with everything in it, however the run ends.
struct Scratch {
  fs::path dir;  // made by bench::makeScratch, so never a folder of the user's
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  void removeOutputs(const std::string& base) const {
    std::error_code ec;
    for (const char* ext : {".wdb", ".wcfg", ".fst"}) fs::remove(dir / (base + ext), ec);
  }
};

std::string generate(const Scratch& scratch, const std::string& base, std::uint64_t samples, bool binary) {
  WfvGenConfig cfg;
  cfg.seed = 42;
  cfg.signals = 64;
  cfg.clocks = 1;
  cfg.samples = samples;
  cfg.binary = binary;
  cfg.base = base;
  const std::string path = (scratch.dir / (base + ".wfv")).string();
  std::string error;
  if (bench::stopRequested() || !WfvGenerator(cfg).write(path, &error)) {
    std::fprintf(stderr, "streambench: cannot write %s: %s\n", path.c_str(), bench::stopRequested() ? "interrupted" : error.c_str());
    return "";
  }
  return path;
}

// The inputs made to blow memory or output up, written into `dir`.
struct Bomb {
  std::string label;
  std::string path;
  bool records;  // also through records: only where records hold the samples in bounds
  bool refused;  // the conversion must refuse it
  std::uint64_t clockSamples = 0;  // synthesised: each may add a time step to the database
};

std::string binaryHeader(std::int32_t signals) {
  std::string b = "0";
  for (std::int32_t v : {1, 0, signals}) b.append(reinterpret_cast<const char*>(&v), 4);
  return b;
}

std::string binarySignal(const std::string& name, std::uint16_t width, double sampleCount) {
  std::string b;
  const auto n = static_cast<std::int32_t>(name.size());
  b.append(reinterpret_cast<const char*>(&n), 4);
  b += name;
  const std::uint16_t words[8] = {width, 0, 0, 0, 0, 0, 0, 0};
  b.append(reinterpret_cast<const char*>(words), sizeof words);
  const double d[4] = {1.0, 10.0, sampleCount, 1.0};
  b.append(reinterpret_cast<const char*>(d), sizeof d);
  return b;
}

std::string binaryZero(std::int32_t time, std::uint16_t index) {
  std::string b(reinterpret_cast<const char*>(&time), 4);
  b.append(reinterpret_cast<const char*>(&index), 2);
  b += '\0';
  return b;
}

std::vector<Bomb> writeBombs(const fs::path& dir) {
  std::vector<Bomb> out;
  auto put = [&](const std::string& name, const std::string& content) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  };
  // About 1 MB whose times go back 87000 times (more than runs are merged side by
  // side) beside a clock of all the samples its bytes admit (64 per byte): through
  // records, every clock sample was held.
  std::string data = "d;1;0;0;0;0;0;0;0;1;1;200000;1\n";
  for (int i = 0; i < 87000; ++i) data += std::to_string(2 * i + 1) + " 1 1\n" + std::to_string(2 * i) + " 1 0\n";
  const std::size_t bytes = 8 + data.size() + std::string("clk;1;0;0;0;0;0;0;1;Inf;1;123456789;1\n").size();
  const std::uint64_t steps = (bytes * 64 - 1) / 2 - 64;
  const std::string back = "1\n1\n0\n2\nclk;1;0;0;0;0;0;0;1;Inf;1;" + std::to_string(steps) + ";1\n" + data;
  out.push_back({"1.8 MB, times back 87000 times, longest clock", put("back.wfv", back), true, false, 2 * steps + 1});
  // One signal of 65535 bits, 20000 values of a count byte each: about 140 KB.
  std::string wide = binaryHeader(1) + binarySignal("/w/v", 65535, 100000);
  for (int t = 0; t < 20000; ++t) wide += binaryZero(t, 0);
  out.push_back({"140 KB, one 65535-bit signal, 20000 short values", put("wide.wfv", wide), false, false});
  // 32767 such signals with one value each: about 2.1 MB.
  std::string many = binaryHeader(32767);
  for (int i = 0; i < 32767; ++i) many += binarySignal("/m/s" + std::to_string(i), 65535, 10);
  for (int i = 0; i < 32767; ++i) many += binaryZero(1, static_cast<std::uint16_t>(i));
  out.push_back({"2.1 MB, 32767 65535-bit signals, short values", put("many.wfv", many), false, false});
  // 20000 signals, and a signal given twice in each of 3000 time steps (its second time
  // falls in the same step): each such step is kept and written whole, which must cost
  // what the step holds, not what the file declares.
  std::string twice = "1\n1\n0\n20000\n";
  for (int i = 0; i < 20000; ++i) twice += "/t/s" + std::to_string(i) + ";1;0;0;0;0;0;0;0;1;10;3010;1\n";
  for (int k = 0; k < 3000; ++k) twice += std::to_string(k) + " 1 1\n" + std::to_string(k) + ".00001 1 0\n";
  out.push_back({"0.8 MB, 20000 signals, one given twice a step", put("twice.wfv", twice), true, false});
  // A clock of 64 million samples bought with a megabyte of blank lines.
  out.push_back({"1 MB of blank lines after a long clock",
                 put("padded.wfv", "1\n1\n0\n1\nclk;1;0;0;0;0;0;0;1;Inf;1;32000000;1\n" +
                                        std::string(std::size_t(1) << 20, '\n')),
                 true, true});
  return out;
}

// The suite's entry point, as the suite calls it; run as `streambench --convert-as-suite IN OUT.wdb`.
int convertAsSuite(const char* in, const char* out) {
  HDSWaConverter converter(in, out);
  return converter.convert(true) == 0 ? 0 : 1;
}

std::string selfPath() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("streambench") : p.string();
}

const char* kUsage =
    "usage: streambench [--samples N] [--repeat N] [--large-samples N] [--text-bytes N] [--no-records]\n"
    "                   [--no-large] [--no-bombs] [--scratch DIR]\n"
    "Measures wfv2wdb's streaming conversion against copying the database it writes (the\n"
    "floor), against the conversion through records (--no-stream) and beside vcd2fst, then\n"
    "its memory on large inputs. Defaults: --samples 10000000 (the speed table), --repeat 5\n"
    "(runs of each timing, the best counts), --large-samples 100000000 (a binary input of\n"
    "about 1.1 GB), --text-bytes 1000000000 (a text input of about 1 GB), scratch folder in\n"
    "the system's temp dir; give a memory file system (--scratch /dev/shm) so that the\n"
    "disk is not timed.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--convert-as-suite") return convertAsSuite(argv[2], argv[3]);
  std::uint64_t samples = 10000000, largeSamples = 100000000, textBytes = 1000000000;
  int repeat = 5;
  bool records = true, large = true, bombs = true;
  fs::path under = fs::temp_directory_path();
  Scratch scratch;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto number = [&] { return i + 1 < argc ? std::strtoull(argv[++i], nullptr, 10) : 0ULL; };
    if (a == "--samples") {
      samples = number();
    } else if (a == "--repeat") {
      repeat = static_cast<int>(std::min<unsigned long long>(number(), 1000));
    } else if (a == "--large-samples") {
      largeSamples = number();
    } else if (a == "--text-bytes") {
      textBytes = number();
    } else if (a == "--no-records") {
      records = false;
    } else if (a == "--no-large") {
      large = false;
    } else if (a == "--no-bombs") {
      bombs = false;
    } else if (a == "--scratch" && i + 1 < argc) {
      under = argv[++i];
    } else {
      std::fputs(kUsage, a == "--help" ? stdout : stderr);
      return a == "--help" ? 0 : 2;
    }
  }
  if (samples == 0 || repeat == 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  scratch.dir = bench::makeScratch(under, "streambench");
  if (scratch.dir.empty()) return 1;
  bench::stopOnSignals();
  const std::string wfv2wdb = WFV2WDB_PATH;
  const bool haveVcd2fst = std::system("command -v vcd2fst >/dev/null 2>&1") == 0;
  bool allMet = true;

  // --- Speed: the same samples as text and as binary.
  const std::string text = generate(scratch, "text", samples, false);
  const std::string binary = generate(scratch, "binary", samples, true);
  if (text.empty() || binary.empty()) return 1;
  const std::uint64_t textSize = fs::file_size(text), binarySize = fs::file_size(binary);

  // The database alone, against the floor of writing it.
  const std::string loadBefore = loadAverage();
  std::printf("Database alone: wfv2wdb --no-wcfg, %llu samples of 64 signals, best of %d runs (wall seconds)\n",
              static_cast<unsigned long long>(samples), repeat);
  if (!onMemoryFileSystem(scratch.dir)) {
    std::printf("(the scratch folder is not on a memory file system: the disk is timed too; see --scratch)\n");
  }
  std::printf("%-7s %8s %9s | %8s %8s %7s\n", "input", "MB", "wdb MB", "floor s", "wdb s", "/floor");
  for (const auto& [label, path, size] : {std::tuple<const char*, std::string, std::uint64_t>{"text", text, textSize},
                                          {"binary", binary, binarySize}}) {
    const std::string wdb = (scratch.dir / (std::string(label) + ".wdb")).string();
    const double convert = bestOf(repeat, {wfv2wdb, "-q", "--no-wcfg", path, wdb}, wdb);
    const double floor = convert > 0 ? copyFloor(repeat, wdb, (scratch.dir / "copy.wdb").string()) : -1;
    const std::uint64_t wdbSize = convert > 0 ? fs::file_size(wdb) : 0;
    scratch.removeOutputs(label);
    if (convert <= 0 || floor <= 0) {
      std::fprintf(stderr, "streambench: converting %s or copying its database failed\n", path.c_str());
      return 1;
    }
    const double ratio = convert / floor;
    const bool met = ratio <= 2.0;
    allMet = allMet && met;
    std::printf("%-7s %8.1f %9.1f | %8.3f %8.3f %6.2fx  %s: within 2x of the floor\n", label, mb(size), mb(wdbSize),
                floor, convert, ratio, met ? "met" : "MISSED");
  }
  std::printf("floor: copying the database written into a new file beside it, as cat does. Load average\n"
              "(1 min) %s before, %s after.\n\n",
              loadBefore.c_str(), loadAverage().c_str());

  std::printf("Streaming conversion, %llu samples of 64 signals (stream and suite: best of %d runs, the\n"
              "others one run; wall time in seconds)\n",
              static_cast<unsigned long long>(samples), repeat);
  std::printf("%-7s %7s | %8s %7s %8s %9s | %8s %8s %7s %8s | %8s %8s %8s %7s | %8s %8s\n", "input", "MB",
              "stream s", "MB/s", "rss MiB", "anon MiB", "suite s", "rss MiB", "time", "+MiB", "records", "rss MiB",
              "speed-up", "memory", "vcd2fst", "rss MiB");
  const std::string self = selfPath();
  struct Speed {
    const char* label;
    std::string path;
    std::uint64_t size;
  };
  for (const Speed& in : {Speed{"text", text, textSize}, Speed{"binary", binary, binarySize}}) {
    const std::string base = in.label;
    // The best of --repeat runs, each writing new outputs; the last run's stay.
    const auto clean = [&] { scratch.removeOutputs(base); };
    const Run stream = bench::bestRun(repeat, {wfv2wdb, "-q", in.path}, clean);
    const std::string wdb = (scratch.dir / (base + ".wdb")).string();
    Run fst;
    if (haveVcd2fst && stream.ok) fst = bench::runProgram({"vcd2fst", wdb, (scratch.dir / (base + ".fst")).string()});
    const fs::path streamed = scratch.dir / "streamed";
    fs::create_directories(streamed);
    for (const char* ext : {".wdb", ".wcfg"}) fs::rename(scratch.dir / (base + ext), streamed / (base + ext));
    scratch.removeOutputs(base);
    // The suite's entry point on the same input: the same files, within 1.5x of the
    // tool's time and 64 MB of its peak memory.
    const Run suite = bench::bestRun(repeat, {self, "--convert-as-suite", in.path, (scratch.dir / (base + ".wdb")).string()}, clean);
    bool same = suite.ok;
    for (const char* ext : {".wdb", ".wcfg"}) same = same && sameContent(scratch.dir / (base + ext), streamed / (base + ext));
    scratch.removeOutputs(base);
    if (!same) {
      std::fprintf(stderr, "streambench: the suite's entry point and wfv2wdb wrote different files for %s\n",
                   in.path.c_str());
      return 1;
    }
    Run rec;
    if (records) {
      rec = bench::runProgram({wfv2wdb, "-q", "--no-stream", in.path});
      for (const char* ext : {".wdb", ".wcfg"}) same = same && sameContent(scratch.dir / (base + ext), streamed / (base + ext));
    }
    scratch.removeOutputs(base);
    fs::remove_all(streamed);
    if (!stream.ok || (records && !rec.ok)) {
      std::fprintf(stderr, "streambench: converting %s failed\n", in.path.c_str());
      return 1;
    }
    if (!same) {
      std::fprintf(stderr, "streambench: the stream and the records wrote different files for %s\n", in.path.c_str());
      return 1;
    }
    std::printf("%-7s %7.1f | %8.3f %7.1f %8.1f %9.1f | ", in.label, mb(in.size), stream.seconds,
                mb(in.size) / stream.seconds, stream.peakKiB / 1024.0, stream.peakAnonKiB / 1024.0);
    const double suiteTime = suite.seconds / stream.seconds;
    const double suiteMore = (suite.peakKiB - stream.peakKiB) / 1024.0;
    std::printf("%8.3f %8.1f %6.2fx %8.1f | ", suite.seconds, suite.peakKiB / 1024.0, suiteTime, suiteMore);
    if (records) {
      std::printf("%8.3f %8.1f %7.1fx %6.1fx | ", rec.seconds, rec.peakKiB / 1024.0, rec.seconds / stream.seconds,
                  static_cast<double>(rec.peakKiB) / static_cast<double>(std::max(stream.peakKiB, 1L)));
    } else {
      std::printf("%8s %8s %8s %7s | ", "-", "-", "-", "-");
    }
    if (fst.ok) {
      std::printf("%8.3f %8.1f\n", fst.seconds, fst.peakKiB / 1024.0);
    } else {
      std::printf("%8s %8s\n", "-", "-");
    }
    const bool suiteMet = suiteTime <= 1.5 && suiteMore <= 64.0;
    allMet = allMet && suiteMet;
    std::printf("        %s: the suite's entry point within 1.5x of wfv2wdb's time and 64 MB of its peak memory\n",
                suiteMet ? "met" : "MISSED");
  }
  std::printf("\nThe suite's entry point wrote wfv2wdb's .wdb and .wcfg, byte for byte.\n");
  if (records) std::printf("The stream's .wdb and .wcfg are those of the records, byte for byte.\n");
  std::printf("rss: peak resident memory (for the stream mostly pages of the mapped input, which the system\n"
              "may drop at will); anon: peak of RssAnon, resident memory less mapped files. suite: the\n"
              "entry point's time / wfv2wdb's, and its peak resident memory less wfv2wdb's. speed-up: the\n"
              "records' time / the stream's; memory: the records' peak resident memory / the stream's.\n");
  fs::remove(text);
  fs::remove(binary);

  // --- Memory on large inputs.
  if (large) {
    std::printf("\nStreaming memory on large inputs (peak RssAnon, sampled)\n");
    std::printf("%-26s %10s %8s %9s\n", "input", "MB", "stream", "anon MiB");
    const double perTextSample = static_cast<double>(textSize) / static_cast<double>(samples);
    struct Large {
      std::string label;
      std::uint64_t samples;
      bool binary;
    };
    const std::vector<Large> inputs = {
        {"binary, " + std::to_string(samples) + " samples", samples, true},
        {"binary, " + std::to_string(largeSamples) + " samples", largeSamples, true},
        {"text of about " + std::to_string(textBytes / 1000000) + " MB",
         static_cast<std::uint64_t>(static_cast<double>(textBytes) / perTextSample * 1.01), false},
    };
    std::vector<long> anon;
    for (const Large& in : inputs) {
      // Room for the input and its database (up to 3.5 times a binary input), and a margin.
      const double inputBytes = static_cast<double>(in.samples) * (in.binary ? 12.0 : perTextSample);
      const auto need = static_cast<std::uint64_t>(inputBytes * 5) + (1ULL << 30);
      if (freeBytes(scratch.dir) < need) {
        std::printf("%-26s skipped: %.0f MB free, %.0f MB needed\n", in.label.c_str(), mb(freeBytes(scratch.dir)),
                    mb(need));
        allMet = false;
        anon.push_back(-1);
        continue;
      }
      const std::string path = generate(scratch, "large", in.samples, in.binary);
      if (path.empty()) return 1;
      const std::uint64_t size = fs::file_size(path);
      const Run r = bench::runProgram({wfv2wdb, "-q", path});
      scratch.removeOutputs("large");
      fs::remove(path);
      if (!r.ok) {
        std::fprintf(stderr, "streambench: converting %s failed\n", in.label.c_str());
        return 1;
      }
      std::printf("%-26s %10.1f %8.3f %9.1f\n", in.label.c_str(), mb(size), r.seconds, r.peakAnonKiB / 1024.0);
      anon.push_back(r.peakAnonKiB);
      if (size >= 1000000000ULL) {
        const bool met = r.peakAnonKiB <= 64 * 1024;
        allMet = allMet && met;
        std::printf("        %s: at most 64 MB for an input of 1 GB or more\n", met ? "met" : "MISSED");
      }
      if (anon.size() == 2 && anon[0] > 0) {
        // Flat: the tenfold input may not add more than a quarter, or 4 MB, of memory.
        const bool flat = anon[1] <= anon[0] + std::max(anon[0] / 4, 4096L);
        allMet = allMet && flat;
        std::printf("        %s: flat from %llu to %llu samples (%.1f -> %.1f MiB)\n", flat ? "met" : "MISSED",
                    static_cast<unsigned long long>(samples), static_cast<unsigned long long>(largeSamples),
                    anon[0] / 1024.0, anon[1] / 1024.0);
      }
    }
  }
  if (bombs) {
    std::printf("\nInputs made to blow memory or output up (wfv2wdb; rss: peak resident memory)\n");
    std::printf("%-52s %-8s %8s %8s %9s %10s %s\n", "input", "reading", "MB", "s", "rss MiB", "wdb MB", "bound");
    for (const Bomb& b : writeBombs(scratch.dir)) {
      const std::uint64_t size = fs::file_size(b.path);
      for (bool rec : {false, true}) {
        if (rec && !b.records) continue;
        std::vector<std::string> args = {wfv2wdb, "-q", b.path};
        if (rec) args.insert(args.begin() + 1, "--no-stream");
        const Run r = bench::runProgram(args);
        const fs::path wdb = fs::path(b.path).replace_extension(".wdb");
        std::error_code ec;
        const std::uint64_t out = fs::exists(wdb) ? fs::file_size(wdb, ec) : 0;
        const bool memory = static_cast<std::uint64_t>(r.peakKiB) * 1024 <= size + (std::uint64_t(64) << 20);
        const bool output = out <= 16 * size + (std::uint64_t(1) << 20) + 16 * b.clockSamples;
        const bool met = r.ok != b.refused && memory && output;
        allMet = allMet && met;
        std::printf("%-52s %-8s %8.1f %8.3f %9.1f %10.1f %s%s\n", b.label.c_str(), rec ? "records" : "stream",
                    mb(size), r.seconds, r.peakKiB / 1024.0, mb(out), met ? "met" : "MISSED",
                    b.refused ? " (refused)" : "");
        for (const char* ext : {".wdb", ".wcfg"}) fs::remove(fs::path(b.path).replace_extension(ext), ec);
      }
      fs::remove(b.path);
    }
    std::printf("bound: exit status as expected, peak memory within the input's size + 64 MB, database within\n"
                "16 x the input + 1 MB + 16 bytes per synthesised clock sample (a time step each; the clock\n"
                "bound admits 64 of them per byte the file holds).\n");
  }
  return allMet ? 0 : 3;
}
