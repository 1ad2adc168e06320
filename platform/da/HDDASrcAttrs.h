// The flags a project keeps per source file: whether it is shown, editable,
// tracked for changes, enabled, and which flows (synthesis, implementation,
// simulation) use it.
#pragma once

#include <string>
#include <utility>

class HDDASrcAttrs {
public:
  void setIsVisible(bool v) { visible_ = v; }
  void setIsEditable(bool v) { editable_ = v; }
  // The second flag asks the suite to tell its views; the stand-in has none to tell.
  void setTrackFileFlag(bool v, bool /*notify*/) { tracked_ = v; }
  void setUsedInSynthesis(bool v) { synthesis_ = v; }
  void setUsedInImplementation(bool v) { implementation_ = v; }
  void setUsedInSimulation(bool v) { simulation_ = v; }
  void setIsEnabled(bool v) { enabled_ = v; }
  // The time stamp a composite file stores with the member, kept as written.
  void setTimestamp(std::string t) { timestamp_ = std::move(t); }

  bool isVisible() const { return visible_; }
  bool isEditable() const { return editable_; }
  bool isTracked() const { return tracked_; }
  bool isUsedInSynthesis() const { return synthesis_; }
  bool isUsedInImplementation() const { return implementation_; }
  bool isUsedInSimulation() const { return simulation_; }
  bool isEnabled() const { return enabled_; }
  const std::string& getTimestamp() const { return timestamp_; }

private:
  bool visible_ = true;
  bool editable_ = true;
  bool tracked_ = true;
  bool synthesis_ = true;
  bool implementation_ = true;
  bool simulation_ = true;
  bool enabled_ = true;
  std::string timestamp_;
};
