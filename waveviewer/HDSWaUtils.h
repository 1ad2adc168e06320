// Reading the DSP tool's .wfv wave data files, text and binary, into records,
// synthesising clock samples, and small helpers over lists of waves.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/st/HSTVector.h"
#include "waveviewer/HDDspWaveData.h"

class HDSWaAbstractData;
class HDSWaWfvReader;
struct HDSWaWfvSignal;

class HDSWaUtils {
public:
  // Whether reading puts a clock's synthesised samples into its record.
  enum class ClockSamples {
    InRecords,  // every one of them, as getClkSample makes them
    Later,      // none: the wave built on the record makes them as they are needed
  };
  // Reads all signals and samples of `path`, appending one record per signal to `waves`.
  // Returns 1; throws HEXError ("@39-161@%s", "@39-164@") on a missing or malformed file.
  static int getDataFromFile(std::string path, HSTVector<HDDspWaveData*>& waves, bool& hasTimeTags,
                             bool& useFullPathName, ClockSamples clockSamples = ClockSamples::InRecords);
  // Reads only the signal descriptions of `path`. Returns 2000.
  static int getPropertiesFromFile(std::string path, std::map<std::string, HDDspWaveProperties*>& properties,
                                   std::map<double, HDDspClockProperties*>& clocks);
  // Adds the synthesised samples of a clock: high for the first half of each step, low for the second.
  static void getClkSample(HDDspWaveData* wave, bool hasTimeTags);
  // How many samples getClkSample gives `wave`, sample k lying at k x the step; throws
  // "@39-164@" for more than an int counts.
  static int getClkSampleCount(const HDDspWaveData& wave, bool hasTimeTags);
  static double getClkSampleStep(const HDDspWaveData& wave, bool hasTimeTags);

  // What getDataFromFile does before the samples, for a reader of the samples of its
  // own: the header and the signal descriptions from `reader` (a file whose base name
  // is `base`), one record per signal appended to `waves` without samples, timings
  // normalised and checked, every clock's sample count checked. Returns the
  // descriptions as read. Throws as getDataFromFile does.
  static std::vector<HDSWaWfvSignal> readDescriptions(HDSWaWfvReader& reader, const std::string& base,
                                                      HSTVector<HDDspWaveData*>& waves, bool& hasTimeTags,
                                                      bool& useFullPathName);

  static int getCoreIndex(HSTVector<HDSWaAbstractData*> waves, HDSWaAbstractData* wave);
  static unsigned int getTotalWidth(HSTVector<HDSWaAbstractData*> waves);
  static unsigned int getTotalScalarCount(HSTVector<HDSWaAbstractData*> waves);
  // The viewer's name for a signal: "/" + base + "/" followed by the rest of the name
  // with "/" turned into "-", "." into "_" and parentheses escaped.
  static std::string _getWaveformSignalName(std::string name, std::string base);

  // The colour of signal colour number `index`; "#00FF00" outside 0..15.
  static std::string getWaveColorStr(int index);
};
