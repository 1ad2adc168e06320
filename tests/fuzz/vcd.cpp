// Fuzz target: a VCD file as a simulator might have written it, read by the streaming
// reader (HDSWaVcdReader) with every code watched: every change must carry the width of
// its variable in digits 0, 1 and x, and times must grow. A file the reader takes is
// then compared with itself (HDSWaWaveCompare, both copies read side by side), which
// must find no difference.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "waveviewer/HDSWaVcdReader.h"
#include "waveviewer/HDSWaWaveCompare.h"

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
