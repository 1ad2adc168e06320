// wfvinfo: reads DSP wave data files (.wfv, text or binary) and prints one line
// per signal: name, width, number format, sample count and time range.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <boost/lexical_cast.hpp>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "waveviewer/HDSWaUtils.h"

namespace {

const char* kUsage =
    "usage: wfvinfo FILE.wfv...\n"
    "Prints a summary of each signal of DSP wave data files: name, width, number\n"
    "format, sample count and time range (in the file's time unit).\n";

std::string formatOf(const HDDspWaveData& w) {
  if (w.isClock) return "clock";
  if (w.isFloatingPoint) return "float";
  std::string f = w.isSigned ? "signed" : "unsigned";
  if (w.isFixedPoint) f += " fix" + std::to_string(w.width) + "_" + std::to_string(w.fractionWidth);
  return f;
}

bool summarise(const std::string& path) {
  HSTVector<HDDspWaveData*> waves;
  bool hasTimeTags = false, useFullPathName = false;
  bool ok = true;
  try {
    HDSWaUtils::getDataFromFile(path, waves, hasTimeTags, useFullPathName);
    std::printf("%s: %zu signals, %s\n", path.c_str(), waves.size(),
                hasTimeTags ? "time tags (sample numbers x clock period)" : "scaled times");
    std::printf("  %-40s %5s  %-18s %9s  %s\n", "signal", "width", "format", "samples", "time range");
    for (const HDDspWaveData* w : waves) {
      // Keys are twice the scaled time.
      const double first = w->samples.empty() ? 0.0 : w->samples.begin()->first / 2;
      const double last = w->samples.empty() ? 0.0 : w->samples.rbegin()->first / 2;
      std::printf("  %-40s %5d  %-18s %9zu  %g .. %g\n", w->displayName.c_str(), w->width, formatOf(*w).c_str(),
                  w->samples.size(), first, last);
    }
  } catch (const HEXAll& e) {
    std::cerr << "wfvinfo: " << path << ": " << e.what() << "\n";
    ok = false;
  } catch (const boost::bad_lexical_cast&) {
    std::cerr << "wfvinfo: " << path << ": a signal description holds a field that is not a number\n";
    ok = false;
  } catch (const std::exception& e) {
    std::cerr << "wfvinfo: " << path << ": " << e.what() << "\n";
    ok = false;
  }
  for (HDDspWaveData* w : waves) {
    deleteSamples(*w);
    delete w;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  if (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::cout << kUsage;
    return 0;
  }
  ComMsgMgr::setEcho(false);  // errors are reported once, below, with the file name
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (!summarise(argv[i])) status = 1;
  }
  return status;
}
