// Gives the waves of the viewer's live wave configuration the display
// conventions the converter writes into a .wcfg, from the DSP tool's wave
// property file, so that live waves look like converted ones.
#pragma once

#include <cstddef>
#include <string>

namespace WVDAppInterface {
class WVDWaveConfiguration;
}

class HDSWaPropertyModifier {
public:
  HDSWaPropertyModifier() = delete;

  // Reads the signal descriptions of `propertyFile` (.wfv), adds the clock waves
  // the configuration lacks, then sets every wave's properties within one macro
  // and the user unit. Returns 0; -1 when a standard exception ended it (also for
  // a null configuration): the macro is closed, what was set stays, and error
  // "@39-320@" names the file and the reason.
  static int setProperty(WVDAppInterface::WVDWaveConfiguration* config, std::string propertyFile);

  // What a call found: the waves of the configuration that show a signal of the
  // database, and how many of them the property file describes (and so were given its
  // conventions). None described usually means a property file of another design.
  struct Outcome {
    std::size_t waves = 0;
    std::size_t described = 0;
  };
  static int setProperty(WVDAppInterface::WVDWaveConfiguration* config, std::string propertyFile, Outcome& outcome);

private:
  static int setProperty_(WVDAppInterface::WVDWaveConfiguration& config, const std::string& propertyFile,
                          Outcome& outcome);
};
