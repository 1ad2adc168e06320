// Selects the source files an iteration over a composite file yields: whether
// the members of member composites are visited too, and which files are kept.
#pragma once

class HDDASrcFile;

class HDDASrcFilter {
public:
  HDDASrcFilter() = default;

  // Also visit the members of composite files among the members.
  void setExamineCompositeSrcs(bool v) { examineComposites_ = v; }
  // Keep only files used in simulation. The second flag would also keep files
  // only used in other flows' simulation models; the stand-in has no such files.
  void setUsedInSimulationFilter(bool v, bool /*includeModels*/) { simulationOnly_ = v; }
  void setExcludeDisabled(bool v) { excludeDisabled_ = v; }

  bool examinesCompositeSrcs() const { return examineComposites_; }
  // Whether `file` is yielded.
  bool accepts(const HDDASrcFile& file) const;

private:
  bool examineComposites_ = false;
  bool simulationOnly_ = false;
  bool excludeDisabled_ = false;
};
