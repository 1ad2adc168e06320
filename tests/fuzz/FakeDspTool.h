// A DSP tool that runs inside the process (HUTFork::setInProcessChild) and writes
// what the stand-in in tests/tool writes, without Octave: the model on create, the
// IP script on open, the HDL with its simulation list and the IP script on
// generate, and the callback, log and project script of every run. It can be told
// to fail in each way the real tool fails, for its next run. Fast enough to run a
// whole session of commands for every input of a fuzz target.
#pragma once

#include <string>

namespace fuzz {

class FakeDspTool {
public:
  enum class Fault {
    None,
    Exit,           // the launcher fails at once: no file written
    ErrorCallback,  // only an "error {...}" callback, status 0
    Stop,           // stopped before anything is written
    StopHalfway,    // stopped after half the HDL and a new simulation list
    BadIPScript,    // runs normally, but the IP script asks for what the catalogue refuses
    Callback,       // runs normally, and the callback also runs the script set with setCallback
  };

  // Every waited launch of the process runs the fake from then on.
  static void install();
  // The next run fails in that way; later runs run normally again.
  static void setFault(Fault fault);
  // The Tcl the callback of the next Fault::Callback run holds besides its messages.
  static void setCallback(const std::string& script);
  // How many runs there were since install().
  static unsigned runs();

  // The HDL name the fake gives a source: `name` with every byte other than a
  // letter or digit turned into "_".
  static std::string hdlName(const std::string& name);
};

}  // namespace fuzz
