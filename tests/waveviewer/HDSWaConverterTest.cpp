#include "waveviewer/HDSWaConverter.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "platform/xml/HXMLLimits.h"
#include "platform/xml/HXMLWInterface.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdReader.h"
#include "tests/support/VcdTools.h"
#include "tests/support/WfvCases.h"
#include "tests/waveviewer/WdbCheck.h"
#include "waveviewer/HDSWaDataGenerator.h"
#include "waveviewer/HDSWaUtils.h"
#include "waveviewer/HDSWaWcfgModel.h"

namespace {

class CaptureCerr {
public:
  CaptureCerr() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CaptureCerr() { std::cerr.rdbuf(old_); }
  std::string text() const { return text_.str(); }

private:
  std::ostringstream text_;
  std::streambuf* old_;
};

const std::string kNoWfv =
    "Could not find wave data .wfv file. Please check your .wfv file to make sure it is valid.\n";
const std::string kWdbFailed =
    "Error when trying to write out the wdb file. Please make sure you have permission to write to the wavedata "
    "directory.\n";
const std::string kWcfgUnreadable =
    "Error when trying to read the existing wcfg file. Please check that it is a valid wave configuration, or remove "
    "it; it has been left as it is.\n";
const std::string kWcfgFailed =
    "Error when trying to write out the wcfg file. Please make sure you have permission to write to the wavedata "
    "directory.\n";

// Nets and buses at several scope depths, a top-level net, a name with a blank,
// unknown values and a clock; `tags` selects time tags (clock period 10).
std::string sampleWfv(bool tags) {
  std::string s = std::string("1\n0\n") + (tags ? "1\n" : "0\n") + "6\n";
  s += "/run1/top/clk;1;0;0;0;0;0;0;1;Inf;10;4;1\n";
  s += "/run1/top/u1/acc;8;4;1;1;0;0;0;0;1;10;4;1\n";
  s += "/run1/top/u1/deep/er/flag;1;0;0;0;0;0;0;0;2;10;4;1\n";
  s += "valid;1;0;0;0;0;0;0;0;1;10;4;1\n";
  s += "/run1/top/my sig;3;0;0;0;0;0;0;0;1;10;4;1\n";
  s += "/run1/top/f;32;0;0;0;1;0;0;0;1;10;4;1\n";
  s += "0 1 00010010\n1 1 1111X111\n3 1 10000000\n4 1 01111111\n";
  s += "0 2 1\n2 2 X\n4 2 0\n";
  s += "1 3 1\n3 3 0\n";
  s += "0 4 101\n2 4 010\n";
  s += "0 5 01000000010010010000111111011011\n";
  return s;
}

// The waves of a file read into records in the test itself, to check a database
// written by either way of converting against.
struct RecordWaves {
  HDDspWaveRecords records;
  std::vector<std::unique_ptr<HDSWaAbstractData>> owned;
  HSTVector<HDSWaAbstractData*> list;
  bool hasTimeTags = false;

  explicit RecordWaves(const std::string& wfv) {
    bool full = false;
    HDSWaUtils::getDataFromFile(wfv, records.list, hasTimeTags, full);
    for (HDDspWaveData* record : records.list) {
      owned.emplace_back(HDSWaDataGenerator::adopt(record));
      list.push_back(owned.back().get());
    }
  }
};

const HDSWaConverter::Reading kReadings[] = {HDSWaConverter::Reading::Stream, HDSWaConverter::Reading::Records};

const char* nameOf(HDSWaConverter::Reading r) { return r == HDSWaConverter::Reading::Stream ? "streamed" : "records"; }

bool wellFormedXml(const std::string& path) {
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  if (!doc) return false;
  xmlFreeDoc(doc);
  return true;
}

}  // namespace

TEST(HDSWaConverter, ConvertsEverySampleAndWritesTheConfigurationBesideTheDatabase) {
  for (bool tags : {false, true})
  for (HDSWaConverter::Reading reading : kReadings) {
    SCOPED_TRACE(std::string(tags ? "time tags, " : "sample numbers, ") + nameOf(reading));
    TempDir dir;
    const std::string wfv = dir.write("d/run1.wfv", sampleWfv(tags));
    HUTFile(dir.file("out")).mkDirRecursive();
    HDSWaConverter conv(wfv, dir.file("out/run1.wdb"));
    conv.setReading(reading);
    CaptureCerr cerr;
    ASSERT_EQ(conv.convert(true), 0);
    EXPECT_EQ(cerr.text(), "");
    EXPECT_EQ(conv.getHasTimeTags(), tags);
    EXPECT_EQ(conv.isStreamed(), reading == HDSWaConverter::Reading::Stream);
    ASSERT_EQ(conv.getWaves().size(), 6u);
    // Streamed, the waves describe the signals without holding their samples.
    EXPECT_EQ(conv.getWaves()[1]->getSamples().empty(), reading == HDSWaConverter::Reading::Stream);

    const RecordWaves records(wfv);
    const std::string wdb = dir.file("out/run1.wdb");
    wdbcheck::expectHoldsWaves(parseVcd(readFileText(wdb)), records.list, tags);
    const std::string back = roundTripThroughFst(wdb, dir.path());
    ASSERT_FALSE(back.empty());
    wdbcheck::expectHoldsWaves(parseVcd(back), records.list, tags);

    const std::string wcfg = dir.file("out/run1.wcfg");
    ASSERT_TRUE(wellFormedXml(wcfg));
    const std::string xml = readFileText(wcfg);
    EXPECT_NE(xml.find("path=\"run1.wdb\""), std::string::npos);
    EXPECT_NE(xml.find("<top_module name=\"run1\""), std::string::npos);
    // time tags mean no user unit
    EXPECT_EQ(xml.find("UserUnit") == std::string::npos, tags);
    EXPECT_EQ(conv.getWcfgModel()->getWcfgPath(), dir.file("out") + "/run1.wcfg");
  }
}

// Converting again over the configuration of an earlier conversion changes nothing:
// the colours it gave the waves are not added to them a second time.
TEST(HDSWaConverter, ConvertingAgainGivesTheSameConfiguration) {
  TempDir dir;
  const std::string wfv = dir.write("run1.wfv", sampleWfv(false));
  std::string first;
  for (int round = 0; round < 3; ++round) {
    HDSWaConverter conv(wfv, dir.file("run1.wdb"));
    ASSERT_EQ(conv.convert(true), 0);
    const std::string xml = readFileText(dir.file("run1.wcfg"));
    if (round == 0) {
      first = xml;
      ASSERT_NE(first.find("CustomSignalColor"), std::string::npos) << "two colour keys give every wave a colour";
    }
    EXPECT_EQ(xml, first) << "round " << round;
  }
}

TEST(HDSWaConverter, WithoutConfigurationOnlyTheDatabaseIsWritten) {
  TempDir dir;
  const std::string wfv = dir.write("run1.wfv", sampleWfv(false));
  HDSWaConverter conv(wfv, dir.file("run1.wdb"));
  EXPECT_EQ(conv.convert(false), 0);
  EXPECT_TRUE(HUTFile(dir.file("run1.wdb")).isFile());
  EXPECT_FALSE(HUTFile(dir.file("run1.wcfg")).exists());
  // the model has its paths and top module all the same
  EXPECT_EQ(conv.getWcfgModel()->getWdbPath(), "run1.wdb");
  EXPECT_EQ(conv.getWcfgModel()->getTopModules(), std::vector<std::string>{"run1"});
}

TEST(HDSWaConverter, ReportedFailuresGiveTheirLineAndMinusOne) {
  TempDir dir;
  const std::string wfv = dir.write("run1.wfv", sampleWfv(false));
  HUTFile(dir.file("isdir.wfv")).mkDirRecursive();
  HUTFile(dir.file("w/run1.wcfg")).mkDirRecursive();  // a folder where the .wcfg should go
  const std::string malformed = dir.write("m/run1.wcfg", "<wave_config><wvobject></wave_config>");
  struct Case {
    const char* what;
    std::string wfv, wdb;
    std::string line;
    bool wdbWritten;
  };
  const Case cases[] = {
      {"missing .wfv", dir.file("none.wfv"), dir.file("none.wdb"), kNoWfv, false},
      {"a folder as .wfv", dir.file("isdir.wfv"), dir.file("isdir.wdb"), kNoWfv, false},
      {"missing output folder", wfv, dir.file("no/such/run1.wdb"), kWdbFailed, false},
      {"configuration cannot be written", wfv, dir.file("w/run1.wdb"), kWcfgFailed, false},
      {"malformed old configuration", wfv, dir.file("m/run1.wdb"), kWcfgUnreadable, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HDSWaConverter conv(c.wfv, c.wdb);
    CaptureCerr cerr;
    EXPECT_EQ(conv.convert(true), -1);
    EXPECT_EQ(cerr.text(), c.line);
    EXPECT_EQ(HUTFile(c.wdb).isFile(), c.wdbWritten);
  }
  EXPECT_EQ(readFileText(malformed), "<wave_config><wvobject></wave_config>");
}

// A malformed earlier configuration is named as such, with the parser's line and words;
// a conversion that writes no configuration does not read it at all.
TEST(HDSWaConverter, MalformedEarlierConfigurationIsNamedAndOnlyReadWhenOneIsWritten) {
  TempDir dir;
  const std::string wfv = dir.write("run1.wfv", sampleWfv(false));
  const std::string old = "<wave_config>\n<wvobject>\n</wave_config>\n";
  const std::string wcfg = dir.write("run1.wcfg", old);
  {
    HDSWaConverter conv(wfv, dir.file("run1.wdb"));
    CaptureCerr cerr;
    EXPECT_EQ(conv.convert(false), 0) << cerr.text();
    EXPECT_EQ(cerr.text(), "");
    EXPECT_FALSE(conv.getWcfgModel()->getWcfgDocument());
    EXPECT_EQ(conv.getWcfgModel()->getWcfgPath(), wcfg);
  }
  HDSWaConverter conv(wfv, dir.file("run1.wdb"));
  CaptureCerr cerr;
  EXPECT_EQ(conv.convert(true), -1);
  EXPECT_EQ(cerr.text(), kWcfgUnreadable);
  const std::string error = conv.getLastError();
  EXPECT_EQ(error.substr(0, error.find('\n')),
            "ERROR: [dsp 39-221] The existing wave configuration '" + wcfg +
                "' cannot be read; it is left as it is and no new one is written.");
  EXPECT_NE(error.find("\n  " + wcfg + ":3: Opening and ending tag mismatch"), std::string::npos) << error;
  EXPECT_EQ(readFileText(wcfg), old);
}

// Earlier configurations a user or another program could leave: what the reader
// accepts is carried over, converting again changing nothing; what it refuses stops
// the conversion with the file, the line and the reason, and is left as it is.
TEST(HDSWaConverter, HostileEarlierConfigurationsAreCarriedOverOrRefused) {
  auto attributes = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += " u" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return out;
  };
  auto entry = [](const std::string& more, const std::string& inside = "") {
    return "<wvobject fp_name=\"/run1/top/clk\"" + more + ">" + inside + "</wvobject>";
  };
  const int most = static_cast<int>(HXMLLimits().attributes);
  struct Case {
    const char* what;
    std::string old;
    std::string refusal;  // the place line's text after "file:"; empty: carried over
  } cases[] = {
      {"as many attributes as accepted", "<wave_config>" + entry(attributes(most - 1)) + "</wave_config>", ""},
      {"a property of as many attributes",
       "<wave_config>" + entry("", "<obj_property name=\"x\"" + attributes(most - 1) + ">t</obj_property>") +
           "</wave_config>",
       ""},
      {"one attribute more", "<wave_config>\n" + entry(attributes(most)) + "</wave_config>",
       "2: attributes of element 'wvobject': expected at most " + std::to_string(most) + ", found " +
           std::to_string(most + 1)},
      {"200,000 attributes", "<wave_config>\n\n" + entry(attributes(200000)) + "</wave_config>",
       "3: attributes of element 'wvobject': expected at most " + std::to_string(most) + ", found 200001"},
      {"an attribute twice", "<wave_config>\n" + entry(" a=\"1\" a=\"2\"") + "</wave_config>",
       "2: Attribute a redefined"},
      {"nested past the parser's depth",
       "<wave_config>" + wfvcases::repeated("<g>", 300) + wfvcases::repeated("</g>", 300) + "</wave_config>",
       "1: Excessive depth in document: 256 use XML_PARSE_HUGE option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string wfv = dir.write("run1.wfv", sampleWfv(false));
    const std::string wcfg = dir.write("run1.wcfg", c.old);
    std::string error;
    {
      HDSWaConverter conv(wfv, dir.file("run1.wdb"));
      CaptureCerr cerr;
      const int result = conv.convert(true);
      error = conv.getLastError();
      EXPECT_EQ(result, c.refusal.empty() ? 0 : -1) << error;
    }
    if (!c.refusal.empty()) {
      EXPECT_NE(error.find("[dsp 39-221]"), std::string::npos) << error;
      EXPECT_NE(error.find("\n  " + wcfg + ":" + c.refusal), std::string::npos) << error;
      EXPECT_EQ(readFileText(wcfg), c.old);
      continue;
    }
    const std::string first = readFileText(wcfg);
    EXPECT_NE(first.find("u" + std::to_string(most - 2) + "=\"" + std::to_string(most - 2) + "\""), std::string::npos);
    HDSWaConverter again(wfv, dir.file("run1.wdb"));
    ASSERT_EQ(again.convert(true), 0) << again.getLastError();
    EXPECT_EQ(readFileText(wcfg), first);
  }
}

// The stages a caller shows as they begin: reading a configuration only when there
// is an earlier one, for the record and the streaming conversion alike.
TEST(HDSWaConverter, StagesNameOnlyWhatThereIs) {
  for (bool streamed : {false, true}) {
    for (bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(streamed ? "streamed" : "records") + (earlier ? ", earlier .wcfg" : ""));
      TempDir dir;
      const std::string wfv = dir.write("run1.wfv", sampleWfv(false));
      if (earlier) dir.write("run1.wcfg", "<wave_config/>");
      HDSWaConverter conv(wfv, dir.file("run1.wdb"));
      if (!streamed) conv.setReading(HDSWaConverter::Reading::Records);
      std::vector<std::string> stages;
      conv.setProgress([&](const std::string& stage) { stages.push_back(stage); });
      ASSERT_EQ(conv.convert(true), 0) << conv.getLastError();
      // The earlier configuration is read before anything else; the sample file's times
      // go back, so that a stream merges its runs.
      std::vector<std::string> expected = {"reading", "writing database", "writing configuration"};
      if (streamed) expected.insert(expected.begin() + 1, "merging");
      if (earlier) expected.insert(expected.begin(), "reading configuration");
      EXPECT_EQ(stages, expected);
    }
  }
}

TEST(HDSWaConverter, MissingOutputFolderLeavesNoConfiguration) {
  TempDir dir;
  const std::string wfv = dir.write("run1.wfv", sampleWfv(false));
  HDSWaConverter conv(wfv, dir.file("no/run1.wdb"));
  CaptureCerr cerr;
  EXPECT_EQ(conv.convert(true), -1);
  EXPECT_FALSE(HUTFile(dir.file("no")).exists());
  EXPECT_NE(conv.getLastError().find("39-167"), std::string::npos) << conv.getLastError();
}

TEST(HDSWaConverter, SecondConvertIsRefusedWithoutTouchingTheFiles) {
  TempDir dir;
  const std::string wfv = dir.write("run1.wfv", sampleWfv(false));
  HDSWaConverter conv(wfv, dir.file("run1.wdb"));
  ASSERT_EQ(conv.convert(true), 0);
  const std::string wdb = readFileText(dir.file("run1.wdb"));
  const std::string wcfg = readFileText(dir.file("run1.wcfg"));
  CaptureCerr cerr;
  EXPECT_EQ(conv.convert(true), -1);
  EXPECT_NE(cerr.text().find("already converted"), std::string::npos) << cerr.text();
  EXPECT_EQ(cerr.text().back(), '\n');
  EXPECT_EQ(conv.getWaves().size(), 6u);
  EXPECT_EQ(readFileText(dir.file("run1.wdb")), wdb);
  EXPECT_EQ(readFileText(dir.file("run1.wcfg")), wcfg);
}

TEST(HDSWaConverter, ReadingErrorsLeaveAsExceptions) {
  MsgLogScope log;
  TempDir dir;
  // the data line's signal index is out of range after two good lines
  const std::string bad = dir.write("bad.wfv", "1\n0\n0\n1\na;1;0;0;0;0;0;0;0;1;1;4;1\n0 0 1\n1 0 0\n2 5 1\n");
  HDSWaConverter conv(bad, dir.file("bad.wdb"));
  EXPECT_THROW(conv.convert(true), HEXError);
  EXPECT_FALSE(HUTFile(dir.file("bad.wdb")).exists());
  const std::string notNumber = dir.write("nan.wfv", "1\n0\n0\n1\na;1;0;0;0;0;0;0;0;1;ten;4;1\n");
  HDSWaConverter conv2(notNumber, dir.file("nan.wdb"));
  try {
    conv2.convert(true);
    ADD_FAILURE() << "a description field that is not a number must be refused";
  } catch (const HEXError& e) {
    ASSERT_TRUE(e.getContext());
    EXPECT_EQ(e.getContext()->line, 5u);
    EXPECT_NE(e.getContext()->field.find("clock period"), std::string::npos) << e.what();
  }
}

// With time tags every database time is the file's time x the clock period in whole
// picoseconds, computed here in integers from the file's own decimal numbers: periods
// that binary fractions cannot hold exactly must not put an edge a picosecond early.
TEST(HDSWaConverter, TimeTagsGiveTheFileTimesToThePicosecond) {
  struct Period {
    const char* text;
    long long ps;
  } const periods[] = {{"0.3", 300}, {"0.1", 100}, {"0.7", 700}, {"1.1", 1100}, {"2.5", 2500}};
  const int n = 400;
  for (const Period& p : periods) {
    SCOPED_TRACE(p.text);
    TempDir dir;
    std::string wfv = "1\n0\n1\n2\n";
    wfv += std::string("top/d;1;0;0;0;0;0;0;0;1;") + p.text + ";" + std::to_string(n) + ";1\n";
    wfv += std::string("top/clk;1;0;0;0;0;0;0;1;Inf;") + p.text + ";" + std::to_string(n) + ";1\n";
    for (int t = 0; t < n; ++t) wfv += std::to_string(t) + " 0 " + (t % 2 ? "1" : "0") + "\n";
    HDSWaConverter conv(dir.write("run1.wfv", wfv), dir.file("run1.wdb"));
    ASSERT_EQ(conv.convert(false), 0);
    const VcdFile vcd = parseVcd(readFileText(dir.file("run1.wdb")));
    const VcdSignal* d = vcd.find("top/d");
    const VcdSignal* clk = vcd.find("top/clk");
    ASSERT_TRUE(d && clk);
    const auto& dChanges = vcd.changes.at(d->code);
    ASSERT_EQ(dChanges.size(), static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) ASSERT_EQ(dChanges[static_cast<std::size_t>(t)].first, t * p.ps) << "sample " << t;
    // The clock changes every half period.
    const auto& clkChanges = vcd.changes.at(clk->code);
    ASSERT_EQ(clkChanges.size(), static_cast<std::size_t>(2 * n + 1));
    for (int k = 0; k <= 2 * n; ++k) {
      ASSERT_EQ(clkChanges[static_cast<std::size_t>(k)].first, k * p.ps / 2) << "half step " << k;
    }
  }
}

// Declared widths cost nothing until samples fill them: 2047 signals of 2^20 bits in a
// 70 KB file, nearly 2^31 scalars, convert with one sample on the one narrow signal.
TEST(HDSWaConverter, WideDeclarationsWithoutSamplesConvert) {
  TempDir dir;
  std::string wfv = "1\n0\n0\n2048\ntop/n;1;0;0;0;0;0;0;0;1;1;4;1\n";
  for (int i = 0; i < 2047; ++i) wfv += "top/w" + std::to_string(i) + ";1048576;0;0;0;0;0;0;0;1;1;4;1\n";
  wfv += "2 0 1\n";
  HDSWaConverter conv(dir.write("run1.wfv", wfv), dir.file("run1.wdb"));
  CaptureCerr cerr;
  ASSERT_EQ(conv.convert(true), 0) << cerr.text();
  const VcdFile vcd = parseVcd(readFileText(dir.file("run1.wdb")));
  ASSERT_EQ(vcd.signals.size(), 2048u);
  EXPECT_EQ(vcd.find("top/w2046")->width, 1 << 20);
  EXPECT_EQ(vcd.valueAt(*vcd.find("top/n"), 4), "1");
}

// Names holding control bytes, bytes that are not UTF-8 (F8 88 80 among them), a blank
// and a leading $ are named in the .wcfg exactly as the .wdb declares them, and the radix
// the user gave each wave there survives a second conversion of the same file.
TEST(HDSWaConverter, OddNamesKeepTheUserSettingsAcrossConversions) {
  TempDir dir;
  const std::vector<std::string> names = {"/run1/top/a\x01" "b", "/run1/top/esc\x1b[0m", "/run1/top/\xF8\x88\x80",
                                          "/run1/top/caf\xC3\xA9", "/run1/top/my sig",     "/run1/t\xFFp/$x",
                                          "/run1/top/bus\x02"};
  std::string wfv = "1\n0\n0\n" + std::to_string(names.size()) + "\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    wfv += names[i] + (i + 1 < names.size() ? ";1;0;0;0;0;0;0;0;1;1;4;1\n" : ";4;0;0;0;0;0;0;0;1;1;4;1\n");
  }
  wfv += "1 0 1\n1 6 1010\n";
  const std::string input = dir.write("run1.wfv", wfv);
  auto convert = [&] {
    HDSWaConverter conv(input, dir.file("run1.wdb"));
    CaptureCerr cerr;
    ASSERT_EQ(conv.convert(true), 0) << cerr.text() << conv.getLastError();
  };
  convert();
  const VcdFile vcd = parseVcd(readFileText(dir.file("run1.wdb")));
  std::set<std::string> declared;
  for (const VcdSignal& signal : vcd.signals) declared.insert("/" + signal.path);
  HXMLWElementPtr first = HXMLWInterface::readFromFile(dir.file("run1.wcfg"));
  std::set<std::string> named;
  for (const auto& child : *first->getChildList()) {
    if (std::string(child->getTagName()) == "wvobject") named.insert(child->getAttrValue("fp_name"));
  }
  EXPECT_EQ(named, declared);
  EXPECT_EQ(named.count("/run1/t_p/_x"), 1u);
  EXPECT_EQ(named.count("/run1/top/my_sig"), 1u);

  // The user picks a radix for every wave; a second conversion keeps each one.
  std::string edited = readFileText(dir.file("run1.wcfg"));
  for (std::size_t at; (at = edited.find(">HEXRADIX<")) != std::string::npos;) edited.replace(at, 10, ">OCTALRADIX<");
  dir.write("run1.wcfg", edited);
  convert();
  const std::string again = readFileText(dir.file("run1.wcfg"));
  std::size_t kept = 0;
  for (std::size_t at = 0; (at = again.find(">OCTALRADIX<", at)) != std::string::npos; ++at) ++kept;
  EXPECT_EQ(kept, names.size()) << again;
  EXPECT_EQ(again.find(">HEXRADIX<"), std::string::npos) << again;
}

namespace {

void expectCompleteConversion(const std::string& wfv, const TempDir& dir,
                              HDSWaConverter::Reading reading = HDSWaConverter::Reading::Stream) {
  SCOPED_TRACE(wfv + ", " + nameOf(reading));
  std::string base;
  HUTFile(wfv).getBaseName(base);
  const std::string wdb = dir.file(base + ".wdb");
  HDSWaConverter conv(wfv, wdb);
  conv.setReading(reading);
  CaptureCerr cerr;
  ASSERT_EQ(conv.convert(true), 0) << cerr.text();
  ASSERT_FALSE(conv.getWaves().empty());
  const RecordWaves records(wfv);
  wdbcheck::expectHoldsWaves(parseVcd(readFileText(wdb)), records.list, conv.getHasTimeTags());
  const std::string back = roundTripThroughFst(wdb, dir.path());
  ASSERT_FALSE(back.empty());
  wdbcheck::expectHoldsWaves(parseVcd(back), records.list, conv.getHasTimeTags());
  EXPECT_TRUE(wellFormedXml(dir.file(base + ".wcfg")));
}

}  // namespace

TEST(HDSWaConverter, ExampleFilesConvertCompletely) {
  TempDir dir;
  int converted = 0;
  for (auto it = HUTFile(std::string(DSPPLUGIN_SOURCE_DIR) + "/examples").createFileIter(); it && it->isValid();
       it->next()) {
    std::string ext;
    HUTFile(it->getPath()).getExt(ext);
    if (ext != "wfv") continue;
    expectCompleteConversion(it->getPath(), dir);
    ++converted;
  }
  EXPECT_GT(converted, 0) << "no example .wfv files found";
}

TEST(HDSWaConverter, GeneratedFilesConvertCompletely) {
  TempDir dir;
  const std::vector<std::vector<std::string>> variants = {
      {"--seed", "3", "--samples", "3000", "--unknown-rate", "0.2"},
      {"--binary", "--seed", "4", "--signals", "12", "--clocks", "2", "--samples", "3000"},
      {"--time-tags", "--seed", "5", "--widths", "1,8,64,128", "--samples", "2000"},
      {"--binary", "--time-tags", "--seed", "6", "--widths", "64", "--signals", "4", "--samples", "2000"},
  };
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const std::string wfv = dir.file("gen" + std::to_string(i) + ".wfv");
    std::vector<std::string> args = {WFVGEN_PATH};
    args.insert(args.end(), variants[i].begin(), variants[i].end());
    args.push_back(wfv);
    std::string output;
    ASSERT_EQ(runProgram(args, output), 0) << output;
    expectCompleteConversion(wfv, dir);
  }
}

// Binary values given in fewer bytes than their signals are wide (none at all, one byte
// of a wide value, unknown) are written in few digits when the signal is wider than 64
// bits, in full when not, and read back at full width, by the test's reader and by
// GTKWave, whichever way the file is read.
TEST(HDSWaConverter, ShortBinaryValuesReadBackAtFullWidth) {
  wfvcases::Bin b;
  b.header(1, 0, 3).signal("/run1/top/v", 12).signal("/run1/top/w", 70).signal("/run1/top/n", 1);
  b.sample(0, 0, {}).sample(0, 1, {}).sample(0, 2, {});
  b.sample(1, 0, {0x05}).sample(1, 1, {0x80, 0x01}).sample(1, 2, {1});
  b.sample(2, 0, {0xFF, 0x0F}).sample(2, 1, {}, 'X').sample(2, 2, {}, 'X');
  b.sample(3, 0, {0, 0}, 'X').sample(3, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0x20});
  TempDir dir;
  const std::string wfv = dir.write("run1.wfv", b.bytes);
  for (HDSWaConverter::Reading reading : kReadings) expectCompleteConversion(wfv, dir, reading);
  const std::string text = readFileText(dir.file("run1.wdb"));
  // v is '"', w '#' (the net n comes first).
  EXPECT_NE(text.find("\nb000000000000 \"\nb0 #\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nb110000000 #\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nbx #\n"), std::string::npos) << text;
}
