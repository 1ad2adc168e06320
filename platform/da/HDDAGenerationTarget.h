// One generation target of a composite file (synthesis, implementation,
// simulation) with its state and the time stamp of its last change.
#pragma once

#include <string>
#include <utility>

#include "platform/da/HDDATypes.h"

class HDDAGenerationTarget {
public:
  explicit HDDAGenerationTarget(HDDATypes::GenerationTarget target) : target_(target) {}

  HDDATypes::GenerationTarget getTarget() const { return target_; }
  HDDATypes::GenerationState getState() const { return state_; }
  const std::string& getTimestamp() const { return timestamp_; }
  void setState(HDDATypes::GenerationState state, std::string timestamp) {
    state_ = state;
    timestamp_ = std::move(timestamp);
  }
  void setState(int state, std::string timestamp) {
    setState(static_cast<HDDATypes::GenerationState>(state), std::move(timestamp));
  }

private:
  HDDATypes::GenerationTarget target_;
  HDDATypes::GenerationState state_ = HDDATypes::GS_NOT_GENERATED;
  std::string timestamp_;
};
