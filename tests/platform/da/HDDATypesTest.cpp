/*
 * Checks the name tables in HDDATypes and the source file types in HDDATypeMgr. Generation target
 * names map to 0, 1, 2 and 9 without regard to case, and an unknown name maps to some other value
 * whose name is empty. Generation state names go both ways but match only in exact case. The type
 * manager hands out one object per type, found alike by id, token or extension.
 */
#include "platform/da/HDDATypes.h"

#include <gtest/gtest.h>

#include "platform/da/HDDATypeMgr.h"

namespace {

TEST(HDDATypes, GenerationTargetNames) {
  struct Case {
    const char* name;
    int value;
  };
  // Mixed and upper case map to the same value, and "All" is 9 rather than the next number.
  const Case cases[] = {
      {"Synthesis", 0},      {"SYNTHESIS", 0},  {"Implementation", 1}, {"IMPLEMENTATION", 1},
      {"Simulation", 2},     {"simulation", 2}, {"All", 9},            {"ALL", 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HDDATypes::getGenerationTarget(c.name), c.value) << c.name;
  }
}

TEST(HDDATypes, UnknownTargetNameIsNoneOfTheKnownValues) {
  // A prefix and a leading space do not match, so lookup neither trims nor matches by prefix; the
  // test fixes no value for an unknown name, only that it is none of the four.
  for (const char* name : {"", "Synth", "Bitstream", " Synthesis"}) {
    const unsigned v = static_cast<unsigned>(HDDATypes::getGenerationTarget(name));
    EXPECT_TRUE(v != 0u && v != 1u && v != 2u && v != 9u) << name;
    EXPECT_EQ(HDDATypes::getGenerationTargetName(HDDATypes::getGenerationTarget(name)), "") << name;
  }
}

TEST(HDDATypes, StateNamesGoBothWays) {
  for (HDDATypes::GenerationState s : {HDDATypes::GS_NOT_GENERATED, HDDATypes::GS_GENERATED, HDDATypes::GS_STALE}) {
    HDDATypes::GenerationState back = HDDATypes::GS_STALE;
    ASSERT_TRUE(HDDATypes::getGenerationStateForName(HDDATypes::getGenerationStateName(s), back));
    EXPECT_EQ(back, s);
  }
  // The name of GS_NOT_GENERATED is "RESET", not one built from the enum name.
  EXPECT_EQ(HDDATypes::getGenerationStateName(HDDATypes::GS_NOT_GENERATED), "RESET");
  EXPECT_EQ(HDDATypes::getGenerationStateName(HDDATypes::GS_GENERATED), "GENERATED");
  HDDATypes::GenerationState unused;
  // Unlike target names, state names are matched case-sensitively.
  EXPECT_FALSE(HDDATypes::getGenerationStateForName("generated", unused));
}

TEST(HDDATypeMgr, KnownTypes) {
  struct Case {
    unsigned id;
    const char* token;
    const char* ext;
  };
  const Case cases[] = {{25, "DSP", "mdl"}, {9, "IP", "xci"}, {12, "UCF", "ucf"},
                        {11, "NCF", "ncf"}, {4, "VHDL", "vhd"}, {0, "VERILOG", "v"}};
  const HDDATypeMgr* mgr = HDDATypeMgr::getGlobal();
  for (const Case& c : cases) {
    const HDDASrcFileType* t = mgr->getSFTForId(c.id);
    ASSERT_NE(t, nullptr) << c.id;
    EXPECT_EQ(t->getId(), c.id);
    EXPECT_FALSE(t->getPrettyName().empty());
    EXPECT_EQ(t->getDefaultTypeExt(), c.ext);
    // The same pointer is expected from every lookup, so each type exists once in the manager.
    EXPECT_EQ(mgr->getSFTForToken(c.token), t);
    EXPECT_EQ(mgr->getSFTForExt(c.ext), t);
  }
  // "SLX" finds the type whose default extension is "mdl", so a type can answer to more than its
  // default.
  EXPECT_EQ(mgr->getSFTForExt("SLX"), mgr->getSFTForId(25));
  // Unknown ids, tokens and extensions return null rather than throwing.
  EXPECT_EQ(mgr->getSFTForId(3), nullptr);
  EXPECT_EQ(mgr->getSFTForToken("ODD"), nullptr);
  EXPECT_EQ(mgr->getSFTForExt("txt"), nullptr);
}

}  // namespace
