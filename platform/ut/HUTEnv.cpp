/*
 * Reads the process environment afresh on every call; both switches go through readSwitch_, so
 * debug mode needs an explicit true value while Merrow is off only for an explicit false one
 * (unset gives -1, which is not 0).
 */
#include "platform/ut/HUTEnv.h"

#include <cstdlib>

#include "platform/st/HSTStringUtils.h"

const char* HUTEnv::getEnv(const char* name) {
  // A null or empty name gives null without asking the system.
  if (!name || !*name) return nullptr;
  return std::getenv(name);
}

std::string HUTEnv::getTarvonDir() {
  const char* value = getEnv(TARVON_VAR);
  return value ? std::string(value) : std::string();
}

bool HUTEnv::isDebugMode() { return readSwitch_(DEBUG_VAR) == 1; }

bool HUTEnv::isMerrow() { return readSwitch_(MERROW_VAR) != 0; }

int HUTEnv::readSwitch_(const char* name) {
  const char* raw = getEnv(name);
  if (!raw) return -1;
  const std::string value = HSTStringUtils::to_lower(raw);
  for (const char* yes : {"1", "true", "yes", "on"}) {
    if (value == yes) return 1;
  }
  for (const char* no : {"0", "false", "no", "off"}) {
    if (value == no) return 0;
  }
  return -1;
}
