// A project with one design file set, the suite's Tcl interpreter on it, and
// the DSP tool stand-in (tests/tool) as the launcher the library starts: for the
// tests that drive the DSP tool for real. The stand-in needs octave-cli
// (installed by scripts/install-deps); a machine without it fails these tests
// rather than skipping them.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/ut/HUTEnv.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFork.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace tooltest {

using ::canonical;
using ::present;

inline std::string toolDir() { return std::string(DSPPLUGIN_SOURCE_DIR) + "/tests/tool"; }

// The PATH of the test with the stand-in's "matlab" in front (or without it).
inline std::string pathWith(bool matlab) {
  // The process's own PATH, as it was before any test changed it.
  static const std::string original = [] {
    const char* path = ::getenv("PATH");
    return std::string(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
  }();
  return matlab ? toolDir() + "/bin:" + original : original;
}

class ToolFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(HUTFork::isInPath("octave-cli")) << "octave-cli is missing; scripts/install-deps installs it";
    HDDASrcDB::setCurrent(&db);
  }
  void TearDown() override { HDDASrcDB::setCurrent(nullptr); }

  // A DSP source of the project for the model at `modelPath`.
  HDSDspCompositeFile* addSource(const std::string& modelPath) {
    HDDASrcFile* src = sources->addSrcFile(modelPath, HDDATypeMgr::getGlobal()->getSFTForId(HDDATypes::SFT_DSP));
    return src ? dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile()) : nullptr;
  }

  // A stop asked for once the tool runs (the status names the tool run), as a user presses
  // Stop; the stand-in is slowed down so that it is still running then.
  template <typename Call>
  void stopWhileRunning(const std::string& runningText, Call call) {
    ScopedEnv slow("BRINDLE_STANDIN_SLEEP", "30");
    std::atomic<bool> done{false};
    std::thread user([&] {
      while (!done && status.getText() != runningText) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      status.requestStop();
    });
    try {
      call();
    } catch (...) {
      done = true;
      user.join();
      throw;
    }
    done = true;
    user.join();
  }

  // The identifiers of the messages sent with `severity`, in order.
  std::vector<std::string> idsAt(unsigned severity) const {
    std::vector<std::string> out;
    for (const auto& m : log.messages())
      if (m.getSeverity() == severity) out.push_back(m.getId());
    return out;
  }

  ScopedEnv binRoot_{"KVB_BINROOT", toolDir().c_str()};
  ScopedEnv path_{"PATH", pathWith(true).c_str()};
  ScopedEnv toolRoot_{"TARVON_BRINDLE", nullptr};
  ScopedEnv debug_{HUTEnv::DEBUG_VAR, nullptr};
  ScopedEnv merrow_{HUTEnv::MERROW_VAR, nullptr};
  ScopedEnv fault_{"BRINDLE_STANDIN_FAULT", nullptr};
  ScopedEnv sleep_{"BRINDLE_STANDIN_SLEEP", nullptr};
  ScopedEnv edit_{"BRINDLE_STANDIN_EDIT_COEFFICIENTS", nullptr};
  MsgLogScope log;
  TempDir tmp;
  HDDASrcDB db;
  HADAFileSet* sources = db.getFileMgr()->createFileSet("sources_1", 0, true);
  HDGUIStatus status;
  ScopedFolder folder_;
  const std::string& cwd_ = folder_.previous();
};

}  // namespace tooltest
