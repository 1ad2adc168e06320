// The suite's view of its process environment: single variables, the maker's
// installation root, and the two run-mode switches (debug mode and which suite runs).
// Every answer is read afresh from the environment, so a change takes effect at once.
#pragma once

#include <string>

class HUTEnv {
public:
  // Names of the variables behind the answers below.
  static constexpr const char* TARVON_VAR = "TARVON";
  static constexpr const char* DEBUG_VAR = "DSPPLUGIN_DEBUG";
  static constexpr const char* MERROW_VAR = "DSPPLUGIN_MERROW";

  // The variable's value, or null when it is not set.
  static const char* getEnv(const char* name);
  // The maker's installation root from TARVON; empty when unset.
  static std::string getTarvonDir();
  // True when DSPPLUGIN_DEBUG holds a true value ("1", "true", "yes", "on", any case).
  static bool isDebugMode();
  // True unless DSPPLUGIN_MERROW holds a false value ("0", "false", "no", "off", any case):
  // the library normally runs inside the current suite.
  static bool isMerrow();

private:
  // 1 for a true value, 0 for a false value, -1 when unset, empty or neither.
  static int readSwitch_(const char* name);
};
