// Fuzz target: the step-by-step .wfv reader (HDSWaWfvReader) driven as a streaming
// converter drives it: header, every description, the timing prepared, then every
// sample taken as it comes. Each sample must name a declared signal, lie in its time
// range and carry exactly the signal's width in bits.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "waveviewer/HDSWaWfvReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::beginInput();
  const std::string file = fuzz::writeInput("run1.wfv", data, size);
  fuzz::accepted([&] {
    HDSWaWfvReader reader(file);
    const HDSWaWfvHeader header = reader.readHeader();
    std::vector<HDSWaWfvSignal> signals;
    for (long i = 0; i < header.count; ++i) signals.push_back(reader.readSignal(true));
    reader.prepareSamples(signals);
    HDSWaWfvSample sample;
    while (reader.nextSample(sample)) {
      if (sample.signal >= signals.size()) fuzz::finding("a sample of signal " + std::to_string(sample.signal));
      const HDSWaWfvSignal& s = signals[sample.signal];
      if (sample.bits != static_cast<std::size_t>(s.width)) {
        fuzz::finding("a sample of " + s.name + " with " + std::to_string(sample.bits) + " bits");
      }
      if (!HDSWaWfvRules::inRange(sample.time, s.timeScale, s.sampleCount)) {
        fuzz::finding("a sample of " + s.name + " outside its time range");
      }
      const HDDspDataValidPair* pair = HDSWaWfvReader::newPair(sample);
      if (pair->data.size() != sample.bits || pair->valid.size() != 1 || pair->valid.test(0) != sample.known) {
        fuzz::finding("a sample pair that differs from its sample");
      }
      delete pair;
    }
    if (reader.getCutShortAt() && *reader.getCutShortAt() >= reader.getFileSize()) {
      fuzz::finding("a cut-short record placed at or past the end of the file");
    }
    reader.warnIfCutShort();
  });
  return 0;
}
