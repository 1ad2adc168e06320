// Running GTKWave under a virtual X display for the tests, and reading what it showed
// from a screenshot: where the wave area is and which trace pixels it holds.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ut/HUTFork.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"

// The programs a GTKWave test needs. Missing, they fail the test in CI and skip it elsewhere.
inline bool haveGtkwave(std::string& missing) {
  for (const char* p : {"gtkwave", "xvfb-run", "xauth", "timeout", "xwd", "xwdtopnm"})
    if (!HUTFork::isInPath(p)) missing += std::string(missing.empty() ? "" : ", ") + p;
  return missing.empty();
}

#define REQUIRE_GTKWAVE()                                                                         \
  do {                                                                                            \
    std::string missing_;                                                                         \
    if (!haveGtkwave(missing_)) {                                                                 \
      if (std::getenv("CI")) FAIL() << "not installed (scripts/install-deps installs it): " << missing_; \
      GTEST_SKIP() << "not installed: " << missing_;                                             \
    }                                                                                             \
  } while (0)

// Opens `dump` with `save` in GTKWave on a fresh virtual display with a white root
// window, runs the Tcl `script` and returns what GTKWave printed (and the virtual
// display's own complaints). An empty rc file
// keeps the user's own GTKWave settings out.
inline std::string runGtkwave(const TempDir& dir, const std::string& dump, const std::string& save,
                              const std::string& script) {
  const std::string rc = dir.write("test.gtkwaverc", "");
  const std::string tcl = dir.write("test-script.tcl", script + "\ngtkwave::/File/Quit\n");
  // Test programs run side by side: each looks for a free display from a number of its own.
  const std::string display = std::to_string(100 + ::getpid() % 20000);
  std::string out;
  runProgram({"timeout", "-k", "5", "120", "xvfb-run", "-a", "-n", display, "-s", "-screen 0 1280x1024x24 -wr",
              "gtkwave", "-r", rc, "-S", tcl, dump, save},
             out);
  return out;
}

// A screenshot in 8-bit RGB.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;

  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  // Part of the wave area: its dark background and grid or a trace, as opposed to the
  // light grey and white of the window's other panes, of text on the waves and of the screen.
  bool canvas(int x, int y) const { return std::min({at(x, y)[0], at(x, y)[1], at(x, y)[2]}) < 150; }
  // A trace's own pixel: a strong colour. Not the background, the ruler's text or the grid.
  bool trace(int x, int y) const {
    const unsigned char* p = at(x, y);
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return hi >= 128 && hi - lo >= 100;
  }
};

// Reads an X window dump through netpbm's converter; width 0 when it cannot.
inline Screenshot readXwd(const std::string& path) {
  Screenshot s;
  std::string ppm;
  if (runProgram({"xwdtopnm", path}, ppm, false) != 0) return s;
  // "P6 <width> <height> <maxval>" then the samples, two bytes each above 255.
  std::size_t pos = 0;
  auto token = [&]() {
    while (pos < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    std::size_t start = pos;
    while (pos < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    return ppm.substr(start, pos - start);
  };
  if (token() != "P6") return s;
  const int w = std::atoi(token().c_str()), h = std::atoi(token().c_str()), maxval = std::atoi(token().c_str());
  const std::size_t bytes = maxval > 255 ? 2 : 1;
  ++pos;
  if (w <= 0 || h <= 0 || ppm.size() < pos + static_cast<std::size_t>(w) * h * 3 * bytes) return s;
  s.rgb.resize(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < s.rgb.size(); ++i) {
    const std::size_t at = pos + i * bytes;
    const unsigned v = bytes == 2 ? (static_cast<unsigned char>(ppm[at]) << 8 | static_cast<unsigned char>(ppm[at + 1]))
                                  : static_cast<unsigned char>(ppm[at]);
    s.rgb[i] = static_cast<unsigned char>(v * 255 / static_cast<unsigned>(maxval));
  }
  s.width = w;
  s.height = h;
  return s;
}

// The longest run of indexes in [0, n) for which `inside` holds.
template <typename F>
std::pair<int, int> longestRun(int n, F inside) {
  std::pair<int, int> best{0, -1};
  for (int i = 0, start = -1; i <= n; ++i) {
    if (i < n && inside(i)) {
      if (start < 0) start = i;
    } else if (start >= 0) {
      if (i - 1 - start > best.second - best.first) best = {start, i - 1};
      start = -1;
    }
  }
  return best;
}

// GTKWave's wave area: the one large dark pane, in columns and rows that are mostly
// background, grid or trace.
struct WaveArea {
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
};

inline WaveArea findWaveArea(const Screenshot& s) {
  WaveArea a;
  std::tie(a.x0, a.x1) = longestRun(s.width, [&](int x) {
    int n = 0;
    for (int y = 0; y < s.height; ++y) n += s.canvas(x, y);
    return n > s.height / 4;
  });
  std::tie(a.y0, a.y1) = longestRun(s.height, [&](int y) {
    int n = 0;
    for (int x = a.x0; x <= a.x1; ++x) n += s.canvas(x, y);
    return n > (a.x1 - a.x0 + 1) * 3 / 4;
  });
  return a;
}
