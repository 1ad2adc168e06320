/*
 * Tests how HDSDspUtils finds the external tool on Linux. It covers the platform string, the
 * install path derived from TARVON_BRINDLE or TARVON, the launcher script built from KVB_BINROOT
 * and the debug variable, lookups on PATH, and parsing of a startupparams file. Each case sets its
 * variables through ScopedEnv objects scoped to that case.
 */
#include "dsp/HDSDspUtils.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTEnv.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

const char* const kNotLocated = "Could not locate Tarvon Brindle , please set TARVON_BRINDLE or TARVON.";

TEST(HDSDspUtilsLocation, PlatformAndWindows) {
  EXPECT_EQ(HDSDspUtils::getPlatformType(), "lin64");
  EXPECT_FALSE(HDSDspUtils::isRunningOnWindows());
  EXPECT_EQ(HDSDspUtils::getConfiguredMatlabPathOnWindows("/w", "/t"), "");
}

TEST(HDSDspUtilsLocation, BrindlePathFromEachVariable) {
  struct Case {
    const char* toolRoot;   // TARVON_BRINDLE; null: unset
    const char* makerRoot;  // TARVON; null: unset
    const char* expected;   // null: the tool cannot be located
  };
  // A non-empty TARVON_BRINDLE wins and gets "/bin/lin64" appended. An empty one counts as unset,
  // and TARVON then gets "/brindle/bin/lin64". With neither, HEXDataException is thrown with
  // kNotLocated.
  const Case cases[] = {
      {"/opt/tb", "/opt/tarvon", "/opt/tb/bin/lin64"},  // the tool's own root wins
      {"/opt/tb", nullptr, "/opt/tb/bin/lin64"},
      {nullptr, "/opt/tarvon", "/opt/tarvon/brindle/bin/lin64"},
      {"", "/opt/tarvon", "/opt/tarvon/brindle/bin/lin64"},
      {nullptr, nullptr, nullptr},
      {"", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.toolRoot ? c.toolRoot : "(unset)") + " / " + (c.makerRoot ? c.makerRoot : "(unset)"));
    ScopedEnv tool("TARVON_BRINDLE", c.toolRoot);
    ScopedEnv maker("TARVON", c.makerRoot);
    if (c.expected) {
      EXPECT_EQ(HDSDspUtils::getBrindlePath(), c.expected);
      continue;
    }
    try {
      HDSDspUtils::getBrindlePath();
      ADD_FAILURE() << "expected HEXDataException";
    } catch (const HEXDataException& e) {
      EXPECT_STREQ(e.what(), kNotLocated);
    }
  }
}

TEST(HDSDspUtilsLocation, LauncherScriptFromBinRootAndDebugSwitch) {
  struct Case {
    const char* binRoot;
    const char* debug;
    const char* expected;
  };
  const Case cases[] = {
      {"/suite/bin", nullptr, "/suite/bin/brindle"},
      {"/suite/bin", "1", "/suite/bin/brindle -dbg"},
      {nullptr, nullptr, "/brindle"},  // noticed only when the launch fails
      {nullptr, "on", "/brindle -dbg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv binRoot("KVB_BINROOT", c.binRoot);
    ScopedEnv debug(HUTEnv::DEBUG_VAR, c.debug);
    EXPECT_EQ(HDSDspUtils::getBrindleScriptPath(), c.expected);
  }
}

TEST(HDSDspUtilsLocation, ExecutablesOnThePath) {
  TempDir bin;
  const std::string fake = bin.write("matlab", "#!/bin/sh\n");
  ::chmod(fake.c_str(), 0755);
  {
    ScopedEnv path("PATH", bin.path().c_str());
    EXPECT_TRUE(HDSDspUtils::checkExeInPath("matlab"));
    // True once an executable named "matlab" is found on PATH; the chmod above is what makes the
    // fake one executable.
    EXPECT_TRUE(HDSDspUtils::isBrindleMatlabAvaiable("/w", "/t"));
    try {
      HDSDspUtils::checkExeInPath("octave");
      ADD_FAILURE() << "expected HEXDataException";
    } catch (const HEXDataException& e) {
      EXPECT_STREQ(e.what(), "Could not locate the octave executable in the PATH.");
    }
  }
  TempDir empty;
  ScopedEnv path("PATH", empty.path().c_str());
  EXPECT_FALSE(HDSDspUtils::isBrindleMatlabAvaiable("/w", "/t"));
}

TEST(HDSDspUtilsLocation, StartUpParameters) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
    const char* params;
    const char* runCommands;
  };
  const std::string longLine(3000, 'x');
  const std::string longFile = longLine + "\n";
  // A 3000-character line is expected back as 2047 characters, a space, then the remaining 953.
  const std::string longParams = std::string(2047, 'x') + " " + std::string(953, 'x');
  const Case cases[] = {
      {"four lines", "  -nodesktop  \n\n-r disp(42)\n-nosplash\n", "-nodesktop -nosplash", " disp(42)"},
      {"marker after other text", "-nodisplay -r foo\n", "-nodisplay -r foo", ""},
      {"bare -r", "-r\n", "-r", ""},
      {"indented marker, CR LF", "\t-r a=1;  \r\n-r b=2;\r\n", "", " a=1; b=2;"},
      {"no line end at the end", "-sd /tmp", "-sd /tmp", ""},
      {"long line in pieces", longFile.c_str(), longParams.c_str(), ""},
      {"no file", nullptr, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    if (c.content) root.write("startupparams", c.content);
    ScopedEnv tool("TARVON_BRINDLE", root.path().c_str());
    // The preset value shows the call overwrites the run commands, even with an empty string.
    std::string run = "left over";
    EXPECT_EQ(HDSDspUtils::getBrindleMatlabStartUpParams(run), c.params);
    EXPECT_EQ(run, c.runCommands);
  }
}

// The startupparams file is looked for only under TARVON_BRINDLE; TARVON alone gives empty
// results.
TEST(HDSDspUtilsLocation, StartUpParametersNeedTheToolRoot) {
  ScopedEnv tool("TARVON_BRINDLE", nullptr);
  ScopedEnv maker("TARVON", "/opt/tarvon");
  std::string run = "left over";
  EXPECT_EQ(HDSDspUtils::getBrindleMatlabStartUpParams(run), "");
  EXPECT_EQ(run, "");
}

}  // namespace
