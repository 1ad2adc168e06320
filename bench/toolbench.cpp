// toolbench: what driving the DSP tool costs.
//
//   patterns  the IP script's line patterns on hostile lines of 2,500 to 20,000
//             characters that hold every literal of the pattern in order and
//             still do not match (or match only one way among very many). The
//             time per line must grow with the length, not with its cube. With
//             --reference the same kind of lines, much shorter, also go through
//             a backtracking matcher (Boost.Xpressive) of the pattern, to show
//             what the linear matcher saves.
//   round     one new DSP source made, generated and simulated: the DSP source
//             manager creates it and generates it with a test bench through the
//             DSP tool stand-in (tests/tool, run by octave-cli), with the scoped
//             IP import and the simulation files joining sim_1; then GHDL
//             analyses, elaborates and runs the files of sim_1 in their order.
//   session   dspsh's commands on a large DSP source, timed inside a batch script:
//             a simulation list of 100,000 files (generate_dsp_source, then
//             report_dsp_sources, close_project and open_project, reset_dsp_source),
//             and an IP script of 2,000 IP cores (the generation that imports them,
//             less the tool's own time). A small shell launcher stands in for the
//             DSP tool and only writes the files; each time must grow with the count,
//             so 1/4 of the count is timed too. --lines N and --ips N set the counts.
//
// Each figure is the best of --repeat runs (the machine is shared and noisy).
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/xpressive/xpressive_static.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchTiming.h"
#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspLinePattern.h"
#include "dsp/HDSDspMgr.h"
#include "dsp/HDSDspScopedIP.h"
#include "dsp/HDSDspUtils.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"

namespace fs = std::filesystem;
namespace xp = boost::xpressive;

namespace {

using bench::bestSeconds;
using bench::Clock;

struct Hostile {
  const char* what;
  const char* pattern;
  std::string head;  // once at the start
  std::string unit;  // repeated
  std::string tail;  // once at the end
  xp::sregex reference;
};

std::vector<Hostile> hostileLines() {
  using namespace xp;
  std::vector<Hostile> out;
  // Every option appears, but "-module_name" only at the very end without a value.
  out.push_back({"create_ip", HDSDspScopedIP::kIPStartPattern, "create_ip -name", " a -version b -vendor c -library d",
                 " -module_name",
                 *_s >> "create_ip" >> +_s >> "-name" >> +_s >> (s1 = +_) >> +_s >> "-version" >> +_s >> (s2 = +_) >>
                     +_s >> "-vendor" >> +_s >> (s3 = +_) >> +_s >> "-library" >> +_s >> (s4 = +_) >> +_s >>
                     "-module_name" >> +_s >> (s5 = +_) >> *_s});
  // Every piece of a property, but something after the final "-objects $ip_obj".
  out.push_back({"set_property", HDSDspScopedIP::kPropertyPattern, "set_property -name CONFIG.",
                 "k -value {v} -objects ", "$ip_obj x",
                 *_s >> "set_property" >> +_s >> "-name" >> +_s >> "CONFIG." >> (s1 = +_) >> +_s >> "-value" >> +_s >>
                     '{' >> (s2 = +_) >> '}' >> +_s >> "-objects $ip_obj" >> *_s});
  // List entries all along, but no closing brace at the end.
  out.push_back({"lappend", HDSDspScopedIP::kListPropertyPattern, "lappend", " l CONFIG.k {v}", " CONFIG.k {v",
                 *_s >> "lappend" >> +_s >> +_ >> +_s >> "CONFIG." >> (s1 = +_) >> +_s >> '{' >> (s2 = +_) >> '}' >>
                     *_s});
  return out;
}

std::string hostileLine(const Hostile& h, std::size_t length) {
  std::string line = h.head;
  while (line.size() + h.unit.size() + h.tail.size() <= length) line += h.unit;
  return line + h.tail;
}

void benchPatterns(int repeat, bool reference) {
  std::printf("patterns: hostile lines that never match\n");
  std::printf("  %-13s %8s %14s\n", "pattern", "chars", "matcher us");
  for (const Hostile& h : hostileLines()) {
    const HDSDspLinePattern pattern(h.pattern);
    double first = 0;
    double last = 0;
    for (const std::size_t length : {2500u, 5000u, 10000u, 20000u}) {
      const std::string line = hostileLine(h, length);
      std::vector<std::string> groups;
      bool matched = false;
      constexpr int kCalls = 20;
      const double us = bestSeconds(repeat, [&] {
                          for (int i = 0; i < kCalls; ++i) matched |= pattern.match(line, groups);
                        }) /
                        kCalls * 1e6;
      if (first == 0) first = us;
      last = us;
      std::printf("  %-13s %8zu %14.1f%s\n", h.what, line.size(), us, matched ? "  (matched!)" : "");
    }
    std::printf("  %-13s matcher time, 20,000 against 2,500 characters: x%.1f (8 is linear)\n", h.what, last / first);
    if (!reference) continue;
    std::printf("  %-13s %8s %14s %16s\n", "", "chars", "backtrack us", "x per doubling");
    double previous = 0;
    for (const std::size_t length : {40u, 80u, 160u, 320u, 640u, 1280u, 2560u}) {
      const std::string line = hostileLine(h, length);
      xp::smatch what;
      bool matched = false;
      const double us = bestSeconds(1, [&] { matched = xp::regex_match(line, what, h.reference); }) * 1e6;
      std::printf("  %-13s %8zu %14.1f %16.1f%s\n", "", line.size(), us, previous > 0 ? us / previous : 0.0,
                  matched ? "  (matched!)" : "");
      previous = us;
      // Each doubling multiplies the time by up to 2^(groups): stop before it takes minutes.
      if (us > 2e6) break;
    }
  }
  // The patterns with one group are left to the regular expression matcher.
  using namespace xp;
  const sregex end = *_s >> '}' >> *_s;
  const sregex library = *_s >> "<Library Name=\"" >> (s1 = +_) >> "\"/>" >> *_s;
  std::string blanks(20000, ' ');
  std::string libraries = "<Library Name=\"";
  while (libraries.size() < 20000) libraries += "\"/> \"/>";
  libraries += "x";
  smatch what;
  const double endUs = bestSeconds(repeat, [&] { regex_match(blanks, end); }) * 1e6;
  const double libUs = bestSeconds(repeat, [&] { regex_match(libraries, what, library); }) * 1e6;
  std::printf("  one-group patterns on 20,000 characters: IP end %.1f us, library %.1f us\n\n", endUs, libUs);
}

// Runs a program with its output dropped; true when it exits with status 0.
bool runQuietly(const std::vector<std::string>& args) {
  // What is buffered would otherwise be written by the child as well.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A launcher that stands in for the DSP tool and only writes what a large
// generation leaves: $FAKE_LINES files and their simulation list, an IP script
// of $FAKE_IPS cores, the model on create, and a callback. It adds its own
// running time to the file $FAKE_TIME, so that what the library spends can be
// told apart from it.
const char* const kFakeLauncher = R"(#!/bin/sh
start=$(date +%s.%N)
code=""
while [ $# -gt 0 ]; do case "$1" in -r) code="$2"; shift 2;; *) shift;; esac; done
name=$(basename "$PWD")
case "$code" in
  *tvCreateDesignForPA*) [ -f "$name.mdl" ] || echo "model = fir" > "$name.mdl" ;;
  *tvGenerateForPA*)
    mkdir -p brindle/gen
    seq 1 "$FAKE_LINES" | sed "s|^|$PWD/brindle/gen/u_|; s|\$|.vhd|" > "brindle/$name.simset"
    (cd brindle/gen && seq 1 "$FAKE_LINES" | sed 's/^/u_/; s/$/.vhd/' | xargs touch)
    seq 1 "$FAKE_IPS" | awk '{printf "create_ip -name dsp_mult -version 1.2 -vendor tarvon.com -library ip -module_name m%d\nset_property -name CONFIG.A_Width -value {12} -objects $ip_obj\n}\n", $1}' > brindle/merrow_ip.tcl ;;
esac
echo "puts {done}" > qspaintcallback.tcl
end=$(date +%s.%N)
echo "$start $end" | awk '{printf "%.6f\n", $2 - $1}' >> "$FAKE_TIME"
)";

// The script dspsh runs: every step of a session, each timed; "T step seconds" lines.
const char* const kSessionScript = R"(set d [lindex $argv 0]
proc t {step script} {
  set t0 [clock microseconds]
  uplevel 1 $script
  puts "T $step [expr {([clock microseconds] - $t0) / 1e6}]"
}
create_project p $d/proj
create_dsp_source filt
t generate {generate_dsp_source filt}
t report {report_dsp_sources -return_string}
t close {close_project}
t open {open_project $d/proj/p.dspproj}
t reset {reset_dsp_source filt}
)";

// Runs a program with `env` added to the environment; its standard output, or empty on failure.
std::string runCapturing(const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env) {
  std::fflush(nullptr);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    if (!std::freopen("/dev/null", "w", stderr)) ::_exit(126);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  const bool ok = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ok ? out : std::string();
}

struct SessionTimes {
  std::map<std::string, double> steps;
  double tool = 0;  // the launcher's own time, all runs
};

// One session in a fresh folder under `scratch`, with `lines` files in the list and `ips` IP cores.
SessionTimes runSession(const std::string& scratch, const std::string& bin, int lines, int ips, int run) {
  const std::string dir = scratch + "/s" + std::to_string(lines) + "_" + std::to_string(ips) + "_" + std::to_string(run);
  fs::create_directories(dir);
  const std::string script = dir + "/session.tcl";
  std::FILE* f = std::fopen(script.c_str(), "w");
  if (!f || std::fputs(kSessionScript, f) < 0 || std::fclose(f) != 0) {
    std::printf("cannot write %s\n", script.c_str());
    std::exit(1);
  }
  const std::string timeFile = dir + "/tool.time";
  const std::string out = runCapturing({DSPSH_PATH, "-mode", "batch", "-source", script, "-tclargs", dir},
                                       {{"KVB_BINROOT", bin},
                                        {"FAKE_LINES", std::to_string(lines)},
                                        {"FAKE_IPS", std::to_string(ips)},
                                        {"FAKE_TIME", timeFile}});
  SessionTimes times;
  std::size_t at = 0;
  while ((at = out.find("T ", at)) != std::string::npos) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at + 2, end - at - 2);
    times.steps[line.substr(0, line.find(' '))] = std::atof(line.substr(line.find(' ') + 1).c_str());
    at = end;
  }
  if (times.steps.size() != 5) {
    std::printf("  the session in %s failed:\n%s\n", dir.c_str(), out.c_str());
    std::exit(1);
  }
  if (std::FILE* t = std::fopen(timeFile.c_str(), "r")) {
    for (double s = 0; std::fscanf(t, "%lf", &s) == 1;) times.tool += s;
    std::fclose(t);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return times;
}

// The best of `repeat` sessions, step by step.
SessionTimes bestSession(const std::string& scratch, const std::string& bin, int lines, int ips, int repeat) {
  SessionTimes best;
  for (int i = 0; i < repeat; ++i) {
    const SessionTimes t = runSession(scratch, bin, lines, ips, i);
    for (const auto& [step, seconds] : t.steps) {
      if (i == 0 || seconds < best.steps[step]) best.steps[step] = seconds;
    }
    if (i == 0 || t.tool < best.tool) best.tool = t.tool;
  }
  return best;
}

void benchSession(int repeat, int lines, int ips) {
  std::string scratch = (fs::temp_directory_path() / "toolbench-XXXXXX").string();
  if (!::mkdtemp(scratch.data())) {
    std::printf("cannot make a scratch folder\n");
    std::exit(1);
  }
  const std::string bin = scratch + "/bin";
  fs::create_directories(bin);
  const std::string launcher = bin + "/brindle";
  std::FILE* f = std::fopen(launcher.c_str(), "w");
  if (!f || std::fputs(kFakeLauncher, f) < 0 || std::fclose(f) != 0 || ::chmod(launcher.c_str(), 0755) != 0) {
    std::printf("cannot write %s\n", launcher.c_str());
    std::exit(1);
  }
  std::printf("session: dspsh's commands on a large DSP source (%s; a memory file system such as\n"
              "  TMPDIR=/dev/shm leaves out the disk's syncs of every file written)\n",
              scratch.c_str());
  std::printf("  %-24s %10s %10s %10s %10s %10s\n", "case", "generate s", "report s", "close s", "open s",
              "reset s");
  for (const int n : {lines / 4, lines}) {
    const SessionTimes t = bestSession(scratch, bin, n, 0, repeat);
    char what[64];
    std::snprintf(what, sizeof what, "list of %d files", n);
    std::printf("  %-24s %10.3f %10.3f %10.3f %10.3f %10.3f   (tool's own %.3f s)\n", what,
                t.steps.at("generate"), t.steps.at("report"), t.steps.at("close"), t.steps.at("open"),
                t.steps.at("reset"), t.tool);
  }
  std::printf("  %-24s %12s %10s %14s\n", "case", "generate s", "tool s", "import etc. s");
  for (const int n : {ips / 4, ips}) {
    const SessionTimes t = bestSession(scratch, bin, 2, n, repeat);
    char what[64];
    std::snprintf(what, sizeof what, "IP script of %d cores", n);
    std::printf("  %-24s %12.3f %10.3f %14.3f\n", what, t.steps.at("generate"), t.tool,
                t.steps.at("generate") - t.tool);
  }
  std::printf("\n");
  std::error_code ec;
  fs::remove_all(scratch, ec);
}

// GHDL on the files of "sim_1", in the set's order, with `top` elaborated and run.
bool simulate(const HADAFileSet& sim, const std::string& work, const std::string& top) {
  fs::create_directories(work);
  const std::string workdir = "--workdir=" + work;
  for (const auto& f : sim.getSrcFiles()) {
    if (!runQuietly({"ghdl", "-a", "--std=08", workdir, f->getPath()})) return false;
  }
  return runQuietly({"ghdl", "-e", "--std=08", workdir, top}) && runQuietly({"ghdl", "-r", "--std=08", workdir, top});
}

void benchRound(int repeat) {
  const std::string tool = std::string(DSPPLUGIN_SOURCE_DIR) + "/tests/tool";
  ::setenv("KVB_BINROOT", tool.c_str(), 1);
  ::unsetenv("TARVON_BRINDLE");
  ComMsgMgr::setEcho(false);
  std::string scratch = (fs::temp_directory_path() / "toolbench-XXXXXX").string();
  if (!::mkdtemp(scratch.data())) {
    std::printf("cannot make a scratch folder\n");
    std::exit(1);
  }
  std::printf("round: create + generate (with test bench) through the DSP tool stand-in, simulate with GHDL (%s)\n",
              tool.c_str());
  std::printf("  %6s %10s %12s %12s %10s\n", "run", "create s", "generate s", "simulate s", "round s");
  HDSDspMgr& mgr = *HDSDspMgr::getDSPMgr();
  double best[4] = {0, 0, 0, 0};
  for (int i = 0; i < repeat; ++i) {
    const std::string run = scratch + "/run" + std::to_string(i);
    HDDASrcDB db;
    HDDASrcDB::setCurrent(&db);
    HADAFileSet* set = db.getFileMgr()->createFileSet("sources_1", 0, true);
    HDGUIStatus status;
    std::string model;
    const auto start = Clock::now();
    bool ok = mgr.createMdlFile("filt", run + "/filt", "VHDL", nullptr, model, status, "");
    const auto created = Clock::now();
    HDDASrcFile* src = ok ? set->addSrcFile(model, HDDATypeMgr::getGlobal()->getSFTForId(HDDATypes::SFT_DSP)) : nullptr;
    auto* file = src ? dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile()) : nullptr;
    HSTVector<std::string> files;
    ok = file && mgr.generateTestBench(file, files, status);
    const auto generated = Clock::now();
    const HADAFileSet* sim = db.getFileMgr()->getFileSet("sim_1");
    ok = ok && sim && sim->getSrcFiles().size() == 3 && simulate(*sim, run + "/ghdl", "filt_tb");
    const auto simulated = Clock::now();
    HDDASrcDB::setCurrent(nullptr);
    if (!ok) {
      std::printf("  run %d failed\n", i + 1);
      std::exit(1);
    }
    const double c = std::chrono::duration<double>(created - start).count();
    const double g = std::chrono::duration<double>(generated - created).count();
    const double s = std::chrono::duration<double>(simulated - generated).count();
    std::printf("  %6d %10.3f %12.3f %12.3f %10.3f\n", i + 1, c, g, s, c + g + s);
    if (i == 0 || c + g + s < best[3]) {
      best[0] = c;
      best[1] = g;
      best[2] = s;
      best[3] = c + g + s;
    }
  }
  std::printf("  best round: %.3f s (create %.3f s, generate %.3f s, simulate %.3f s)\n", best[3], best[0], best[1],
              best[2]);
  std::error_code ec;
  fs::remove_all(scratch, ec);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  int lines = 100000;
  int ips = 2000;
  bool reference = false;
  bool patterns = true;
  bool round = true;
  bool session = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--lines" && i + 1 < argc) {
      lines = std::max(4, std::atoi(argv[++i]));
    } else if (a == "--ips" && i + 1 < argc) {
      ips = std::max(4, std::atoi(argv[++i]));
    } else if (a == "--reference") {
      reference = true;
    } else if (a == "patterns" || a == "round" || a == "session") {
      patterns = a == "patterns";
      round = a == "round";
      session = a == "session";
    } else {
      std::printf(
          "usage: toolbench [patterns|round|session] [--repeat N] [--reference] [--lines N] [--ips N]\n"
          "  patterns      the IP script's line patterns on hostile lines of 2,500 to 20,000 characters\n"
          "  round         one create + generate + simulate: the DSP tool stand-in (needs octave-cli), then GHDL\n"
          "  session       dspsh's commands on a simulation list of --lines files (100,000) and an IP script of\n"
          "                --ips cores (2,000), and on a quarter of each; a shell launcher stands in for the tool\n"
          "  --repeat N    best of N runs for each figure (default 3)\n"
          "  --reference   also time a backtracking matcher of the patterns on short hostile lines\n");
      return a == "--help" || a == "-h" ? 0 : 2;
    }
  }
  try {
    if (patterns) benchPatterns(repeat, reference);
    if (session) benchSession(repeat, lines, ips);
    if (round) benchRound(repeat);
  } catch (const std::exception& e) {
    std::printf("toolbench: %s\n", e.what());
    return 1;
  }
  return 0;
}
