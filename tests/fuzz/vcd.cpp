// Fuzz target: a VCD file as a simulator might have written it, read by the streaming
// reader (HDSWaVcdReader) with every code watched: every change must carry the width of
// its variable in digits 0, 1 and x, and times must grow. A file the reader takes is
// then compared with itself (HDSWaWaveCompare, both copies read side by side), which
// must find no difference. Any file, read as a comparison reads it, gives the same
// changes and the same error read ahead in blocks of a few bytes as read on one thread.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "platform/msg/HEX.h"
#include "waveviewer/HDSWaVcdReader.h"
#include "waveviewer/HDSWaVcdSource.h"
#include "waveviewer/HDSWaWaveCompare.h"

namespace {

// Every change a comparison would take of the file, and the error that ended it.
std::string asACompareReads(const std::string& file, std::size_t ahead) {
  struct Text : HDSWaWaveSource::Visitor {
    std::vector<std::uint32_t> width;
    std::string text;
    void time(std::uint64_t t) override { text += "@" + std::to_string(t) + "\n"; }
    void bits(std::uint32_t slot, const char* digits) override {
      text += std::to_string(slot) + "=" + std::string(digits, width.at(slot)) + "\n";
    }
    void real(std::uint32_t slot, double value) override { text += std::to_string(slot) + "=" + std::to_string(value) + "\n"; }
    void restart() override { text += "restart\n"; }
  } t;
  try {
    HDSWaVcdSource source(file, ahead);
    source.open(true);
    t.width.assign(source.getSlotCount(), 0);
    for (const HDSWaWaveSource::Signal& s : source.getSignals()) t.width.at(s.slot) = s.real ? 0 : s.width;
    for (std::uint32_t slot = 0; slot < source.getSlotCount(); ++slot) source.watch(slot);
    while (source.pull(t)) {
    }
  } catch (const HEXError& e) {
    t.text += std::string("error: ") + e.what();
  }
  return t.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::beginInput();
  const std::string file = fuzz::writeInput("sim.vcd", data, size);
  const bool read = fuzz::accepted([&] {
    HDSWaVcdReader reader(file);
    reader.readHeader();
    std::vector<std::uint32_t> width(reader.getCodeCount(), 0);
    std::vector<bool> real(reader.getCodeCount(), false);
    for (const HDSWaVcdVariable& v : reader.getVariables()) {
      if (v.code >= width.size()) fuzz::finding("a variable with an unnumbered code");
      width[v.code] = v.width;
      real[v.code] = v.real;
    }
    for (std::uint32_t c = 0; c < reader.getCodeCount(); ++c) reader.watch(c);
    std::uint64_t last = 0;
    bool timed = false;
    for (HDSWaVcdReader::Item item; (item = reader.next()) != HDSWaVcdReader::Item::End;) {
      if (item == HDSWaVcdReader::Item::Time) {
        if (timed && reader.getTime() <= last) fuzz::finding("a time that does not grow");
        timed = true;
        last = reader.getTime();
        continue;
      }
      if (real[reader.getCode()]) continue;
      const std::string_view digits = reader.getDigits();
      if (digits.size() != width[reader.getCode()]) fuzz::finding("a change of the wrong width");
      if (digits.find_first_not_of("01x") != std::string_view::npos) fuzz::finding("a digit other than 0, 1, x");
    }
  });
  if (asACompareReads(file, 0) != asACompareReads(file, 7)) fuzz::finding("read ahead, the file reads otherwise");
  if (!read) return 0;
  fuzz::accepted([&] {
    HDSWaWaveCompare compare(file, file, {});
    compare.run();
    for (const HDSWaWaveCompare::SignalResult& r : compare.getResults()) {
      if (r.outcome == HDSWaWaveCompare::Outcome::Different) {
        fuzz::finding("a file differs from itself: " + r.ref + " at " + r.at);
      }
    }
  });
  return 0;
}
