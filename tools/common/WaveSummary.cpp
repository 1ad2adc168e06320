/*
 * Turns wave descriptions into SignalFacts and prints them as a one-line file summary or a column
 * report. signalFacts accepts either wave type and takes its sample count and first and last event
 * keys from the wave's own sample map, or from figures counted while streaming. timeRange folds
 * the signals that have samples into the file's first and last keys. timeText shows a key as
 * picoseconds with time tags, or halves it into sample steps without. fileSummary and fileReport
 * both go through timeRange and timeText, so their figures agree.
 */
#include "tools/common/WaveSummary.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "tools/common/CommandLine.h"
#include "waveviewer/HDDspWaveData.h"
#include "waveviewer/HDSWaAbstractData.h"
#include "waveviewer/HDSWaWdbWriter.h"

namespace {

// Clock wins over float and float over the sign; only fixed point adds its widths, so signed fixed
// point of width 12 with 6 fraction bits gives "signed fix12_6".
std::string formatOf(bool isClock, bool isFloat, bool isSigned, bool isFixed, int width, int fraction) {
  if (isClock) return "clock";
  if (isFloat) return "float";
  std::string f = isSigned ? "signed" : "unsigned";
  if (isFixed) f += " fix" + std::to_string(width) + "_" + std::to_string(fraction);
  return f;
}

// First and last keys come from begin and rbegin, so the map must be ordered by key; an empty map
// leaves the count at zero and both keys at their zeros.
template <typename Map>
void takeSamples(const Map& samples, SignalFacts& f) {
  f.samples = samples.size();
  if (samples.empty()) return;
  f.firstKey = samples.begin()->first;
  f.lastKey = samples.rbegin()->first;
}

// Enough digits for any time a file can hold, never an exponent for ordinary ones.
std::string decimal(double v) {
  char buf[64];
  // 15 significant digits print 1490000 as "1490000" and 0.5 as "0.5", with no trailing zeros.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// `text` filled with blanks to `width` columns, on the left when `width` is negative.
std::string padded(const std::string& text, int width) {
  // A negative width right-aligns: padded("12", -5) gives "   12". Text as long as the width or
  // longer comes back whole, never cut.
  const std::size_t w = static_cast<std::size_t>(width < 0 ? -width : width);
  if (text.size() >= w) return text;
  const std::string fill(w - text.size(), ' ');
  return width < 0 ? fill + text : text + fill;
}

}  // namespace

SignalFacts signalFacts(const HDDspWaveData& w, std::uint64_t samples, double firstKey, double lastKey) {
  SignalFacts f;
  f.name = w.displayName;
  f.width = w.width;
  f.format = formatOf(w.isClock, w.isFloatingPoint, w.isSigned, w.isFixedPoint, w.width, w.fractionWidth);
  f.isClock = w.isClock;
  f.samples = samples;
  f.firstKey = firstKey;
  f.lastKey = lastKey;
  return f;
}

SignalFacts signalFacts(const HDSWaAbstractData& w, std::uint64_t samples, double firstKey, double lastKey) {
  SignalFacts f;
  f.name = w.getDisplayName();
  f.width = w.getWidth();
  f.format = formatOf(w.isClock(), w.isFloatingPoint(), w.isSigned(), w.isFixedPoint(), w.getWidth(),
                      w.getFractionWidth());
  f.isClock = w.isClock();
  f.samples = samples;
  f.firstKey = firstKey;
  f.lastKey = lastKey;
  return f;
}

SignalFacts signalFacts(const HDDspWaveData& w) {
  // The counted overload fills the description first; takeSamples then replaces the zero count and
  // keys with the wave's own.
  SignalFacts f = signalFacts(w, 0, 0.0, 0.0);
  takeSamples(w.samples, f);
  return f;
}

SignalFacts signalFacts(const HDSWaAbstractData& w) {
  SignalFacts f = signalFacts(w, 0, 0.0, 0.0);
  takeSamples(w.getSamples(), f);
  return f;
}

std::string timeText(double key, bool hasTimeTags) {
  // Without time tags a key is twice the sample step, so key 7 shows as "3.5".
  if (!hasTimeTags) return decimal(key / 2);
  try {
    return std::to_string(HDSWaWdbWriter::toDatabaseTime(key, true));
  } catch (const std::exception&) {
    // Beyond what a database can hold; the conversion refuses it, the summary still shows it.
    return decimal(key * 500.0);
  }
}

std::string timeUnit(bool hasTimeTags) { return hasTimeTags ? "ps" : "sample steps"; }

bool timeRange(const WaveFileFacts& facts, double& firstKey, double& lastKey) {
  bool any = false;
  for (const SignalFacts& s : facts.signals) {
    // A signal without samples is skipped so its zero keys cannot pull the first key down to 0 or
    // set a range for an empty file.
    if (s.samples == 0) continue;
    firstKey = any ? std::min(firstKey, s.firstKey) : s.firstKey;
    lastKey = any ? std::max(lastKey, s.lastKey) : s.lastKey;
    any = true;
  }
  return any;
}

std::string fileSummary(const WaveFileFacts& facts) {
  std::uint64_t samples = 0, clockSamples = 0, clocks = 0;
  for (const SignalFacts& s : facts.signals) {
    samples += s.samples;
    if (s.isClock) {
      ++clocks;
      clockSamples += s.samples;
    }
  }
  double first = 0.0, last = 0.0;
  const bool any = timeRange(facts, first, last);
  std::string out = countOf(facts.signals.size(), "signal");
  if (clocks > 0) out += " (" + countOf(clocks, "clock") + ")";
  out += ", " + countOf(samples, "sample");
  if (clockSamples > 0) {
    out += " (" + std::to_string(clockSamples) + (samples == 1 ? " synthesised" : " of them synthesised") +
           (clocks == 1 ? " for the clock)" : " for the clocks)");
  }
  if (any) {
    out += ", time " + timeText(first, facts.hasTimeTags) + " to " + timeText(last, facts.hasTimeTags) + " " +
           timeUnit(facts.hasTimeTags);
  }
  return out;
}

std::string fileReport(const std::string& name, const WaveFileFacts& facts) {
  std::string out = printable(name) + ": " + fileSummary(facts) + "\n";
  // The heading uses the same widths as each row below: name 40 left-aligned, width 5
  // right-aligned, format 18, samples 9 right-aligned.
  out += "  " + padded("signal", 40) + " " + padded("width", -5) + "  " + padded("format", 18) + " " +
         padded("samples", -9) + "  time range (" + timeUnit(facts.hasTimeTags) + ")\n";
  for (const SignalFacts& s : facts.signals) {
    // A signal with no samples has no range and shows "-".
    const std::string range =
        s.samples == 0 ? "-"
                       : timeText(s.firstKey, facts.hasTimeTags) + " .. " + timeText(s.lastKey, facts.hasTimeTags);
    out += "  " + padded(printable(s.name), 40) + " " + padded(std::to_string(s.width), -5) + "  " +
           padded(s.format, 18) + " " + padded(std::to_string(s.samples), -9) + "  " + range + "\n";
  }
  return out;
}
