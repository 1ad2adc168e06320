/*
 * Decides for each file, from its attributes alone, whether an iteration yields it.
 */
#include "platform/da/HDDASrcFilter.h"

#include "platform/da/HDDASrcFile.h"

bool HDDASrcFilter::accepts(const HDDASrcFile& file) const {
  const HDDASrcAttrs* attrs = file.getAttrs();
  if (simulationOnly_ && !attrs->isUsedInSimulation()) return false;
  if (excludeDisabled_ && !attrs->isEnabled()) return false;
  // Reached when both checks are off, or when the file passes each check that is on.
  return true;
}
