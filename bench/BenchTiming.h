// Timing shared by the benchmarks: the best of several runs of the same work, so
// that a noisy machine shows the cost of the work rather than its neighbours'.
#pragma once

#include <chrono>
#include <functional>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double bestSeconds(int repeat, const std::function<void()>& work) {
  double best = 0;
  for (int i = 0; i < repeat; ++i) {
    const auto start = Clock::now();
    work();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (i == 0 || s < best) best = s;
  }
  return best;
}

}  // namespace bench
