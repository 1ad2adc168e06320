/*
 * Runs measured programs as child processes with their output sent to /dev/null and turns wait4's
 * rusage and /proc readings into a ProgramRun. runProgram starts a child through startQuiet and
 * sampling polls add RssAnon readings from anonKiB; bestRun repeats runProgram and folds the
 * results. The flag set by onSignal is shared: runProgram sends the child TERM while it is set,
 * and bestRun stops repeating.
 */
#include "bench/BenchSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace bench {

namespace {

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

std::filesystem::path makeScratch(const std::filesystem::path& under, const std::string& name) {
  std::string pattern = (under / (name + "-XXXXXX")).string();
  // mkdtemp rewrites the trailing XXXXXX in place, so on success pattern holds the new folder's
  // name.
  if (!::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "%s: cannot make a scratch folder in %s: %s\n", name.c_str(), under.c_str(),
                 std::strerror(errno));
    return {};
  }
  return pattern;
}

void stopOnSignals() {
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
}

bool stopRequested() { return gStop != 0; }

pid_t startQuiet(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are reopened only in the child; the parent's output is untouched.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

long anonKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // A prefix test; atol skips the spaces after the 8-character "RssAnon:" and stops at " kB", so
    // "RssAnon:    2048 kB" gives 2048.
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  }
  return 0;
}

ProgramRun runProgram(const std::vector<std::string>& argv, bool sampleAnon) {
  using Clock = std::chrono::steady_clock;
  ::sync();
  ProgramRun r;
  const auto t0 = Clock::now();
  const pid_t pid = startQuiet(argv);
  if (pid < 0) return r;
  int status = 0;
  struct rusage ru {};
  for (;;) {
    if (sampleAnon) r.peakAnonKiB = std::max(r.peakAnonKiB, anonKiB(pid));
    // WNOHANG only when sampling; otherwise wait4 blocks, and a TERM can only be sent after a
    // signal interrupts it with EINTR.
    const pid_t done = ::wait4(pid, &status, sampleAnon ? WNOHANG : 0, &ru);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return r;
    if (gStop) ::kill(pid, SIGTERM);
    if (sampleAnon) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
  r.peakKiB = ru.ru_maxrss;
  // A child ended by a signal gets -1, so ok is false.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.ok = r.status == 0;
  return r;
}

ProgramRun bestRun(int repeat, const std::vector<std::string>& argv, const std::function<void()>& before) {
  ProgramRun best;
  for (int i = 0; i < repeat && !stopRequested(); ++i) {
    if (before) before();
    const ProgramRun r = runProgram(argv);
    if (!r.ok) return r;
    // Wall and CPU time come from the same fastest run, while peaks are maxima over all runs; with
    // no run done, best stays not ok.
    if (!best.ok || r.seconds < best.seconds) {
      best.seconds = r.seconds;
      best.cpu = r.cpu;
    }
    best.ok = true;
    best.status = r.status;
    best.peakKiB = std::max(best.peakKiB, r.peakKiB);
    best.peakAnonKiB = std::max(best.peakAnonKiB, r.peakAnonKiB);
  }
  return best;
}

}  // namespace bench
