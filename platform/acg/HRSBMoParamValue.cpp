/*
 * Maps each value source to and from the word stored in IP files.
 */
#include "platform/acg/HRSBMoParamValue.h"

std::string HRSBMoParamValue::getSourceName(int source) {
  switch (source) {
    case SOURCE_DEFAULT:
      return "default";
    case SOURCE_PROPAGATED:
      return "propagated";
    case SOURCE_USER:
      return "user";
    default:
      return "";
  }
}

bool HRSBMoParamValue::getSourceForName(const std::string& name, int& source) {
  // Reverse lookup through getSourceName, so the two directions stay consistent. Matching is
  // case-sensitive, so "User" fails.
  for (int s : {SOURCE_DEFAULT, SOURCE_PROPAGATED, SOURCE_USER}) {
    if (getSourceName(s) == name) {
      source = s;
      return true;
    }
  }
  return false;
}
