// What the benchmarks share: a scratch folder of their own, and running the programs
// they measure, each in a process of its own with its output discarded (its exit status,
// wall and CPU time, and peak memory).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct ProgramRun {
  bool ok = false;       // it ran and exited with status 0
  int status = -1;       // its exit status; -1 when it did not start or was killed
  double seconds = 0;    // wall time
  double cpu = 0;        // user and system time
  long peakKiB = 0;      // resident, files included (the kernel's high-water mark)
  long peakAnonKiB = 0;  // anonymous only, sampled every millisecond when asked for
};

// A new folder NAME-XXXXXX inside `under` (made there, never one that was there before),
// for the files of one run of benchmark NAME; empty, once it has said why on standard
// error, when it cannot be made. A benchmark removes this folder at its end, never the
// one the user named.
std::filesystem::path makeScratch(const std::filesystem::path& under, const std::string& name);

// INT and TERM from now on ask the benchmark to stop: a program running gets TERM, and
// stopRequested() tells the benchmark's loops to end normally, so that it removes its
// scratch folder.
void stopOnSignals();
bool stopRequested();

// Starts `argv` with its output discarded; its process id, or -1 when it cannot start.
pid_t startQuiet(const std::vector<std::string>& argv);

// The resident anonymous memory of process `pid` (RssAnon), in KiB; 0 when it is gone.
long anonKiB(pid_t pid);

// Runs `argv` to its end. What earlier steps left for the disk to write is written
// first, so that no measurement pays for another's files. `sampleAnon`: its anonymous
// memory is read every millisecond (which costs the machine a little), else only the
// kernel's high-water mark is kept.
ProgramRun runProgram(const std::vector<std::string>& argv, bool sampleAnon = true);

// The best of `repeat` runs of `argv` (runProgram), `before` called before each when
// given: the shortest wall time with its CPU time, and the highest peaks of memory of
// them all. The machine is shared and noisy: one run says little. The first run that
// fails is returned as it is.
ProgramRun bestRun(int repeat, const std::vector<std::string>& argv, const std::function<void()>& before = nullptr);

}  // namespace bench
