// wfvinfo and wfv2wdb tell the same story about a file: the same signal and sample
// counts, the same time range in the same unit, the same words for a missing file,
// and the range is the one the written database holds. The suite's entry point,
// HDSWaConverter::convert, writes the files wfv2wdb writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "tests/support/VcdReader.h"
#include "tests/tools/ToolSupport.h"
#include "waveviewer/HDSWaConverter.h"

namespace {

// After "NAME: " on wfvinfo's first line, after "wfv2wdb: " and before " -> " on wfv2wdb's.
std::string infoSummary(const ToolRun& r, const std::string& name) {
  const std::string line = firstLine(r.out);
  return line.rfind(name + ": ", 0) == 0 ? line.substr(name.size() + 2) : "(no summary) " + line;
}

std::string convertSummary(const ToolRun& r) {
  const std::string line = firstLine(r.out);
  const std::size_t arrow = line.find(" -> ");
  return line.rfind("wfv2wdb: ", 0) == 0 && arrow != std::string::npos ? line.substr(9, arrow - 9)
                                                                        : "(no summary) " + line;
}

// The database's last time in the summary's unit: picoseconds with time tags, else half sample steps.
std::string lastTimeOf(const std::string& wdb, bool timeTags) {
  const VcdFile vcd = parseVcd(readFileText(wdb));
  long long last = 0;
  for (const auto& c : vcd.changes)
    if (!c.second.empty()) last = std::max(last, c.second.back().first);
  if (timeTags) return std::to_string(last) + " ps";
  return std::to_string(last / 2) + (last % 2 ? ".5" : "") + " sample steps";
}

TEST(WaveTools, InfoAndConversionAgree) {
  TempDir dir;
  const std::string examples = std::string(DSPPLUGIN_SOURCE_DIR) + "/examples/";
  struct File {
    std::string name;
    std::string content;
    bool timeTags;
  } files[] = {
      {"cic_decimator", readFileText(examples + "cic_decimator.wfv"), true},
      {"fir_filter", readFileText(examples + "fir_filter.wfv"), false},
      // A time step of half a sample and a clock: the range ends on a half step.
      {"half", "1\n1\n0\n2\n/half/clk;1;0;0;0;0;0;0;1;Inf;1;3;0.5\n/half/a;2;0;0;0;0;0;0;0;1;1;3;0.5\n0 1 01\n3 1 10\n",
       false},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_FALSE(f.content.empty());
    const std::string wfv = dir.write(f.name + ".wfv", f.content);
    const ToolRun info = runTool(dir, "wfvinfo", {wfv});
    const ToolRun conv = runTool(dir, "wfv2wdb", {wfv});
    ASSERT_EQ(info.status, 0) << info.err;
    ASSERT_EQ(conv.status, 0) << conv.err;
    const std::string summary = infoSummary(info, wfv);
    EXPECT_EQ(summary, convertSummary(conv));
    EXPECT_NE(summary.find("synthesised for the clock"), std::string::npos) << summary;
    const std::string end = " to " + lastTimeOf(dir.file(f.name + ".wdb"), f.timeTags);
    EXPECT_EQ(summary.substr(summary.size() - std::min(summary.size(), end.size())), end) << summary;

    TempDir suite;
    HDSWaConverter lib(suite.write(f.name + ".wfv", f.content), suite.file(f.name + ".wdb"));
    ASSERT_EQ(lib.convert(true), 0) << lib.getLastError();
    for (const char* ext : {".wdb", ".wcfg"}) {
      EXPECT_EQ(readFileText(suite.file(f.name + ext)), readFileText(dir.file(f.name + ext))) << ext;
    }
  }

  const std::string missing = dir.file("none.wfv");
  const ToolRun info = runTool(dir, "wfvinfo", {missing});
  const ToolRun conv = runTool(dir, "wfv2wdb", {missing});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(conv.status, 1);
  EXPECT_EQ(info.err.substr(std::string("wfvinfo").size()), conv.err.substr(std::string("wfv2wdb").size()));
}

}  // namespace
