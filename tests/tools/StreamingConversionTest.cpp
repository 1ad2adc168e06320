// wfv2wdb streams by default; --no-stream converts through records of every sample,
// the library's reference. For every input of one table, both must leave the same
// files (.wdb, .wcfg merged with an earlier one, .gtkw), end with the same exit status
// and say the same words on standard output and standard error, whether the input is
// good, out of order, cut short or malformed, and whether the outputs can be written
// or not. The suite's own entry point, HDSWaConverter::convert called as the suite
// calls it, must leave the .wdb and .wcfg that the tool leaves, and succeed or fail
// with it. wfvinfo, which streams too, must report what the records hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "tests/support/MsgLogScope.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WfvCases.h"
#include "tests/tools/ToolSupport.h"
#include "tools/common/CommandLine.h"
#include "tools/common/WaveSummary.h"
#include "waveviewer/HDSWaConverter.h"
#include "waveviewer/HDSWaUtils.h"
#include "waveviewer/HDSWaWfvStream.h"

namespace {

namespace fs = std::filesystem;
using wfvcases::Bin;
using wfvcases::kTextHeader;

struct Input {
  std::string what;
  std::string name;     // of the input file; its base name names the outputs
  std::string content;  // empty with `generate`: made by wfvgen with those options
  std::vector<std::string> generate = {};
  std::vector<std::string> options = {};  // for wfv2wdb, before the input
  std::string output = "";                // a second operand, "$D" for the folder
  std::map<std::string, std::string> before = {};  // files there before; a name ending in '/' is a folder
  std::pair<const char*, const char*> env = {nullptr, nullptr};
  // How the stream reads it, as -v says: "streamed in one pass", "streamed in two
  // passes" (its times go back) or "read into records" (it cannot be streamed).
  const char* how = "streamed in one pass";
};

std::string generated(const std::vector<std::string>& options) {
  TempDir scratch;
  std::vector<std::string> args = {toolPath("wfvgen")};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(scratch.file("g.wfv"));
  std::string out;
  EXPECT_EQ(runProgram(args, out), 0) << out;
  return readFileText(scratch.file("g.wfv"));
}

// The data lines of a text file reordered by `order`, the header kept.
template <typename Order>
std::string reordered(const std::string& text, Order order) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  const std::size_t header = 4 + std::stoul(lines.at(3));
  std::vector<std::string> data(lines.begin() + static_cast<long>(header), lines.end());
  order(data);
  std::string out;
  for (std::size_t i = 0; i < header; ++i) out += lines[i] + "\n";
  for (const std::string& l : data) out += l + "\n";
  return out;
}

std::string signalOf(const std::string& line) {
  const std::size_t a = line.find(' ');
  return line.substr(a + 1, line.find(' ', a + 1) - a - 1);
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

const char* const kMerged = "streamed in two passes";

std::vector<Input> inputs() {
  const std::string examples = std::string(DSPPLUGIN_SOURCE_DIR) + "/examples/";
  const std::string data = std::string(DSPPLUGIN_TEST_DATA) + "/wfv/";
  const std::string fir = readFileText(examples + "fir_filter.wfv");
  const std::string gen = generated({"--seed", "5", "--signals", "9", "--clocks", "2", "--samples", "4000"});
  std::string widths;
  for (int w = 1; w <= 128; ++w) widths += (w > 1 ? "," : "") + std::to_string(w);
  const std::string earlier =
      "<?xml version=\"1.0\"?>\n<wave_config><wave_state/><WVObjectSize size=\"2\"/>"
      "<wvobject fp_name=\"/fir_filter/top/sig0\" type=\"logic\" db_ref_id=\"1\" mine=\"kept\">"
      "<obj_property name=\"Radix\">BINARYRADIX</obj_property>"
      "<obj_property name=\"label\">old</obj_property></wvobject>"
      "<wvobject fp_name=\"/gone\" type=\"logic\"/></wave_config>\n";
  const std::string sig1 = "a;1;0;0;0;0;0;0;0;1;1;100;1\n";
  const std::string sig4 = "b;4;0;0;0;0;0;0;0;1;1;100;1\n";
  // Times that go back more often than a stream merges run by run: it is sorted in pieces.
  std::string backAndForth = kTextHeader + "1\na;1;0;0;0;0;0;0;0;1;1;200000;1\n";
  for (int t = 0; t < 140000; t += 2) {
    backAndForth += std::to_string(t + 1) + " 0 1\n" + std::to_string(t) + (t % 10 ? " 0 0\n" : " 0 X\n");
  }
  // Values holding one character other than '0' and '1' at each place in turn, in every
  // 16-character stretch and in the tail after them, for widths around 8, 16 and 32.
  const int odd[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 50, 128};
  std::string others = kTextHeader + std::to_string(std::size(odd)) + "\n";
  for (int w : odd) others += "v" + std::to_string(w) + ";" + std::to_string(w) + ";0;0;0;0;0;0;0;1;1;100000;1\n";
  int step = 0;
  for (std::size_t i = 0; i < std::size(odd); ++i) {
    const std::string ones(static_cast<std::size_t>(odd[i]), '1');
    others += std::to_string(step++) + " " + std::to_string(i) + " " + ones + "\n";
    for (int at = 0; at < odd[i]; ++at) {
      for (const char c : {'X', '2', 'x', 'Z', '/'}) {
        std::string value = ones;
        value[static_cast<std::size_t>(at)] = c;
        others += std::to_string(step++) + " " + std::to_string(i) + " " + value + "\n";
      }
    }
  }
  Bin quiet;
  quiet.header(0, 0, 2).signal("/q/a", 12).signal("/q/n", 1, true, 5);
  quiet.sample(1, 0, {0x34, 0x0A}).sample(2, 1, {1}).sample(3, 0, {0, 0}, 'X').sample(3, 1, {}).sample(2, 0, {7});
  Bin cut = quiet;
  cut.sample(4, 0, {0xFF});
  cut.bytes.pop_back();

  std::vector<Input> in = {
      {"cic example", "cic_decimator.wfv", readFileText(examples + "cic_decimator.wfv")},
      {"fir example", "fir_filter.wfv", fir},
      {"fir example merged with an earlier configuration", "fir_filter.wfv", fir, {}, {}, "",
       {{"fir_filter.wcfg", earlier}}},
      {"fir example with a save file", "fir_filter.wfv", fir, {}, {"--gtkw"}},
      {"fir example, database only, an unreadable configuration left alone", "fir_filter.wfv", fir, {}, {"--no-wcfg"},
       "", {{"fir_filter.wcfg", "<not xml"}}},
      {"text", "gen.wfv", gen},
      {"binary", "gen.wfv", "", {"--seed", "6", "--signals", "9", "--clocks", "2", "--samples", "4000", "--binary"}},
      {"time tags", "gen.wfv", "", {"--seed", "7", "--signals", "7", "--samples", "3000", "--time-tags"}},
      {"binary with time tags", "gen.wfv", "",
       {"--seed", "8", "--signals", "7", "--samples", "3000", "--time-tags", "--binary"}},
      {"widths 1 to 128", "gen.wfv", "", {"--signals", "129", "--widths", widths, "--samples", "1500"}},
      {"binary widths 1 to 128", "gen.wfv", "",
       {"--signals", "129", "--widths", widths, "--samples", "1500", "--binary"}},
      {"characters other than 0 and 1 at every place of a value", "odd.wfv", others},
      {"unknown values", "gen.wfv", "", {"--signals", "5", "--unknown-rate", "0.5", "--samples", "800"}},
      {"binary unknown values", "gen.wfv", "",
       {"--signals", "5", "--unknown-rate", "0.5", "--samples", "800", "--binary"}},
      {"four clocks", "gen.wfv", "", {"--signals", "6", "--clocks", "4", "--samples", "200", "--time-tags"}},
      {"CRLF", "gen.wfv", withCrLf(gen)},
      {"written signal by signal", "gen.wfv",
       reordered(gen, [](auto& d) { std::stable_sort(d.begin(), d.end(), [](auto& a, auto& b) {
         return std::stoi(signalOf(a)) < std::stoi(signalOf(b)); }); }),
       {}, {}, "", {}, {}, kMerged},
      {"reversed", "gen.wfv", reordered(gen, [](auto& d) { std::reverse(d.begin(), d.end()); }), {}, {}, "", {}, {},
       kMerged},
      {"pairs swapped here and there, a sample repeated later", "gen.wfv", reordered(gen, [](auto& d) {
         for (std::size_t i = 0; i + 1 < d.size(); i += 37) std::swap(d[i], d[i + 1]);
         d.push_back(d[100]);
       }), {}, {}, "", {}, {}, kMerged},
      {"times that go back too often to merge", "back.wfv", backAndForth, {}, {}, "", {}, {},
       "streamed in pieces: its times go back 70000 times, too often to merge its runs, so it was sorted in 1 piece"},
      {"fractional keys", "frac.wfv",
       kTextHeader + "3\nclk;1;0;0;0;0;0;0;1;Inf;1;7;0.3\n" + "a;1;0;0;0;0;0;0;0;1;1;7;0.3\n" +
           "b;4;0;0;0;0;0;0;0;2;1;9;0.7\n0.5 1 1\n0.25 2 0101\n1.5 1 0\n1.5 2 1111\n3.3333 1 1\n7 1 0\n9 2 0000\n",
       {}, {}, "", {}, {}, kMerged},
      {"fractional keys with time tags", "fractags.wfv",
       "1\n0\n1\n2\nclk;1;0;0;0;0;0;0;1;Inf;0.3;9;1\nv;3;0;0;0;0;0;0;0;1;0.3;9;1\n0.5 1 101\n3 1 011\n2.9 1 111\n"
       "9 1 000\n", {}, {}, "", {}, {}, kMerged},
      {"keys beyond the int range", "big.wfv",
       kTextHeader + "2\na;1;0;0;0;0;0;0;0;1;1;1e12;1\nb;2;0;0;0;0;0;0;0;1;1;1e12;1000\n0 0 1\n3000000000 0 0\n"
                     "2147483647 1 01\n2147483648 1 10\n999999999999 0 1\n",
       {}, {}, "", {}, {}, kMerged},
      {"binary keys beyond the int range", "bigbin.wfv",
       Bin().header(1, 0, 1).signal("/bigbin/v", 9, false, 3e9, 1000)
           .sample(0, 0, {1, 1}).sample(2147483, 0, {2}).sample(2147484, 0, {3}).sample(2147483647, 0, {4}).bytes},
      {"duplicate times", "dup.wfv",
       kTextHeader + "2\n" + sig1 + sig4 + "1 0 1\n1 0 0\n1 1 1010\n2 1 0001\n2 0 1\n2 1 1111\n3 0 0\n1 0 1\n2 1 0000\n",
       {}, {}, "", {}, {}, kMerged},
      {"a negative zero time, a clock with samples of its own, a clock of step 0", "odd.wfv",
       kTextHeader + "4\n/odd/clk;2;0;0;0;0;0;0;1;Inf;1;3;1\n/odd/still;1;0;0;0;0;0;0;1;Inf;1;2.5;0\n" + sig1 +
           "z;0;0;0;0;0;0;0;0;1;1;5;1\n-0 2 1\n0 2 0\n1 0 01\n1.5 0 10\n4 3  x\n"},
      {"blank lines, names with blanks, top-level names, no line end at the end", "names.wfv",
       "1\n1\n0\n3\ntop level;2;0;0;0;0;0;0;0;1;1;9;1\n/names/a b/c;1;0;1;0;0;0;0;0;1;1;9;1\n$x;3;1;1;1;0;0;0;0;1;1;9;1\n"
       "\n0 0 10\n\n  1 1 1  \n2 2 1X1\n9 0 01"},
      {"signals without samples", "none.wfv", kTextHeader + "2\n" + sig1 + sig4},
      {"binary that stops quietly", "q.wfv", quiet.bytes + Bin().raw<int32_t>(-1).raw<uint16_t>(0).bytes.substr(1),
       {}, {}, "", {}, {}, kMerged},
      {"binary stopping at an index past the signals", "q.wfv",
       Bin(quiet).sample(5, 2, {1}).sample(6, 0, {1}).bytes, {}, {}, "", {}, {}, kMerged},
      {"binary stopping at a time past the sample count", "q.wfv",
       Bin(quiet).sample(500, 0, {1}).sample(6, 0, {1}).bytes, {}, {}, "", {}, {}, kMerged},
      {"binary cut short inside its last record", "q.wfv", cut.bytes, {}, {}, "", {}, {}, kMerged},
      {"clock samples within a bound set by the environment", "clk.wfv",
       kTextHeader + "1\nclk;1;0;0;0;0;0;0;1;Inf;1;200;1\n", {}, {}, "", {},
       {"DSPPLUGIN_WFV_CLOCK_SAMPLES", "500"}},
      {"clock samples past a bound set by the environment", "clk.wfv",
       kTextHeader + "2\nclk;1;0;0;0;0;0;0;1;Inf;1;200;1\nclk2;1;0;0;0;0;0;0;1;Inf;1;200;1\n", {}, {}, "", {},
       {"DSPPLUGIN_WFV_CLOCK_SAMPLES", "500"}},
      {"eight clocks in a tiny file", "eight_clocks.wfv", readFileText(data + "eight_clocks.wfv")},
      {"a width no sample could fill", "wide_signal.wfv", readFileText(data + "wide_signal.wfv")},
      // A missing folder is told before the input is read, whatever the input holds.
      {"output folder missing", "fir_filter.wfv", fir, {}, {}, "$D/no/such/fir_filter.wdb", {}, {}, "not read"},
      {"malformed, output folder missing", "bad.wfv", kTextHeader + "1\n" + sig1 + "7 1 1\n", {}, {},
       "$D/no/such/bad.wdb", {}, {}, "not read"},
      {"malformed after the first samples", "bad.wfv", reordered(gen, [](auto& d) { d.insert(d.begin() + 500, "x"); })},
      {"malformed after the times went back", "bad.wfv",
       reordered(gen, [](auto& d) { std::reverse(d.begin(), d.end()); d.push_back("1 99 1"); })},
      {"an earlier configuration that cannot be read", "fir_filter.wfv", fir, {}, {}, "",
       {{"fir_filter.wcfg", "<wave_config>"}}},
      {"the database is a folder", "fir_filter.wfv", fir, {}, {}, "", {{"fir_filter.wdb/", ""}}},
  };
  for (const wfvcases::Malformed& m : wfvcases::malformedFiles()) {
    in.push_back({std::string("malformed: ") + m.what, "bad.wfv", m.content});
    // A file of no bytes is read as the records read it.
    if (m.content.empty()) in.back().how = "read into records of every sample, not streamed";
  }
  return in;
}

// Every file under `dir` but the tools' standard error, with its content; a folder as "/".
std::map<std::string, std::string> filesIn(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    if (name.rfind(".stderr-", 0) == 0) continue;
    out[name] = e.is_directory() ? "/" : readFileText(e.path().string());
  }
  return out;
}

void prepare(const TempDir& dir, const Input& c, const std::string& content) {
  for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
  dir.write(c.name, content);
  for (const auto& [name, text] : c.before) {
    if (name.back() == '/') {
      fs::create_directories(dir.file(name));
    } else {
      dir.write(name, text);
    }
  }
}

// The files HDSWaConverter::convert leaves, as the suite calls it, for the same request
// as wfv2wdb's; whether it succeeded. It writes no save file.
// Converts as the suite does, reading ahead as `readAhead` says; the files of the folder
// after it, and what it returned or threw ("0", "exception: ...").
std::string convertAsTheSuite(const TempDir& dir, const Input& c, std::map<std::string, std::string>& files,
                              std::optional<HDSWaWfvStream::ReadAhead> readAhead = HDSWaWfvStream::ReadAhead{}) {
  const bool wcfg = std::find(c.options.begin(), c.options.end(), "--no-wcfg") == c.options.end();
  const std::string input = dir.file(c.name);
  const std::string wdb = c.output.empty() ? dir.file(fs::path(c.name).stem().string() + ".wdb")
                                           : dir.path() + c.output.substr(2);
  std::string result;
  std::streambuf* old = std::cerr.rdbuf(nullptr);
  try {
    HDSWaConverter conv(input, wdb);
    conv.setReadAhead(readAhead);
    result = std::to_string(conv.convert(wcfg));
  } catch (const std::exception& e) {
    result = std::string("exception: ") + e.what();
  }
  std::cerr.rdbuf(old);
  files = filesIn(dir.path());
  return result;
}

std::map<std::string, std::string> withoutSaveFiles(std::map<std::string, std::string> files) {
  for (auto it = files.begin(); it != files.end();) {
    it = fs::path(it->first).extension() == ".gtkw" ? files.erase(it) : std::next(it);
  }
  return files;
}

// What wfvinfo prints for `path` when the records are read in the test itself.
ToolRun recordReport(const std::string& path) {
  ToolRun r;
  HDDspWaveRecords records;
  try {
    WaveFileFacts facts;
    bool full = false;
    HDSWaUtils::getDataFromFile(path, records.list, facts.hasTimeTags, full);
    for (const HDDspWaveData* w : records.list) facts.signals.push_back(signalFacts(*w));
    r.out = fileReport(path, facts);
    r.status = 0;
  } catch (const std::exception& e) {
    r.err = "wfvinfo: " + printable(path) + ": " + e.what() + "\n";
    r.status = 1;
  }
  return r;
}

TEST(StreamingConversion, SameOutputsStatusAndWordsAsTheRecords) {
  const MsgLogScope log;  // the records read here send their warnings to the log, not the terminal
  for (const Input& c : inputs()) {
    SCOPED_TRACE(c.what);
    std::optional<ScopedEnv> env;
    if (c.env.first) env.emplace(c.env.first, c.env.second);
    const std::string content = c.generate.empty() ? c.content : generated(c.generate);
    ASSERT_FALSE(content.empty() && c.generate.size()) << "wfvgen made nothing";
    TempDir dir;
    std::vector<std::string> args = c.options;
    args.push_back(dir.file(c.name));
    if (!c.output.empty()) args.push_back(dir.path() + c.output.substr(2));

    ToolRun runs[2];
    std::map<std::string, std::string> files[2];
    for (int records = 0; records < 2; ++records) {
      prepare(dir, c, content);
      std::vector<std::string> a = args;
      a.insert(a.begin(), records ? "--no-stream" : "-v");
      runs[records] = runTool(dir, "wfv2wdb", a);
      files[records] = filesIn(dir.path());
    }
    // The stream says how it read the file on its first line, and then what the records say.
    const std::string how = firstLine(runs[0].err);
    const std::string prefix = "wfv2wdb: " + dir.file(c.name) + ": ";
    ASSERT_EQ(how.rfind(prefix, 0), 0u) << how;
    const std::string said = how.substr(prefix.size());
    if (said == "streamed") {
      EXPECT_EQ(std::string(c.how).rfind("streamed", 0), 0u) << "after a reading error it says only that it streamed";
    } else if (said.rfind("not read", 0) == 0) {
      EXPECT_NE(runs[0].status, 0) << "a conversion that stops before reading fails";
    } else {
      EXPECT_EQ(said.rfind(c.how, 0), 0u) << said;
    }
    runs[0].err.erase(0, how.size() + 1);
    EXPECT_EQ(runs[0].status, runs[1].status) << runs[0].err << runs[1].err;
    EXPECT_EQ(runs[0].out, runs[1].out);
    EXPECT_EQ(runs[0].err, runs[1].err);
    EXPECT_EQ(files[0], files[1]);
    // Each case is what it says: a conversion that succeeds writes the database beside the input.
    const auto wdb = files[1].find(fs::path(c.name).stem().string() + ".wdb");
    if (runs[1].status == 0) {
      EXPECT_TRUE(wdb != files[1].end() && wdb->second != "/");
    }
    if (c.what.rfind("malformed", 0) == 0) {
      EXPECT_EQ(runs[1].status, 1) << runs[1].out;
    }

    prepare(dir, c, content);
    std::map<std::string, std::string> suite;
    const std::string result = convertAsTheSuite(dir, c, suite);
    EXPECT_EQ(result == "0", runs[0].status == 0) << result;
    EXPECT_EQ(suite, withoutSaveFiles(files[0]));
    // Reading on this thread, or ahead in blocks so small that every hand-over falls
    // inside a time step and a value is wider than a block: the same files, the same end.
    const std::optional<HDSWaWfvStream::ReadAhead> readAheads[] = {
        std::nullopt, HDSWaWfvStream::ReadAhead{1, 1, 1}, HDSWaWfvStream::ReadAhead{3, 5, 2}};
    for (const auto& readAhead : readAheads) {
      SCOPED_TRACE(readAhead ? "read ahead " + std::to_string(readAhead->samples) + " samples" : "one thread");
      prepare(dir, c, content);
      std::map<std::string, std::string> other;
      EXPECT_EQ(convertAsTheSuite(dir, c, other, readAhead), result);
      EXPECT_EQ(other, suite);
    }

    prepare(dir, c, content);
    const ToolRun info = runTool(dir, "wfvinfo", {dir.file(c.name)});
    const ToolRun expected = recordReport(dir.file(c.name));
    EXPECT_EQ(info.status, expected.status);
    EXPECT_EQ(info.out, expected.out);
    EXPECT_EQ(info.err, expected.err);
  }
}

}  // namespace
