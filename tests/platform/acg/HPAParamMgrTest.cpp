/*
 * Checks that the shared parameter manager reads project.defaultLibrary as "work", takes a new
 * value, and returns to "work" on reset, while an unknown name refuses a set and reads back as
 * empty.
 */
#include "platform/acg/HPAParamMgr.h"

#include <gtest/gtest.h>

namespace {

TEST(HPAParamMgr, DefaultLibraryParameter) {
  HPAParamMgr* mgr = HPAParamMgr::getParamMgr();
  EXPECT_EQ(mgr->getValueAsString("project.defaultLibrary"), "work");
  EXPECT_TRUE(mgr->setValue("project.defaultLibrary", "lib_a"));
  EXPECT_EQ(mgr->getValueAsString("project.defaultLibrary"), "lib_a");
  mgr->resetValue("project.defaultLibrary");
  EXPECT_EQ(mgr->getValueAsString("project.defaultLibrary"), "work");

  EXPECT_FALSE(mgr->setValue("project.noSuchThing", "x"));
  EXPECT_EQ(mgr->getValueAsString("project.noSuchThing"), "");
}

}  // namespace
