#include "waveviewer/HDSWaWfvStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"
#include "tests/support/WfvCases.h"
#include "tools/wfvgen/WfvGenerator.h"
#include "waveviewer/HDSWaConverter.h"

namespace {

namespace fs = std::filesystem;

// A generated text file of about a megabyte; `bySignal` writes it signal by signal,
// so that its times go back and the stream merges its runs in a second pass.
std::string writeInput(const TempDir& dir, bool bySignal) {
  WfvGenConfig cfg;
  cfg.signals = 6;
  cfg.samples = 40000;
  cfg.base = "run";
  const std::string path = dir.file("run.wfv");
  EXPECT_TRUE(WfvGenerator(cfg).write(path));
  if (!bySignal) return path;
  std::string text = readFileText(path);
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(text.substr(at, nl - at));
  }
  const auto data = lines.begin() + 4 + std::stol(lines[3]);
  std::stable_sort(data, lines.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(a.find(' ') + 1)) < std::stoi(b.substr(b.find(' ') + 1));
  });
  text.clear();
  for (const std::string& l : lines) text += l + "\n";
  return dir.write("run.wfv", text);
}

// File times are kept in coarse ticks: a file rewritten within the tick it was written
// in would look unchanged. Dated back, any later write shows.
void dateBack(const std::string& path) {
  const struct timespec times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const HEXError& e) {
    return e.what();
  }
  return "";
}

// Another program cutting the file or writing into it while it is streamed: the
// stream refuses the file as changed, in either pass, instead of crashing on the
// missing bytes or trusting what it read.
TEST(HDSWaWfvStream, AFileChangedWhileStreamedIsRefused) {
  struct Case {
    const char* what;
    bool bySignal;
    bool inMerge;
    bool cut;  // else the same bytes rewritten in place
    const char* words;
  } cases[] = {
      {"cut in the first pass", false, false, true, "the file was cut short while it was being read"},
      {"cut while merging", true, true, true, "the file was cut short while it was being read"},
      {"rewritten while merging", true, true, false, "the file changed while it was being read"},
      {"rewritten in the first pass", false, false, false, "the file changed while it was being read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = writeInput(dir, c.bySignal);
    const std::string original = readFileText(path);
    dateBack(path);
    HDSWaWfvStream stream(path);
    ASSERT_TRUE(stream.open()) << stream.reason();
    HDDspWaveRecords records;
    bool tags = false, full = false;
    stream.readDescriptions(records.list, tags, full);
    bool changed = false;
    auto change = [&](std::uint64_t done, std::uint64_t total) {
      if (changed || done >= total) return;
      changed = true;
      if (c.cut) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(total / 2)), 0);
      } else {
        std::string other = original;
        std::replace(other.begin() + static_cast<long>(total / 2), other.end(), '1', '0');
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
        ::close(fd);
      }
    };
    if (!c.inMerge) stream.setProgress(change);
    std::string error = refusal([&] {
      if (stream.readSamples(nullptr) != HDSWaWfvStream::Pass::NeedsMerge) return;
      stream.setProgress(change);
      stream.merge(nullptr);
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(error.rfind("ERROR: [dsp 39-164]", 0), 0u) << error;
    EXPECT_NE(error.find(path + ": " + c.words), std::string::npos) << error;
  }
}

// What a stream hands out: every sample with its key, signal and digits, and the stats.
struct Handed : HDSWaWfvStream::Sink {
  std::vector<int> widths;
  std::vector<std::string> samples;
  std::vector<std::string> stats;
  std::size_t pieces = 0;
  std::size_t runs = 0;
  void sample(double key, std::uint32_t signal, const HDSWaWfvStream::Value& value) override {
    std::string digits(static_cast<std::size_t>(widths[signal]), '?');
    value.digits(digits.data(), digits.size());
    samples.push_back(std::to_string(key) + " " + std::to_string(signal) + " " + digits);
  }
};

Handed streamed(const std::string& path, std::size_t maxRuns, std::size_t pieceSamples) {
  Handed h;
  HDSWaWfvStream stream(path);
  EXPECT_TRUE(stream.open()) << stream.reason();
  if (maxRuns) stream.setSortLimits(maxRuns, pieceSamples);
  HDDspWaveRecords records;
  bool tags = false, full = false;
  stream.readDescriptions(records.list, tags, full);
  for (const HDDspWaveData* r : records.list) h.widths.push_back(r->width);
  if (stream.readSamples(&h) == HDSWaWfvStream::Pass::NeedsMerge) {
    h.samples.clear();
    stream.merge(&h);
  }
  for (const auto& st : stream.getStats()) {
    h.stats.push_back(std::to_string(st.samples) + " " + std::to_string(st.firstKey) + " " + std::to_string(st.lastKey));
  }
  h.pieces = stream.getPieceCount();
  h.runs = stream.getRunCount();
  return h;
}

// A file whose times go back too often to merge its runs side by side is sorted in
// pieces through a scratch file: it hands out exactly what merging the runs hands
// out (equal keys in signal order, the last of a signal's samples at one key, clock
// samples merged in, the first key kept), however small the pieces and runs allowed.
TEST(HDSWaWfvStream, SortingInPiecesHandsOutWhatMergingRunsDoes) {
  using wfvcases::Bin;
  Bin bin;
  bin.header(0, 1, 3).signal("/b/clk", 1, true, 40, 1, 0.5).signal("/b/v", 12).signal("/b/w", 70);
  for (int t = 40; t >= 0; t -= 3) {
    bin.sample(t, 1, {static_cast<unsigned char>(t), 1}).sample(t / 2, 2, {0xFF}, 'X').sample(t, 0, {1});
    bin.sample(t / 2, 1, {}).sample(t, 2, {static_cast<unsigned char>(t)});
  }
  std::string text = wfvcases::kTextHeader + "3\nclk;1;0;0;0;0;0;0;1;Inf;1;30;0.5\na;2;0;0;0;0;0;0;0;1;1;30;1\n"
                     "b;3;0;0;0;0;0;0;0;1;1;31;0.25\n";
  for (int t = 30; t >= 0; --t) {
    text += std::to_string(t) + " 1 1" + std::to_string(t % 2) + "\n" + std::to_string(t % 7) + " 1 X0\n";
    text += std::to_string(t) + ".5 2 " + (t % 3 ? "101" : "01X") + "\n-0 1 00\n";
  }
  TempDir dir;
  const std::string bySignal = writeInput(dir, true);
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"generated, written signal by signal", bySignal},
      {"binary, reversed, repeated keys, unknown values", dir.write("bin.wfv", bin.bytes)},
      {"text, reversed, fractional keys, duplicates, negative zero", dir.write("text.wfv", text)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Handed runs = streamed(c.path, 0, 0);
    ASSERT_GT(runs.runs, 1u);
    EXPECT_EQ(runs.pieces, 0u);
    ASSERT_FALSE(runs.samples.empty());
    for (const auto& [maxRuns, pieceSamples] : {std::pair<std::size_t, std::size_t>{1, 1}, {2, 5}, {3, 1000}}) {
      SCOPED_TRACE(std::to_string(maxRuns) + " runs, pieces of " + std::to_string(pieceSamples));
      const Handed pieces = streamed(c.path, maxRuns, pieceSamples);
      EXPECT_GT(pieces.pieces, 0u);
      EXPECT_EQ(pieces.runs, runs.runs);
      EXPECT_EQ(pieces.samples, runs.samples);
      EXPECT_EQ(pieces.stats, runs.stats);
    }
  }
}

// The conversion of a file cut while it is read leaves no database and no temporary
// file behind.
TEST(HDSWaConverter, AFileCutWhileStreamedLeavesNothing) {
  TempDir dir;
  const std::string path = writeInput(dir, false);
  HDSWaConverter conv(path, dir.file("run.wdb"));
  bool cut = false;
  conv.setByteProgress([&](std::uint64_t done, std::uint64_t total) {
    if (!cut && done < total) cut = ::truncate(path.c_str(), static_cast<off_t>(total / 3)) == 0;
  });
  const std::string error = refusal([&] { conv.convert(true); });
  EXPECT_TRUE(cut);
  EXPECT_NE(error.find("cut short"), std::string::npos) << error;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"run.wfv"});
}

}  // namespace
