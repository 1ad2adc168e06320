/*
 * Checks the environment readers. getEnv tells an unset variable (null) apart from one set to an
 * empty string, and gives null for a null or empty name. The Tarvon folder follows its variable,
 * and the two switches read common true and false words without regard to case.
 */
#include "platform/ut/HUTEnv.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

#include "tests/support/ScopedEnv.h"

namespace {

TEST(HUTEnv, GetEnvIsNullWhenUnsetAndTheValueOtherwise) {
  {
    ScopedEnv unset("DSPPLUGIN_TEST_VAR", nullptr);
    EXPECT_EQ(HUTEnv::getEnv("DSPPLUGIN_TEST_VAR"), nullptr);
  }
  ScopedEnv set("DSPPLUGIN_TEST_VAR", "");
  ASSERT_NE(HUTEnv::getEnv("DSPPLUGIN_TEST_VAR"), nullptr);
  EXPECT_STREQ(HUTEnv::getEnv("DSPPLUGIN_TEST_VAR"), "");
  EXPECT_EQ(HUTEnv::getEnv(nullptr), nullptr);
  EXPECT_EQ(HUTEnv::getEnv(""), nullptr);
}

TEST(HUTEnv, TarvonDirFollowsTheVariable) {
  {
    ScopedEnv unset("TARVON", nullptr);
    EXPECT_EQ(HUTEnv::getTarvonDir(), "");
  }
  ScopedEnv set("TARVON", "/opt/tarvon");
  EXPECT_EQ(HUTEnv::getTarvonDir(), "/opt/tarvon");
}

TEST(HUTEnv, SwitchesReadTheirVariables) {
  struct Case {
    const char* value;  // null: unset
    bool debug;
    bool merrow;
  };
  // Debug is on only for a true word, while merrow is off only for a false word, so unset, empty
  // and unknown values split the two.
  const Case cases[] = {
      {nullptr, false, true}, {"", false, true},     {"1", true, true},     {"TRUE", true, true},
      {"yes", true, true},    {"On", true, true},    {"0", false, false},   {"false", false, false},
      {"NO", false, false},   {"off", false, false}, {"maybe", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ScopedEnv debug(HUTEnv::DEBUG_VAR, c.value);
    ScopedEnv merrow(HUTEnv::MERROW_VAR, c.value);
    EXPECT_EQ(HUTEnv::isDebugMode(), c.debug);
    EXPECT_EQ(HUTEnv::isMerrow(), c.merrow);
  }
}

}  // namespace
