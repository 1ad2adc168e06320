// Stopping a running conversion through the converter's stop check: it stops at the
// first check that answers yes, replaces nothing and leaves no temporary, up to the
// last question before the outputs are put in place together.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"
#include "waveviewer/HDSWaConverter.h"
#include "waveviewer/HDSWaWfvStream.h"

namespace {

class SilentCerr {
public:
  SilentCerr() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~SilentCerr() { std::cerr.rdbuf(old_); }

private:
  std::ostringstream text_;
  std::streambuf* old_;
};

// Two 8-bit signals with `samples` samples each: in time order, or one signal after
// the other (its times go back once, so a streaming conversion merges two runs).
std::string twoSignals(int samples, bool inTimeOrder) {
  const std::string count = std::to_string(samples);
  std::string s = "1\n0\n0\n2\n/run1/a;8;0;0;0;0;0;0;0;1;10;" + count + ";1\n/run1/b;8;0;0;0;0;0;0;0;1;10;" + count + ";1\n";
  auto line = [&](int t, int signal) {
    s += std::to_string(t) + " " + std::to_string(signal) + " " + ((t + signal) % 3 ? "01010011" : "1X001110") + "\n";
  };
  if (inTimeOrder) {
    for (int t = 0; t < samples; ++t) line(t, 0), line(t, 1);
  } else {
    for (int signal : {0, 1})
      for (int t = 0; t < samples; ++t) line(t, signal);
  }
  return s;
}

std::vector<std::string> folderNames(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::unique_ptr<HDSWaConverter> converterOf(bool streaming, const std::string& wfv, const std::string& wdb) {
  auto conv = std::make_unique<HDSWaConverter>(wfv, wdb);
  if (!streaming) conv->setReading(HDSWaConverter::Reading::Records);
  return conv;
}

// An earlier configuration the conversion reads (and would carry over) before it starts.
const char* const kEarlierWcfg = "<?xml version=\"1.0\"?>\n<wave_config>\n</wave_config>\n";

// Where the check answers yes: at its `nth` question within `stage` ("" before any
// stage), once more than `share` of the file has been read.
struct StopPoint {
  const char* stage;
  int nth;
  double share;
};

TEST(HDSWaConverterStop, StopsAtTheFirstYesAndReplacesNothing) {
  const struct {
    const char* what;
    bool streaming;
    bool inTimeOrder;
    StopPoint at;
    bool aheadBySample = false;  // the read-ahead hands over one sample at a time
  } cases[] = {
      {"records, asked before anything is read", false, true, {"", 1, 0.0}},
      {"records, while the database is written", false, true, {"writing database", 2, 0.0}},
      {"streaming, asked before anything is read", true, true, {"", 1, 0.0}},
      {"streaming, while the file streams into the database", true, true, {"reading", 3, 0.0}},
      // The first half of the file is the first signal: past it, the pass only finds where the runs start.
      {"streaming, while the runs of a file written signal by signal are found", true, false, {"reading", 1, 0.6}},
      {"streaming, while those runs are merged into the database", true, false, {"merging", 3, 0.0}},
      {"streaming a sample at a time, while the file streams", true, true, {"reading", 3, 0.0}, true},
      {"streaming a sample at a time, while runs are merged", true, false, {"merging", 3, 0.0}, true},
      // The outputs are put in place together, after the last question: a yes to it still replaces nothing.
      {"records, once the configuration is written", false, true, {"writing configuration", 1, 0.0}},
      {"streaming, once the configuration is written", true, true, {"writing configuration", 1, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string wfv = dir.write("run1.wfv", twoSignals(20000, c.inTimeOrder));
    dir.write("run1.wdb", "earlier database");
    dir.write("run1.wcfg", kEarlierWcfg);
    auto conv = converterOf(c.streaming, wfv, dir.file("run1.wdb"));
    if (c.aheadBySample) conv->setReadAhead(HDSWaWfvStream::ReadAhead{1, 1, 1});
    std::string stage;
    double share = 0.0;
    int inStage = 0;
    int afterYes = 0;
    bool said = false;
    conv->setProgress([&](const std::string& s) { stage = s, inStage = 0; });
    conv->setByteProgress([&](std::uint64_t done, std::uint64_t total) { share = double(done) / double(total); });
    conv->setStopCheck([&] {
      afterYes += said;
      if (stage == c.at.stage && share >= c.at.share && ++inStage >= c.at.nth) said = true;
      return said;
    });
    SilentCerr quiet;
    EXPECT_THROW(conv->convert(true), HEXUserInterrupt);
    EXPECT_TRUE(said);
    EXPECT_EQ(afterYes, 0) << "the conversion went on after the stop";
    EXPECT_EQ(readFileText(dir.file("run1.wdb")), "earlier database");
    EXPECT_EQ(readFileText(dir.file("run1.wcfg")), kEarlierWcfg);
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"run1.wcfg", "run1.wdb", "run1.wfv"}));
  }
}

}  // namespace
