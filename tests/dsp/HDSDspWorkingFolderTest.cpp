#include "dsp/HDSDspWorkingFolder.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspUtils.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/HEX.h"
#include "tests/dsp/HousekeepingFixture.h"
#include "tests/support/MountJail.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The identifier of the HEXAll that `call` throws; empty when it throws none.
std::string refusalOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const HEXAll& e) {
    return e.getMessage() ? e.getMessage()->getId() : std::string("(no catalogue message)");
  }
  return std::string();
}

std::string passwordHome() {
  const struct passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? pw->pw_dir : std::string();
}

// A sandbox with a home folder (HOME points at it during the test), a project,
// and links to "/" and into the home folder.
struct Sandbox {
  TempDir t;
  std::string root = fs::canonical(t.path()).string();
  std::string home = root + "/home";
  ScopedEnv homeVar{"HOME", home.c_str()};
  Sandbox() {
    housekeeping::writeUserFiles(t, "home");
    t.write("home/work/filt.slx", "model");
    t.write("proj/src/dsp/filt.slx", "model");
    t.write("sibling/filt.slx", "model");
    fs::create_directory_symlink("/", t.file("rootlink"));
    fs::create_directory_symlink(home + "/work", t.file("worklink"));
  }
};

TEST(HDSDspWorkingFolder, RefusesEveryFolderThatHoldsMoreThanASource) {
  Sandbox s;
  const std::string proj = s.root + "/proj";
  struct Case {
    std::string dir;
    std::string projectDir;
    const char* refusal;   // null: accepted
    std::string resolved;  // when accepted
  };
  const Case cases[] = {
      {"", "", "@39-200@%s", ""},
      {std::string("/tmp\0/x", 7), "", "@39-200@%s", ""},
      {"/", "", "@39-201@%s", ""},
      {"//", "", "@39-201@%s", ""},
      {"/..", "", "@39-201@%s", ""},
      {"\\", "", "@39-201@%s", ""},
      {s.root + "/rootlink", "", "@39-201@%s", ""},
      {s.root + "/rootlink/", "", "@39-201@%s", ""},
      {s.root + "/rootlink/..", "", "@39-201@%s", ""},
      {s.home, "", "@39-202@%s", ""},
      {s.home + "/", "", "@39-202@%s", ""},
      {s.home + "/work/..", "", "@39-202@%s", ""},
      {s.root, "", "@39-202@%s", ""},  // holds the home folder
      {proj, proj, "@39-203@%s", ""},
      {s.root + "/worklink/../../proj", proj, "@39-203@%s", ""},
      {s.home + "/work", proj, nullptr, s.home + "/work"},
      {s.root + "/worklink", proj, nullptr, s.home + "/work"},
      {s.root + "\\worklink\\new", proj, nullptr, s.home + "/work/new"},
      {proj + "/src/dsp", proj, nullptr, proj + "/src/dsp"},
      {s.root + "/sibling", proj, nullptr, s.root + "/sibling"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.dir + "'");
    try {
      const HDSDspWorkingFolder folder(c.dir, c.projectDir);
      EXPECT_EQ(c.refusal, nullptr);
      EXPECT_EQ(folder.path(), c.resolved);
    } catch (const HEXAll& e) {
      ASSERT_NE(c.refusal, nullptr) << e.what();
      ASSERT_TRUE(e.getMessage().has_value());
      EXPECT_EQ(e.getMessage()->getId(), c.refusal);
      EXPECT_EQ(e.getMessage()->getArgs(), std::vector<std::string>{c.dir});  // the folder as the caller named it
      EXPECT_EQ(e.getMessage()->getSeverity(), ComMsgMgr::MSG_ERROR);
    }
  }
}

TEST(HDSDspWorkingFolder, TheHomeFolderIsRefusedAlsoWithoutHome) {
  const std::string home = passwordHome();
  if (home.empty()) GTEST_SKIP() << "no home folder in the password database";
  ScopedEnv unset("HOME", nullptr);
  const std::string refusal = refusalOf([&] { HDSDspWorkingFolder folder(home, ""); });
  EXPECT_TRUE(refusal == "@39-202@%s" || (home == "/" && refusal == "@39-201@%s")) << refusal;
}

TEST(HDSDspWorkingFolder, ARelativeFolderIsTakenFromTheCurrentFolder) {
  Sandbox s;
  const std::string before = fs::current_path().string();
  fs::current_path(s.home + "/work");
  std::string dot;
  std::string sub;
  try {
    dot = HDSDspWorkingFolder(".", "").path();
    sub = HDSDspWorkingFolder("sub", "").path();
  } catch (...) {
  }
  fs::current_path(before);
  EXPECT_EQ(dot, s.home + "/work");
  EXPECT_EQ(sub, s.home + "/work/sub");
}

TEST(HDSDspWorkingFolder, SourceNamesAreSingleFileNames) {
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {"filt", true},         {"..filt", true},       {"f i$l{t}'\"", true}, {"caf\xc3\xa9", true},
      {"", false},            {".", false},           {"..", false},         {"a/b", false},
      {"../filt", false},     {"/filt", false},       {"filt/", false},      {"a\\b", false},
      {std::string("fi\0lt", 5), false},
  };
  for (const auto& c : cases) {
    const std::string refusal = refusalOf([&] { HDSDspWorkingFolder::checkSourceName(c.name); });
    EXPECT_EQ(refusal, c.accepted ? "" : "@39-204@%s") << "'" << c.name << "'";
  }
}

// Every housekeeping step aimed at "/", a link to it, an empty name, "." in "/",
// or a home folder is refused before it touches anything. The calls run where
// every mount but the sandbox is read-only, so even a fault could not do the
// damage the test looks for.
TEST(HDSDspWorkingFolder, EveryStepRefusesTheFoldersItMustNeverTouch) {
  Sandbox s;
  HDDASrcDB db;
  HADAFileSet* set = db.getFileMgr()->createFileSet("sources_1", 0, false);
  HDDASrcFile* src = set->addSrcFile(s.home + "/work/filt.slx", HDDATypeMgr::getGlobal()->getSFTForId(25));
  auto* composite = src ? dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile()) : nullptr;
  ASSERT_NE(composite, nullptr);
  const auto homeBefore = housekeeping::snapshot(s.home);
  const std::string realHome = passwordHome();

  const MountJailOutcome outcome = runInMountNamespace(s.root, true, [&]() -> std::string {
    struct Target {
      std::string dir;
      const char* refusal;
    };
    std::vector<Target> targets = {{"/", "@39-201@%s"},
                                   {s.root + "/rootlink", "@39-201@%s"},
                                   {"", "@39-200@%s"},
                                   {s.home, "@39-202@%s"}};
    if (!realHome.empty() && realHome != "/") targets.push_back({realHome, nullptr});
    HDGUIStatus status;
    for (const Target& t : targets) {
      const std::vector<std::function<void()>> steps = {
          [&] { HDSDspUtils::cleanUpBrindle(nullptr, "filt", t.dir, HDDATypes::GT_ALL, status); },
          [&] { HDSDspUtils::cleanUpBrindle(composite, "filt", t.dir, HDDATypes::GT_ALL, status); },
          [&] { HDSDspUtils::cleanDir(HDSDspWorkingFolder(t.dir, ""), "filt"); },
          [&] { HDSDspUtils::cleanUpBrindleMore("filt", t.dir); },
          [&] { HDSDspUtils::deleteCompositeFileGroup(composite, "filt", t.dir); },
          [&] { HDSDspUtils::deleteScopedIPs(composite, "filt", t.dir); },
          [&] { HDSDspUtils::createBxmlFileTemplate("filt", t.dir, ""); },
      };
      for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string refusal = refusalOf(steps[i]);
        // The real home folder is refused as home; with HOME pointing elsewhere it may also hold the sandbox.
        const bool ok = t.refusal ? refusal == t.refusal : (refusal == "@39-202@%s" || refusal == "@39-203@%s");
        if (!ok) return "step " + std::to_string(i) + " on '" + t.dir + "' gave '" + refusal + "'";
      }
    }
    if (::chdir("/") != 0) return "cannot change to /";
    if (refusalOf([] { HDSDspUtils::createBxmlFileTemplate("filt", ".", ""); }) != "@39-201@%s") {
      return "'.' in / was not refused";
    }
    if (housekeeping::present("/filt.bxml")) return "a composite file was written at the root";
    if (housekeeping::snapshot(s.home) != homeBefore) return "the home folder changed";
    return std::string();
  });
  if (!outcome.ran) GTEST_SKIP() << outcome.detail;
  EXPECT_EQ(outcome.detail, "");
  EXPECT_EQ(housekeeping::snapshot(s.home), homeBefore);
}

}  // namespace

namespace {

// The tool's output is read only from a regular file of the folder: a link out
// (to a file, or through a linked folder) or a pipe is refused with its own
// message before anything of it is read, and a pipe never blocks.
TEST(HDSDspWorkingFolder, ToolOutputIsReadOnlyFromARegularFileOfTheFolder) {
  TempDir t;
  const std::string w = fs::canonical(t.path()).string() + "/w";
  t.write("w/callback.tcl", "puts {ok}\n");
  t.write("outside/evil.tcl", "exec touch pwned\n");
  fs::create_symlink(w + "/callback.tcl", w + "/link_in.tcl");
  fs::create_symlink(t.file("outside/evil.tcl"), w + "/link_out.tcl");
  fs::create_directory_symlink(t.file("outside"), w + "/brindle");
  ASSERT_EQ(::mkfifo((w + "/pipe.tcl").c_str(), 0600), 0);
  const HDSDspWorkingFolder folder(w, std::string());
  struct Case {
    std::string name;
    std::string id;    // of the refusal; empty: read
    std::string text;  // what was read
  };
  const std::vector<Case> cases = {
      {"callback.tcl", "", "puts {ok}\n"},
      {"link_in.tcl", "", "puts {ok}\n"},
      {"link_out.tcl", "@39-401@%s%s", ""},
      {"brindle/evil.tcl", "@39-401@%s%s", ""},
      {"pipe.tcl", "@39-402@%s%s", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "stale";
    bool read = false;
    EXPECT_EQ(refusalOf([&] { read = folder.readToolFile(w + "/" + c.name, text); }), c.id);
    EXPECT_EQ(read, c.id.empty());
    if (c.id.empty()) {
      EXPECT_EQ(text, c.text);
    }
  }
  std::string text = "stale";
  EXPECT_FALSE(folder.readToolFile(w + "/missing.tcl", text));
  EXPECT_EQ(text, "");
}

}  // namespace
