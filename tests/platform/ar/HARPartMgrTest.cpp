/*
 * Checks the global part table: a part is found by its full name in any letter case, it carries
 * its device, package, speed and grades, and it links to a family and an architecture. Parts also
 * compare as expected: equal to themselves, and with the second argument true, two speed grades of
 * one device and package compare equal.
 */
#include "platform/ar/HARPartMgr.h"

#include <gtest/gtest.h>

namespace {

TEST(HARPartMgr, LooksPartsUpByName) {
  const HARPartMgr* mgr = HARPartMgr::getGlobal();
  const HDARPart* part = mgr->getPart("qd7l585tbga1157-3");
  ASSERT_NE(part, nullptr);
  // The upper-case name finds the very same object, so lookup ignores letter case.
  EXPECT_EQ(mgr->getPart("QD7L585TBGA1157-3"), part);
  EXPECT_EQ(part->getDevice(), "qd7l585t");
  EXPECT_EQ(part->getPackage(), "bga1157");
  EXPECT_EQ(part->getSpeed(), "-3");
  ASSERT_NE(part->getFamily(), nullptr);
  EXPECT_EQ(part->getFamily()->getName(), "Lumera7");
  ASSERT_NE(part->getFamily()->getArch(), nullptr);
  EXPECT_EQ(part->getFamily()->getArch()->getId(), "lumera7");
  EXPECT_FALSE(part->getFamily()->getArch()->is8orNewer(true));

  // The empty name, a bare device with no package, and an unlisted speed grade all find nothing.
  for (const char* unknown : {"", "qd7l585t", "qd7l585tbga1157-9"}) EXPECT_EQ(mgr->getPart(unknown), nullptr);
}

TEST(HARPartMgr, NewerPartsCarryTheirGrades) {
  const HDARPart* part = HARPartMgr::getGlobal()->getPart("qdlu3pffvc1517-2-e-l");
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(part->getFamily()->getArch()->is8orNewer(true));
  EXPECT_EQ(part->getTempGrade(), "e");
  EXPECT_EQ(part->getVoltageGrade(), "l");
}

TEST(HARPartMgr, EveryPartIsFoundUnderItsOwnName) {
  const HARPartMgr* mgr = HARPartMgr::getGlobal();
  ASSERT_FALSE(mgr->getParts().empty());
  for (const auto& p : mgr->getParts()) {
    EXPECT_EQ(mgr->getPart(p->getName()), p.get()) << p->getName();
    EXPECT_NE(p->getFamily(), nullptr) << p->getName();
  }
}

TEST(HDARPart, Compare) {
  const HARPartMgr* mgr = HARPartMgr::getGlobal();
  const HDARPart* fast = mgr->getPart("qd7l585tbga1157-3");
  const HDARPart* slow = mgr->getPart("qd7l585tbga1157-2");
  const HDARPart* other = mgr->getPart("qd7c325tfbg900-2");
  EXPECT_EQ(fast->compare(fast, false), 0);
  EXPECT_NE(fast->compare(slow, false), 0);
  // Swapping the operands negates the result.
  EXPECT_EQ(fast->compare(slow, false), -slow->compare(fast, false));
  EXPECT_EQ(fast->compare(slow, true), 0);
  EXPECT_NE(fast->compare(other, true), 0);
  // A null operand gives a nonzero result, never equality.
  EXPECT_NE(fast->compare(nullptr, false), 0);
}

}  // namespace
