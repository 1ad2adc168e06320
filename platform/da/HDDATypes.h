// Small value types of the project source database: source-file type ids,
// generation states and generation targets, with the names a composite file
// uses for them on disk.
#pragma once

#include <string>

class HDDATypes {
public:
  // Source-file type ids; a database may know more, these are the ones our sources use.
  enum SFTId : unsigned {
    SFT_VERILOG = 0,
    SFT_VHDL = 4,
    SFT_IP = 9,
    SFT_NETLIST_CONSTRAINTS = 11,
    SFT_USER_CONSTRAINTS = 12,
    SFT_DSP = 25,
  };

  enum GenerationState : int {
    GS_NOT_GENERATED = 0,
    GS_GENERATED = 1,
    GS_STALE = 2,
  };

  // Targets of a composite file's generation. GT_UNKNOWN is what an unknown
  // name maps to; it is none of the others, also when compared unsigned.
  enum GenerationTarget : int {
    GT_SYNTHESIS = 0,
    GT_IMPLEMENTATION = 1,
    GT_SIMULATION = 2,
    GT_ALL = 9,
    GT_UNKNOWN = -1,
  };

  // "Synthesis", "Implementation", "Simulation", "All", in any case.
  static GenerationTarget getGenerationTarget(const std::string& name);
  // The name a composite file stores for a target ("SYNTHESIS"); empty for GT_UNKNOWN.
  static std::string getGenerationTargetName(GenerationTarget target);
  // "RESET", "GENERATED", "STALE".
  static std::string getGenerationStateName(GenerationState state);
  // The state for a stored name; false when the name is none of them.
  static bool getGenerationStateForName(const std::string& name, GenerationState& state);
};
