// A program that links the dsp library but names nothing in it: a DSP source
// added to a project must still get its composite file, which only happens when
// the library's static initialiser survived the static link.
#include <gtest/gtest.h>

#include <typeinfo>

#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "tests/support/TempDir.h"

namespace {

TEST(DspRegistrationLink, DspSourceGetsItsCompositeFileThroughTheFactory) {
  TempDir dir;
  HDDASrcDB db;
  HADAFileSet* set = db.getFileMgr()->createFileSet("sources_1", 0, true);
  HDDASrcFile* src =
      set->addSrcFile(dir.file("filt.mdl"), HDDATypeMgr::getGlobal()->getSFTForId(HDDATypes::SFT_DSP));
  ASSERT_NE(src, nullptr);
  const HDDACompositeFile* composite = src->getCompositeFile();
  ASSERT_NE(composite, nullptr) << "no composite-file factory registered for DSP sources";
  EXPECT_NE(std::string(typeid(*composite).name()).find("HDSDspCompositeFile"), std::string::npos);
  // Behaviour of the DSP kind, not of the base: never a top, three fresh targets.
  EXPECT_FALSE(composite->canBeSetAsTop());
  EXPECT_EQ(composite->getGenerationTargets().size(), 3u);
}

}  // namespace
