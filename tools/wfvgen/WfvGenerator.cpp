/*
 * Generates synthetic DSP tool wave data files for testing, in text or binary form. The
 * constructor lays out the signals: clocks first, then data signals whose width, scope depth, sign
 * and number format follow from their position. It also counts how many time steps the requested
 * samples fill. forEachSample replays a random sequence seeded from the configuration, so every
 * call yields the same samples. write emits the header and those samples through Out, which
 * buffers the bytes and lets the target appear only through a final commit.
 */
#include "tools/wfvgen/WfvGenerator.h"

#include "platform/ut/HUTAtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace {

// Widths cycled over the data signals when the configuration names none; the k-th data signal
// takes entry k modulo its size.
const std::vector<int> kMixedWidths = {1, 8, 16, 12, 32, 64, 3, 128, 24, 1, 48, 96, 7, 18, 2, 40};

// Buffered output that stays fast for hundreds of megabytes, replacing the target
// only when the whole file is written.
class Out {
public:
  // The open result seeds good_; any later write or commit failure clears it for good, and close
  // reports it.
  explicit Out(const std::string& path) : file_(path) {
    buf_.reserve(kSize);
    good_ = file_.open();
  }
  bool ok() const { return good_; }
  void put(const void* p, std::size_t n) {
    buf_.append(static_cast<const char*>(p), n);
    // Output reaches the file in blocks of about kSize (1 MiB) rather than per sample.
    if (buf_.size() >= kSize) flush();
  }
  void str(const std::string& s) { put(s.data(), s.size()); }
  template <typename T>
  void raw(T v) { put(&v, sizeof v); }
  // The commit is attempted only when every write succeeded, so a failed write never reaches the
  // target name.
  bool close() {
    flush();
    good_ = good_ && file_.commit();
    return good_;
  }
  const std::string& error() const { return file_.error(); }

private:
  static constexpr std::size_t kSize = 1 << 20;
  void flush() {
    // After the first failed write, later buffers are discarded rather than written.
    if (good_ && !buf_.empty()) good_ = file_.write(buf_.data(), buf_.size());
    buf_.clear();
  }
  HUTAtomicFile file_;
  std::string buf_;
  bool good_ = false;
};

std::string fmtDouble(double v) {
  char b[64];
  // 17 significant digits are enough to read back the same double.
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

}  // namespace

WfvGenerator::WfvGenerator(WfvGenConfig config) : config_(std::move(config)) {
  const std::vector<int>& widths = config_.widths.empty() ? kMixedWidths : config_.widths;
  // Clocks are clamped to 0..signals-1, so at least one data signal remains when signals is at
  // least 1. With signals 5 and clocks 9 this gives 4 clocks and 1 data signal; with signals 0 it
  // gives 0 clocks.
  const int clocks = std::max(0, std::min(config_.clocks, config_.signals - 1));
  const int data = config_.signals - clocks;
  for (int i = 0; i < config_.signals; ++i) {
    WfvGenSignal s;
    if (i < clocks) {
      s.name = "/" + config_.base + "/clk" + std::to_string(i);
      s.isClock = true;
    } else {
      const int k = i - clocks;
      s.width = widths[static_cast<std::size_t>(k) % widths.size()];
      // Scopes at several depths: top, top/uN, top/uN/stage.
      std::string scope = "/" + config_.base + "/top";
      // k=0 lands in top, k=1 in top/u1, k=2 in top/u2/stage, and k=4 in top/u0.
      if (k % 3 >= 1) scope += "/u" + std::to_string(k % 4);
      if (k % 3 == 2) scope += "/stage";
      s.name = scope + "/sig" + std::to_string(k);
      s.isSigned = k % 2 == 1;
      // With default widths, k=1 (width 8) is signed fixed point with fraction width 4.
      s.isFixedPoint = s.width > 4 && k % 5 == 1;
      s.fractionWidth = s.isFixedPoint ? s.width / 2 : 0;
      s.isFloatingPoint = (s.width == 32 || s.width == 64) && k % 5 == 3;
    }
    signals_.push_back(s);
  }
  // Every sample asked for is written: the last step holds the remainder, given to the first signals.
  const auto perStep = static_cast<std::uint64_t>(data);
  // Example: 10 samples over 4 data signals give 3 steps, and the last step carries 10 % 4 = 2
  // samples.
  steps_ = data > 0 ? (config_.samples + perStep - 1) / perStep : 0;
  // When the samples divide evenly, the last step is full.
  lastStepSignals_ = data > 0 && config_.samples % perStep != 0 ? config_.samples % perStep : perStep;
}

void WfvGenerator::forEachSample(const std::function<void(const WfvGenSample&)>& visit) const {
  // The generator is reseeded on each call, so write's text and binary paths see identical values.
  std::mt19937_64 rng(config_.seed);
  std::bernoulli_distribution unknown(config_.unknownRate);
  std::string bits;
  for (std::uint64_t t = 0; t < steps_; ++t) {
    // left counts only data samples, since clocks are skipped before it drops. On the last step
    // the loop stops after the remainder, so the earliest data signals get it.
    std::uint64_t left = t + 1 == steps_ ? lastStepSignals_ : signals_.size();
    for (std::size_t i = 0; i < signals_.size() && left > 0; ++i) {
      const WfvGenSignal& s = signals_[i];
      if (s.isClock) continue;
      --left;
      // An unknown sample draws no value words, which shifts every later draw of the sequence.
      const bool x = unknown(rng);
      bits.assign(static_cast<std::size_t>(s.width), x ? 'X' : '0');
      if (!x) {
        // Each 64 bits of width consume one draw. Bit j of the draw sets character b+j, so
        // character 0 comes from the first word's lowest bit.
        for (int b = 0; b < s.width; b += 64) {
          const std::uint64_t word = rng();
          for (int j = 0; j < 64 && b + j < s.width; ++j) {
            if ((word >> j) & 1U) bits[static_cast<std::size_t>(b + j)] = '1';
          }
        }
      }
      // time is the step number; index is the position in signals_, clocks included.
      visit(WfvGenSample{static_cast<std::int32_t>(t), static_cast<std::uint16_t>(i), x, bits});
    }
  }
}

bool WfvGenerator::write(const std::string& path, std::string* error) const {
  Out out(path);
  const auto finish = [&out, error]() {
    const bool ok = out.close();
    if (!ok && error) *error = out.error();
    return ok;
  };
  if (!out.ok()) return finish();
  // Zero steps still give 0 rather than wrapping below zero.
  const double sampleCount = steps_ > 0 ? static_cast<double>(steps_ - 1) : 0.0;
  // Clocks run over the whole span; without time tags, a time scale of 1 keeps times in sample steps.
  const double timeScale = 1.0;
  if (!config_.binary) {
    // Four header lines, then one semicolon-separated line per signal.
    out.str("1\n" + std::string("1\n") + (config_.timeTags ? "1\n" : "0\n") + std::to_string(signals_.size()) + "\n");
    for (const WfvGenSignal& s : signals_) {
      out.str(s.name + ";" + std::to_string(s.width) + ";" + std::to_string(s.fractionWidth) + ";" +
              (s.isSigned ? "1" : "0") + ";" + (s.isFixedPoint ? "1" : "0") + ";" + (s.isFloatingPoint ? "1" : "0") +
              ";0;0;" + (s.isClock ? "1" : "0") + ";" + (s.isClock ? "Inf" : "1") + ";" + fmtDouble(clockPeriod()) +
              ";" + fmtDouble(sampleCount) + ";" + fmtDouble(timeScale) + "\n");
    }
    char line[64];
    forEachSample([&](const WfvGenSample& smp) {
      // Each sample line reads time, index, then the bit characters, e.g. "0 3 1010".
      const int n = std::snprintf(line, sizeof line, "%d %u ", smp.time, static_cast<unsigned>(smp.index));
      out.put(line, static_cast<std::size_t>(n));
      out.str(smp.bits);
      out.put("\n", 1);
    });
    return finish();
  }

  // Integers and doubles are copied in host byte order.
  out.put("0", 1);
  out.raw<std::int32_t>(1);
  out.raw<std::int32_t>(config_.timeTags ? 1 : 0);
  out.raw<std::int32_t>(static_cast<std::int32_t>(signals_.size()));
  for (const WfvGenSignal& s : signals_) {
    out.raw<std::int32_t>(static_cast<std::int32_t>(s.name.size()));
    out.str(s.name);
    const std::uint16_t words[8] = {static_cast<std::uint16_t>(s.width), static_cast<std::uint16_t>(s.fractionWidth),
                                    s.isSigned, s.isFixedPoint, s.isFloatingPoint, 0, 0, s.isClock};
    out.put(words, sizeof words);
    // 1e300 * 1e300 overflows to infinity, the binary counterpart of the text form's "Inf" for
    // clocks.
    const double doubles[4] = {s.isClock ? 1e300 * 1e300 : 1.0, clockPeriod(), sampleCount, timeScale};
    out.put(doubles, sizeof doubles);
  }
  unsigned char bytes[16 + 1];
  forEachSample([&](const WfvGenSample& smp) {
    out.raw<std::int32_t>(smp.time);
    out.raw<std::uint16_t>(smp.index);
    const std::size_t width = smp.bits.size();
    // Example: width 12 needs 2 bytes. Character i maps to bit width-1-i counted from the least
    // significant end, so the first character is the most significant bit.
    const std::size_t nbytes = (width + 7) / 8;
    std::memset(bytes, 0, sizeof bytes);
    for (std::size_t i = 0; i < width && !smp.unknown; ++i) {
      if (smp.bits[i] != '1') continue;
      const std::size_t fromLsb = width - 1 - i;
      bytes[fromLsb / 8] |= static_cast<unsigned char>(1U << (fromLsb % 8));
    }
    // An unknown sample is an "X" marker followed by nbytes zero bytes, because the bit loop above
    // skipped it.
    if (smp.unknown) {
      out.put("X", 1);
      out.put(bytes, nbytes);
      return;
    }
    // Leading zero bytes are left out; a zero value has no bytes at all.
    std::size_t used = nbytes;
    while (used > 0 && bytes[used - 1] == 0) --used;
    // A count byte, then that many bytes from the low end. For example, 16-bit value 0x0012 fills
    // bytes {0x12, 0}, so only 1 byte is written.
    const auto count = static_cast<unsigned char>(used);
    out.put(&count, 1);
    out.put(bytes, used);
  });
  return finish();
}
