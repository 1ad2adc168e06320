// wfv2wdb never writes over its own input: an output (.wdb, .wcfg, .gtkw) that is the
// input file, under any spelling or link, is a usage error before anything is written.
// So is an output that is another output through a link, or a pipe (a configuration
// there would be read without end) or a device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/tools/ToolSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path().lexically_relative(dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Wfv2wdb, RefusesAnOutputThatIsTheInputAnotherOutputOrNoFile) {
  const std::string data =
      readFileText(std::string(DSPPLUGIN_SOURCE_DIR) + "/examples/fir_filter.wfv");
  ASSERT_FALSE(data.empty());
  struct Case {
    std::string input;                 // written with the wave data
    std::vector<std::string> links;    // "name>target": a symbolic link; "name=target": a hard link; "name|": a pipe
    std::vector<std::string> args;     // after the tool; "$D" stands for the folder
    std::string output;                // named in the error
    std::string error = "' is the input file itself; name another output";  // after the output's name
  } cases[] = {
      {"ow/run.wdb", {}, {"$D/ow/run.wdb"}, "$D/ow/run.wdb"},  // the default output
      {"a.wfv", {}, {"--no-wcfg", "$D/a.wfv", "$D/a.wfv"}, "$D/a.wfv"},
      {"a.wfv", {}, {"--no-wcfg", "$D/a.wfv", "$D/sub/../a.wfv"}, "$D/sub/../a.wfv"},
      {"a.wfv", {"l.wdb>a.wfv"}, {"--no-wcfg", "$D/a.wfv", "$D/l.wdb"}, "$D/l.wdb"},
      {"a.wfv", {"h.wdb=a.wfv"}, {"--no-wcfg", "$D/a.wfv", "$D/h.wdb"}, "$D/h.wdb"},
      {"run.wcfg", {}, {"$D/run.wcfg"}, "$D/run.wcfg"},  // the configuration is named after the input
      {"run.gtkw", {}, {"--gtkw", "$D/run.gtkw", "$D/out/run.wdb"}, "$D/out/run.gtkw"},
      // The configuration would be read from, then written over, the database just written.
      {"run.wfv", {"run.wcfg>run.wdb"}, {"$D/run.wfv"}, "$D/run.wdb' and '$D/run.wcfg",
       "' are one file (through a link); name another output"},
      {"run.wfv", {"run.gtkw>sub/../run.wcfg"}, {"--gtkw", "$D/run.wfv"}, "$D/run.wcfg' and '$D/run.gtkw",
       "' are one file (through a link); name another output"},
      {"run.wfv", {"run.wcfg|"}, {"$D/run.wfv"}, "$D/run.wcfg", "' is a device, pipe or socket, not a file; name another output"},
      // As a link to /dev/null would be, but a test must not be able to replace that.
      {"run.wfv", {"pipe|", "null.wdb>pipe"}, {"--no-wcfg", "$D/run.wfv", "$D/null.wdb"}, "$D/null.wdb",
       "' is a device, pipe or socket, not a file; name another output"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto in = [&dir](std::string s) {
      for (std::size_t at; (at = s.find("$D")) != std::string::npos;) s.replace(at, 2, dir.path());
      return s;
    };
    dir.write(c.input, data);
    fs::create_directories(dir.file("sub"));
    fs::create_directories(dir.file("out"));
    // The save file beside out/run.wdb is the input, reached through a link.
    if (c.input == "run.gtkw") fs::create_symlink("../run.gtkw", dir.file("out/run.gtkw"));
    for (const std::string& l : c.links) {
      const std::size_t sep = l.find_first_of(">=|");
      const std::string name = dir.file(l.substr(0, sep)), target = l.substr(sep + 1);
      if (l[sep] == '>') fs::create_symlink(target, name);
      else if (l[sep] == '|') ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
      else fs::create_hard_link(dir.file(target), name);
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(in(a));
    const std::vector<std::string> before = namesIn(dir.path());
    const ToolRun r = runTool(dir, "wfv2wdb", args);
    const std::string shown = ::testing::PrintToString(args);
    EXPECT_EQ(r.status, 2) << shown << "\n" << r.err;
    const std::string outputs = c.error.find("are one file") != std::string::npos ? "the outputs '" : "the output '";
    EXPECT_EQ(r.err, "wfv2wdb: " + outputs + in(c.output) + c.error + " (see wfv2wdb --help)\n") << shown;
    EXPECT_EQ(readFileText(dir.file(c.input)), data) << shown;
    std::vector<std::string> after = namesIn(dir.path());
    after.erase(std::remove(after.begin(), after.end(), ".stderr-wfv2wdb"), after.end());
    EXPECT_EQ(after, before) << shown << ": nothing may be written";
  }
}

}  // namespace
