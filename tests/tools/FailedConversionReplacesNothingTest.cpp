// A conversion that fails replaces none of its outputs, whichever of them fails and
// whoever converts: the suite's entry point (HDSWaConverter::convert), wfv2wdb and
// dspsh's convert_wave_data. Every output of an earlier run stays byte for byte, and no
// temporary file is left beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "tests/tools/DspshSupport.h"
#include "tests/tools/ToolSupport.h"
#include "waveviewer/HDSWaConverter.h"

namespace {

namespace fs = std::filesystem;

const std::string kGood = "1\n0\n0\n2\n/r/a;1;0;0;0;0;0;0;0;1;1;9;1\n/r/b;4;0;0;0;0;0;0;0;1;1;9;1\n"
                          "0 0 1\n0 1 0101\n3 0 0\n5 1 1111\n9 0 1\n";

// Every entry under `dir` with its content; a folder as "/".
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    if (name.rfind(".stderr-", 0) == 0 || name == "stderr.txt" || name == "script.tcl") continue;
    out[name] = e.is_directory() ? "/" : readFileText(e.path().string());
  }
  return out;
}

enum class Entry { Library, Wfv2wdb, Dspsh };

// Converts o/r.wfv into o/ (with a save file where the entry point writes one); true when it succeeded.
bool convertWith(Entry entry, const TempDir& dir) {
  const std::string wfv = dir.file("o/r.wfv");
  switch (entry) {
    case Entry::Library: {
      std::streambuf* old = std::cerr.rdbuf(nullptr);
      int result = -1;
      try {
        HDSWaConverter conv(wfv, dir.file("o/r.wdb"));
        result = conv.convert(true);
      } catch (const std::exception&) {
      }
      std::cerr.rdbuf(old);
      return result == 0;
    }
    case Entry::Wfv2wdb:
      return runTool(dir, "wfv2wdb", {"-q", "--gtkw", wfv}).status == 0;
    case Entry::Dspsh:
      return dspshtest::batch(dir, "convert_wave_data -gtkw $d/o/r.wfv\n").status == 0;
  }
  return false;
}

TEST(FailedConversion, ReplacesNoOutput) {
  struct Case {
    const char* what;
    std::string wfv;
    std::map<std::string, std::string> before;  // besides the outputs of a good run; "/" makes a folder
    bool toolsOnly = false;                     // the library writes no save file
  } cases[] = {
      {"an earlier configuration that cannot be read", kGood, {{"r.wcfg", "<wave_config><wvobject></wave_config>"}}},
      {"a configuration that cannot be replaced (a folder there)", kGood, {{"r.wcfg", "/"}}},
      {"a save file that cannot be replaced (a folder there)", kGood, {{"r.gtkw", "/"}}, true},
      {"a malformed line after samples were written", kGood + "7 5 1\n", {}},
      {"times that go back, then a malformed line", kGood + "1 0 0\n0 1 0000\n2 0 x1\n", {}},
  };
  for (Entry entry : {Entry::Library, Entry::Wfv2wdb, Entry::Dspsh}) {
    for (const Case& c : cases) {
      if (c.toolsOnly && entry == Entry::Library) continue;
      SCOPED_TRACE(std::string(c.what) + (entry == Entry::Library ? ", library" : entry == Entry::Wfv2wdb ? ", wfv2wdb" : ", dspsh"));
      TempDir dir;
      // The outputs of an earlier, good run of another file of the same name.
      dir.write("o/r.wfv", "1\n0\n0\n1\n/r/old;1;0;0;0;0;0;0;0;1;1;4;1\n1 0 1\n");
      ASSERT_TRUE(convertWith(Entry::Wfv2wdb, dir));
      for (const auto& [name, content] : c.before) {
        fs::remove_all(dir.file("o/" + name));
        if (content == "/") {
          fs::create_directories(dir.file("o/" + name));
        } else {
          dir.write("o/" + name, content);
        }
      }
      dir.write("o/r.wfv", c.wfv);
      const auto before = snapshot(dir.path());
      EXPECT_FALSE(convertWith(entry, dir));
      EXPECT_EQ(snapshot(dir.path()), before);
    }
  }
}

}  // namespace
