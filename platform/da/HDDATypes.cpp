/*
 * Maps generation targets and states to and from the names that composite files store, through two
 * small tables searched in order.
 */
#include "platform/da/HDDATypes.h"

#include "platform/st/HSTStringUtils.h"

namespace {
struct TargetName {
  HDDATypes::GenerationTarget target;
  const char* name;
};

const TargetName kTargets[] = {
    {HDDATypes::GT_SYNTHESIS, "SYNTHESIS"},
    {HDDATypes::GT_IMPLEMENTATION, "IMPLEMENTATION"},
    {HDDATypes::GT_SIMULATION, "SIMULATION"},
    {HDDATypes::GT_ALL, "ALL"},
};

struct StateName {
  HDDATypes::GenerationState state;
  const char* name;
};

// A fresh composite file is written with "RESET": nothing generated yet.
const StateName kStates[] = {
    {HDDATypes::GS_NOT_GENERATED, "RESET"},
    {HDDATypes::GS_GENERATED, "GENERATED"},
    {HDDATypes::GS_STALE, "STALE"},
};
}  // namespace

HDDATypes::GenerationTarget HDDATypes::getGenerationTarget(const std::string& name) {
  for (const TargetName& t : kTargets) {
    // Target names match in any case, so "simulation" gives GT_SIMULATION; a name that matches
    // nothing falls through to GT_UNKNOWN.
    if (HSTStringUtils::iequals(name, t.name)) return t.target;
  }
  return GT_UNKNOWN;
}

std::string HDDATypes::getGenerationTargetName(GenerationTarget target) {
  for (const TargetName& t : kTargets) {
    if (t.target == target) return t.name;
  }
  return std::string();
}

std::string HDDATypes::getGenerationStateName(GenerationState state) {
  for (const StateName& s : kStates) {
    if (s.state == state) return s.name;
  }
  // A state outside the table is written with the first entry's name, "RESET", so this function
  // never returns an empty name.
  return kStates[0].name;
}

bool HDDATypes::getGenerationStateForName(const std::string& name, GenerationState& state) {
  for (const StateName& s : kStates) {
    // Unlike target names, state names must match exactly: "generated" is rejected, and state is
    // left unchanged.
    if (name == s.name) {
      state = s.state;
      return true;
    }
  }
  return false;
}
