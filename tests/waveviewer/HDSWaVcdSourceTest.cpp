// A VCD file as a comparison reads it: read ahead on a helper thread, in blocks of any
// size, it hands out exactly what reading it on the calling thread does (the same
// calls in the same order), and a malformed file's error comes after the changes
// before it, as it was raised; a rewind, or a source dropped half way, stops the
// helper.
#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"
#include "waveviewer/HDSWaVcdSource.h"

namespace {

const std::string kData = std::string(DSPPLUGIN_TEST_DATA) + "/vcd/";

class Transcript : public HDSWaWaveSource::Visitor {
public:
  explicit Transcript(const HDSWaWaveSource& source) {
    for (const HDSWaWaveSource::Signal& s : source.getSignals()) {
      if (s.slot >= width_.size()) width_.resize(s.slot + 1, 0);
      width_[s.slot] = s.width;
    }
  }
  void time(std::uint64_t time) override { text += "@" + std::to_string(time) + "\n"; }
  void bits(std::uint32_t slot, const char* digits) override {
    text += "c" + std::to_string(slot) + "=" + std::string(digits, width_.at(slot)) + "\n";
  }
  void real(std::uint32_t slot, double value) override {
    text += "c" + std::to_string(slot) + "=" + std::to_string(value) + "\n";
  }
  void restart() override { text += "restart\n"; }
  std::string text;

private:
  std::vector<std::uint32_t> width_;
};

// Every pull of the file, every slot watched, read ahead in blocks of `ahead` bytes
// (0: on this thread); the error that ended it, if one did, last. `pulls` > 0 stops
// after that many pulls, rewinds, and reads it all again.
std::string readAll(const std::string& path, std::size_t ahead, int pulls = 0) {
  HDSWaVcdSource source(path, ahead);
  std::string out;
  try {
    source.open(true);
    for (std::uint32_t slot = 0; slot < source.getSlotCount(); ++slot) source.watch(slot);
    Transcript t(source);
    if (pulls > 0) {
      for (int i = 0; i < pulls && source.pull(t); ++i) {
      }
      source.rewind();
      t.text += "rewound\n";
    }
    while (source.pull(t)) {
    }
    out = t.text;
    if (source.pull(t)) out += "a pull after the end gave more\n";
  } catch (const HEXError& e) {
    out += std::string("error at line ") + std::to_string(e.getContext() ? e.getContext()->line : 0) + ": " + e.what();
  }
  return out;
}

TEST(HDSWaVcdSource, ReadingAheadHandsOutWhatReadingHereDoes) {
  const std::string head = "$timescale 1ns $end\n$var wire 4 ! v $end\n$var real 64 \" r $end\n"
                           "$var wire 1 # s $end\n$enddefinitions $end\n";
  std::string many = head;
  for (int t = 0; t < 3000; ++t) {
    many += "#" + std::to_string(t) + "\nb" + std::string(1 + t % 4, t % 3 ? '1' : '0') + " !\n" +
            (t % 5 ? "" : "r" + std::to_string(t) + ".5 \"\n") + std::to_string(t % 2) + "#\n";
  }
  TempDir dir;
  const struct {
    const char* what;
    std::string path;
    bool fails = false;
  } files[] = {
      {"a GHDL dump", kData + "ghdl_fir3.vcd"},
      {"an Icarus dump", kData + "icarus_fir3.vcd"},
      {"many times, each with a few changes", dir.write("many.vcd", many)},
      {"many changes at one time", dir.write("one.vcd", head + "#0\n" + [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += (i % 2 ? "1#\n" : "b101 !\n");
         return s;
       }())},
      {"no changes", dir.write("none.vcd", head)},
      {"cut short after many changes", dir.write("cut.vcd", many + "#4000\nb01"), true},
      {"malformed after many changes", dir.write("bad.vcd", many + "#5000\n1?\n"), true},
      {"time going back half way", dir.write("back.vcd", many + "#2\n1#\n"), true},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    const std::string here = readAll(f.path, 0);
    EXPECT_EQ(here.find("error at line") != std::string::npos, f.fails) << here.substr(here.size() > 200 ? here.size() - 200 : 0);
    for (std::size_t ahead : {std::size_t(1), std::size_t(40), std::size_t(4096), HDSWaVcdSource::kAheadBytes}) {
      SCOPED_TRACE("blocks of " + std::to_string(ahead) + " bytes");
      EXPECT_EQ(readAll(f.path, ahead), here);
    }
    // Rewound half way, or at once: the helper is stopped and the file read again.
    for (int pulls : {1, 700}) {
      EXPECT_EQ(readAll(f.path, 40, pulls), readAll(f.path, 0, pulls));
    }
  }
}

TEST(HDSWaVcdSource, ASourceDroppedHalfWayStopsItsHelper) {
  // The helper has filled its blocks and waits for room when the source goes: it is
  // stopped and joined, whatever it was doing (a thread left would end the test run).
  std::string text = "$var wire 8 ! v $end\n$enddefinitions $end\n";
  for (int t = 0; t < 200000; ++t) text += "#" + std::to_string(t) + "\nb" + std::to_string(t % 2) + "1 !\n";
  TempDir dir;
  const std::string path = dir.write("long.vcd", text);
  for (int pulls : {0, 1, 5000}) {
    HDSWaVcdSource source(path, 64);
    source.open(true);
    source.watch(0);
    Transcript t(source);
    for (int i = 0; i < pulls; ++i) ASSERT_TRUE(source.pull(t));
  }
}

}  // namespace
