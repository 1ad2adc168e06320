/*
 * Drives HDSWaWcfgWriter over models built from test waves and checks the written .wcfg after it
 * is flattened into indented lines, one per element, with attributes and text inline, as the
 * expected lines show. Each test adds waves to a Fixture, then calls build, which creates the
 * model from those waves and sets the database path, target path and top module; an old .wcfg may
 * be seeded at the target so the writer merges with it. writeAndRead writes, parses and checks the
 * common shape, and the test then compares exact lines or the properties of one entry. The failure
 * tests check that a throw leaves the previous file byte for byte and no extra files behind.
 */
#include "waveviewer/HDSWaWcfgWriter.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"
#include "tests/waveviewer/WcfgTestSupport.h"
#include "waveviewer/HDSWaUtils.h"
#include "waveviewer/HDSWaWcfgModel.h"

namespace {

using Lines = std::vector<std::string>;

// The shape every .wcfg must have: header, database reference, object count, then
// wvobject entries holding only obj_property elements (a carried-over one may lack a name).
void expectWcfgShape(const Lines& l) {
  // At least seven lines are required before any index is read; ASSERT returns from the helper on
  // failure, so the fixed reads below stay inside the list.
  ASSERT_GE(l.size(), 7u);
  std::size_t i = 0;
  EXPECT_EQ(l[i++], "wave_config");
  EXPECT_EQ(l[i++], "  wave_state");
  // UserUnit is optional: write with noUserUnit set leaves it out, as the UserUnit cases show.
  if (l[i].rfind("    UserUnit time=", 0) == 0) ++i;
  EXPECT_EQ(l[i++], "  db_ref_list");
  EXPECT_EQ(l[i++].rfind("    db_ref path=", 0), 0u);
  EXPECT_EQ(l[i++], "      top_modules");
  while (i < l.size() && l[i].rfind("        top_module name=", 0) == 0) ++i;
  // Guards the next read: a file that ends after its top modules has no WVObjectSize line.
  ASSERT_LT(i, l.size());
  EXPECT_EQ(l[i++].rfind("  WVObjectSize size=", 0), 0u);
  // After the count only entry and property lines may appear; a nameless carried-over property
  // flattens to "    obj_property: ...", which still matches the property prefix.
  for (; i < l.size(); ++i) {
    bool entry = l[i].rfind("  wvobject ", 0) == 0;
    bool property = l[i].rfind("    obj_property", 0) == 0;
    EXPECT_TRUE(entry || property) << "unexpected line " << l[i];
  }
}

Lines writeAndRead(HDSWaWcfgModel& model, bool noUserUnit, bool useFullPathName) {
  {
    // The writer is confined to this block, so the file is read only after the writer object has
    // been destroyed.
    HDSWaWcfgWriter writer(&model);
    writer.write(noUserUnit, useFullPathName);
  }
  Lines lines = flattenXmlFile(model.getWcfgPath());  // throws unless well-formed
  expectWcfgShape(lines);
  return lines;
}

// The property lines (name: text) of the entry of `fpName`.
Lines propertiesOf(const Lines& lines, const std::string& fpName) {
  Lines out;
  bool inside = false;
  for (const auto& l : lines) {
    // Each wvobject line switches collection on or off; the space after the name keeps t/a from
    // matching t/ab, and several entries of one name are concatenated.
    if (l.rfind("  wvobject ", 0) == 0) inside = l.find("fp_name=" + fpName + " ") != std::string::npos;
    else if (inside) out.push_back(l.substr(std::string("    obj_property name=").size()));
  }
  return out;
}

// Returns the text after the 18-character "    UserUnit time=" prefix, e.g. "20ps", or an empty
// string when the element is absent.
std::string userUnit(const Lines& lines) {
  for (const auto& l : lines)
    if (l.rfind("    UserUnit time=", 0) == 0) return l.substr(18);
  return "";
}

// Waves must be added before build, which constructs the model from waves.list(); build may be
// called again to rebuild the model over the same waves.
struct Fixture {
  TempDir dir;
  TestWaves waves;
  std::unique_ptr<HDSWaWcfgModel> model;
  void build(const std::string& oldWcfg = "") {
    model = std::make_unique<HDSWaWcfgModel>(waves.list());
    model->setWdbPath("run.wdb");
    // An old .wcfg, when given, sits at the target path before the write, and its entries are
    // merged with the model's waves.
    if (!oldWcfg.empty()) dir.write("run.wcfg", oldWcfg);
    model->setWcfgPath(dir.file("run.wcfg"));
    model->setTopModules({"run"});
  }
};

TEST(HDSWaWcfgWriter, FixedPointWaveWithColoursGivesTheFullSequence) {
  Fixture f;
  TestWave& acc = f.waves.add("top/acc", 16);
  acc.display = "acc";
  acc.fixed = acc.isSigned_ = true;
  // 16 bits with 14 fraction bits give radix_otherWidth 16 - 14 = 2, and a signed fixed-point wave
  // is written as REALRADIX with SIGNEDFIXEDPOINTRADIX and the analog style.
  acc.fraction = 14;
  TestWave& clk = f.waves.add("top/Clock", 1);
  clk.display = "Clock";
  clk.period = 2.0;
  f.build();
  Lines expected = {
      "wave_config",
      "  wave_state",
      "    UserUnit time=20ps",
      "  db_ref_list",
      "    db_ref path=run.wdb id=1 type=auto",
      "      top_modules",
      "        top_module name=run",
      "  WVObjectSize size=2",
      "  wvobject fp_name=top/acc type=array db_ref_id=1",
      "    obj_property name=DisplayName: label",
      "    obj_property name=ElementShortName: top/acc[15:0]",
      "    obj_property name=ObjectShortName: top/acc[15:0]",
      "    obj_property name=label: acc[15:0]",
      "    obj_property name=Radix: REALRADIX",
      "    obj_property name=radix_realType: SIGNEDFIXEDPOINTRADIX",
      "    obj_property name=radix_fractionWidth: 14",
      "    obj_property name=radix_otherWidth: 2",
      "    obj_property name=WaveformStyle: STYLE_ANALOG",
      "    obj_property name=AnalogInterpolation: ANALOG_INTERPOLATION_HOLD",
      "    obj_property name=CellHeight: 50",
      "    obj_property name=CustomSignalColor: #00FF00",
      "    obj_property name=UseCustomSignalColor: true",
      "  wvobject fp_name=top/Clock type=logic db_ref_id=1",
      "    obj_property name=DisplayName: label",
      "    obj_property name=ElementShortName: top/Clock",
      "    obj_property name=ObjectShortName: top/Clock",
      "    obj_property name=label: Clock",
      "    obj_property name=Radix: HEXRADIX",
      "    obj_property name=CellHeight: 50",
      "    obj_property name=CustomSignalColor: #00FFFF",
      "    obj_property name=UseCustomSignalColor: true",
  };
  // Without useFullPathName each entry names its label as DisplayName and adds a label property
  // carrying the bus range.
  EXPECT_EQ(writeAndRead(*f.model, false, false), expected);
}

TEST(HDSWaWcfgWriter, EmptyModelWritesHeaderOnlyAndDropsOldEntries) {
  Fixture f;
  // The old entry for top/a has no wave in the model and is dropped; with no waves the count is 0
  // and UserUnit is 0ps.
  f.build("<wave_config><wvobject fp_name=\"top/a\"><obj_property name=\"x\">1</obj_property></wvobject>"
          "</wave_config>");
  Lines expected = {
      "wave_config",    "  wave_state", "    UserUnit time=0ps", "  db_ref_list", "    db_ref path=run.wdb id=1 type=auto",
      "      top_modules", "        top_module name=run", "  WVObjectSize size=0",
  };
  EXPECT_EQ(writeAndRead(*f.model, false, true), expected);
}

TEST(HDSWaWcfgWriter, UserUnitIsTwiceTheSmallestWholeStep) {
  // Each case lists step values and the expected UserUnit text: {10, 7.9} gives 14ps, twice 7, the
  // whole part of 7.9; a lone 1e300 step gives 2147483647ps, INT_MAX; with noUserUnit the element
  // is absent and userUnit returns an empty string.
  struct Case {
    std::vector<double> steps;
    bool noUserUnit;
    const char* expected;
  } cases[] = {
      {{10, 7.9}, false, "14ps"},  {{10, 0.5, 3}, false, "6ps"}, {{10, 0.5}, false, "0ps"},
      {{10}, true, ""},            {{1e300, 5}, false, "10ps"},  {{1e300}, false, "2147483647ps"},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Names t/w0, t/w1, ... come from the count before each add, so every wave is distinct; only
    // the width of 1 and the step are set.
    for (double s : c.steps) f.waves.add("t/w" + std::to_string(f.waves.owned.size()), 1).step = s;
    f.build();
    EXPECT_EQ(userUnit(writeAndRead(*f.model, c.noUserUnit, false)), c.expected);
  }
}

TEST(HDSWaWcfgWriter, ColoursFollowTheRankOfTheColourKey) {
  {
    Fixture f;
    // Two waves share period 3.0; per the expectations only t/Clock gets a colour, and the entry
    // of t/a ends at CellHeight.
    f.waves.add("t/a", 1).period = 3.0;
    f.waves.add("t/Clock", 1).period = 3.0;
    f.build();
    Lines l = writeAndRead(*f.model, false, false);
    EXPECT_EQ(propertiesOf(l, "t/a"), (Lines{"DisplayName: label", "ElementShortName: t/a", "ObjectShortName: t/a",
                                               "label: t/a", "Radix: HEXRADIX", "CellHeight: 50"}));
    Lines clock = propertiesOf(l, "t/Clock");
    // The colour pair is the last two properties of the Clock entry.
    EXPECT_EQ(Lines(clock.end() - 2, clock.end()), (Lines{"CustomSignalColor: #FFFF00", "UseCustomSignalColor: true"}));
  }
  Fixture f;
  // Periods 17 down to 1 are added in reverse, so colour follows the sorted rank of the period,
  // not insertion order: period k takes colour (k - 1) % 16, wrapping period 17 back to colour 0.
  for (int k = 17; k >= 1; --k) f.waves.add("t/k" + std::to_string(k), 1).period = k;
  // A NaN period ranks after all 17 numbers, at rank 17, so it takes colour 17 % 16 = 1.
  f.waves.add("t/nan", 1).period = std::nan("");
  f.build();
  Lines l = writeAndRead(*f.model, false, false);
  // Index 6 is the colour property: DisplayName, the two short names, label, Radix and CellHeight
  // come first.
  for (int k = 1; k <= 17; ++k)
    EXPECT_EQ(propertiesOf(l, "t/k" + std::to_string(k))[6],
              "CustomSignalColor: " + HDSWaUtils::getWaveColorStr((k - 1) % 16));
  EXPECT_EQ(propertiesOf(l, "t/nan")[6], "CustomSignalColor: " + HDSWaUtils::getWaveColorStr(17 % 16));
}

TEST(HDSWaWcfgWriter, NumberFormatsByKindAndWidth) {
  Fixture f;
  TestWave& f64 = f.waves.add("t/f64", 64);
  f64.floating = f64.fixed = true;
  f64.fraction = 52;
  TestWave& f65 = f.waves.add("t/f65", 65);
  f65.floating = true;
  TestWave& u8 = f.waves.add("t/u8", 8);
  u8.fixed = true;
  u8.fraction = 3;
  f.waves.add("t/none", 4);
  f.build();
  // Object 3 is replaced by one whose radix is RADIX_NONE; the expectations show such an entry
  // gets only its three name properties.
  HDSWaWcfgObject none(f.waves.owned[3].get());
  none.setRadix(HDSWaIWcfgObject::RADIX_NONE);
  f.model->setObject(3, none);
  // noUserUnit and useFullPathName are both set: no UserUnit element, DisplayName is FullPathName
  // and no label property is written.
  Lines l = writeAndRead(*f.model, true, true);
  EXPECT_EQ(userUnit(l), "");
  // A 64-bit floating wave keeps REALRADIX with other width 64 - 52 = 12; the 65-bit one falls
  // back to BINARYRADIX and the digital style, with fraction width 0 and other width 65.
  EXPECT_EQ(propertiesOf(l, "t/f64"),
            (Lines{"DisplayName: FullPathName", "ElementShortName: t/f64[63:0]", "ObjectShortName: t/f64[63:0]",
                   "Radix: REALRADIX", "radix_realType: FLOATINGPOINTRADIX", "radix_fractionWidth: 52",
                   "radix_otherWidth: 12", "WaveformStyle: STYLE_ANALOG",
                   "AnalogInterpolation: ANALOG_INTERPOLATION_HOLD", "CellHeight: 50"}));
  EXPECT_EQ(propertiesOf(l, "t/f65"),
            (Lines{"DisplayName: FullPathName", "ElementShortName: t/f65[64:0]", "ObjectShortName: t/f65[64:0]",
                   "Radix: BINARYRADIX", "radix_realType: FLOATINGPOINTRADIX", "radix_fractionWidth: 0",
                   "radix_otherWidth: 65", "WaveformStyle: STYLE_DIGITAL", "CellHeight: 50"}));
  // Index 4 is radix_realType; fixed without isSigned_ gives the unsigned fixed-point type.
  EXPECT_EQ(propertiesOf(l, "t/u8")[4], "radix_realType: UNSIGNEDFIXEDPOINTRADIX");
  EXPECT_EQ(propertiesOf(l, "t/none"),
            (Lines{"DisplayName: FullPathName", "ElementShortName: t/none[3:0]", "ObjectShortName: t/none[3:0]"}));
}

TEST(HDSWaWcfgWriter, RadixNames) {
  // Indexed by radix value 0 to 8: values 2 and 7 both name HEXRADIX, while 0, 8 and -1 give an
  // empty name.
  const char* names[] = {"", "BINARYRADIX", "HEXRADIX", "SIGNEDDECRADIX", "UNSIGNEDDECRADIX",
                         "OCTALRADIX", "ASCIIRADIX", "HEXRADIX", ""};
  for (int r = 0; r <= 8; ++r)
    EXPECT_EQ(HDSWaWcfgWriter::getRadixName(static_cast<HDSWaIWcfgObject::RADIX>(r)), names[r]);
  EXPECT_EQ(HDSWaWcfgWriter::getRadixName(static_cast<HDSWaIWcfgObject::RADIX>(-1)), "");
}

// Old file for the merge tests: an entry with no matching wave; a top/a entry with its own
// attribute order, an escaped user attribute, stale radix details, a nameless property and a
// non-obj_property element; a top/c entry; and a second top/a entry.
const char* kOldWcfg = R"(<?xml version="1.0"?>
<wave_config>
  <wave_state><UserUnit time="99ps"/></wave_state>
  <WVObjectSize size="3"/>
  <wvobject fp_name="top/gone" type="logic" db_ref_id="1">
    <obj_property name="Radix">BINARYRADIX</obj_property>
  </wvobject>
  <wvobject type="array" fp_name="top/a" db_ref_id="1" user="kept &amp; escaped">
    <obj_property name="ElementShortName">old/a</obj_property>
    <obj_property name="ObjectShortName">old/a</obj_property>
    <obj_property name="Radix">SIGNEDDECRADIX</obj_property>
    <obj_property name="radix_realType">stale</obj_property>
    <obj_property name="radix_fractionWidth">9</obj_property>
    <obj_property name="CustomSignalColor">#123456</obj_property>
    <obj_property name="UseCustomSignalColor">true</obj_property>
    <obj_property>no name</obj_property>
    <other name="label" extra="e">old label</other>
  </wvobject>
  <wvobject fp_name="top/c"><obj_property name="DisplayName">FullPathName</obj_property></wvobject>
  <wvobject fp_name="top/a"><obj_property name="Radix">OCTALRADIX</obj_property></wvobject>
</wave_config>
)";

TEST(HDSWaWcfgWriter, MergeKeepsUserEntriesAndAppendsNewWaves) {
  Fixture f;
  TestWave& a = f.waves.add("top/a", 8);
  a.display = "a";
  a.fixed = true;
  a.isSigned_ = true;
  a.fraction = 3;
  f.waves.add("top/b", 1).period = 2.0;
  TestWave& c = f.waves.add("top/c", 1);
  c.display = "c";
  // top/a takes the first old top/a entry; top/gone and the second top/a entry have no wave left
  // and are dropped, and top/b, having no entry, is appended last.
  f.build(kOldWcfg);
  Lines expected = {
      "wave_config",
      "  wave_state",
      "    UserUnit time=20ps",
      "  db_ref_list",
      "    db_ref path=run.wdb id=1 type=auto",
      "      top_modules",
      "        top_module name=run",
      "  WVObjectSize size=3",
      "  wvobject type=array fp_name=top/a db_ref_id=1 user=kept & escaped",
      "    obj_property name=ElementShortName: top/a[7:0]",
      "    obj_property name=ObjectShortName: top/a[7:0]",
      "    obj_property name=Radix: SIGNEDDECRADIX",
      "    obj_property name=radix_realType: SIGNEDFIXEDPOINTRADIX",
      "    obj_property name=radix_fractionWidth: 3",
      "    obj_property name=CustomSignalColor: #123456",
      "    obj_property name=UseCustomSignalColor: true",
      "    obj_property: no name",
      "    obj_property name=label extra=e: a[7:0]",
      "    obj_property name=DisplayName: label",
      "    obj_property name=label: a[7:0]",
      "  wvobject fp_name=top/c",
      "    obj_property name=DisplayName: label",
      "    obj_property name=CustomSignalColor: #00FF00",
      "    obj_property name=UseCustomSignalColor: true",
      "  wvobject fp_name=top/b type=logic db_ref_id=1",
      "    obj_property name=DisplayName: FullPathName",
      "    obj_property name=ElementShortName: top/b",
      "    obj_property name=ObjectShortName: top/b",
      "    obj_property name=Radix: HEXRADIX",
      "    obj_property name=CellHeight: 50",
      "    obj_property name=CustomSignalColor: #00FFFF",
      "    obj_property name=UseCustomSignalColor: true",
  };
  // In the carried-over top/a entry the attributes keep their order; the names, radix_realType and
  // radix_fractionWidth are renewed; the user's Radix, colour and nameless property stay; the
  // other element becomes an obj_property with the new label; and DisplayName and label are
  // appended. UserUnit 99ps becomes 20ps.
  EXPECT_EQ(writeAndRead(*f.model, false, true), expected);
}

// Every name is the database's: brackets and colons mapped, a bus's range after the
// mapped name (also for a name that held a range of its own), a leading directive
// character taken from a top-level name; an entry an earlier conversion wrote so is
// found again.
TEST(HDSWaWcfgWriter, NamesAreTheDatabasesAndMatchAgain) {
  struct Case {
    const char* name;
    const char* display;
    int width;
    const char* fpName;
    const char* objectName;
    const char* label;
  } cases[] = {
      {"top/filter:out", "filter:out", 1, "top/filter_out", "top/filter_out", "filter_out"},
      {"top/sum", "sum", 16, "top/sum", "top/sum[15:0]", "sum[15:0]"},
      {"top/x[7:0]", "x[7:0]", 8, "top/x_7_0_", "top/x_7_0_[7:0]", "x_7_0_[7:0]"},
      {"top/a]b", "a]b", 4, "top/a_b", "top/a_b[3:0]", "a_b[3:0]"},
      {"-run/y", "-run/y", 1, "_run/y", "_run/y", "_run/y"},
      {"/h/-x/y", "-x/y", 1, "/h/-x/y", "/h/-x/y", "-x/y"},
  };
  Fixture f;
  for (const Case& c : cases) f.waves.add(c.name, c.width).display = c.display;
  f.build();
  // Without useFullPathName, property 0 is DisplayName, and properties 1 to 3 are the two short
  // names and the label checked below.
  const Lines first = writeAndRead(*f.model, true, false);
  for (const Case& c : cases) {
    const Lines p = propertiesOf(first, c.fpName);
    ASSERT_GE(p.size(), 4u) << c.name;
    EXPECT_EQ(p[1], std::string("ElementShortName: ") + c.objectName) << c.name;
    EXPECT_EQ(p[2], std::string("ObjectShortName: ") + c.objectName) << c.name;
    EXPECT_EQ(p[3], std::string("label: ") + c.label) << c.name;
  }
  // Converting again carries every entry over unchanged.
  f.build(readFileText(f.dir.file("run.wcfg")));
  EXPECT_EQ(writeAndRead(*f.model, true, false), first);
}

// Waves of one name take the old entries of that name in turn, and the first wave of
// the name that no entry is left for is written as new.
TEST(HDSWaWcfgWriter, WavesOfOneNameTakeTheOldEntriesInOrder) {
  Fixture f;
  // Three waves named top/d meet old entries d (OCTALRADIX), x and d (BINARYRADIX).
  for (int i = 0; i < 3; ++i) f.waves.add("top/d", 1);
  f.build(R"(<wave_config>
  <wvobject fp_name="top/d"><obj_property name="Radix">OCTALRADIX</obj_property></wvobject>
  <wvobject fp_name="top/x"><obj_property name="Radix">ASCIIRADIX</obj_property></wvobject>
  <wvobject fp_name="top/d"><obj_property name="Radix">BINARYRADIX</obj_property></wvobject>
</wave_config>
)");
  Lines radixes;
  for (const std::string& l : writeAndRead(*f.model, true, true)) {
    // 29 is the length of the Radix property prefix.
    if (l.rfind("    obj_property name=Radix: ", 0) == 0) radixes.push_back(l.substr(29));
  }
  // The first two waves take the old d entries in file order and the third gets the default
  // HEXRADIX; ASCIIRADIX from top/x appears nowhere.
  EXPECT_EQ(radixes, (Lines{"OCTALRADIX", "BINARYRADIX", "HEXRADIX"}));
}

// A model that fails half-way through the objects, as a broken wave would.
struct FailingModel : HDSWaWcfgModel {
  using HDSWaWcfgModel::HDSWaWcfgModel;
  // Counts getObject calls across the whole write; every call after the third throws
  // std::runtime_error.
  int calls = 0;
  HDSWaIWcfgObject* getObject(int index) override {
    if (++calls > 3) throw std::runtime_error("wave went away");
    return HDSWaWcfgModel::getObject(index);
  }
};

std::size_t entryCount(const std::string& dir) {
  std::size_t n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(d);
  }
  return n;
}

TEST(HDSWaWcfgWriter, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  std::string path = dir.write("run.wcfg", kOldWcfg);
  TestWaves waves;
  waves.add("top/a", 1);
  waves.add("top/b", 1);
  FailingModel model(waves.list());
  model.setWcfgPath(path);
  // Two waves are enough for write to reach the fourth getObject call, which throws while the old
  // file is still in place.
  EXPECT_THROW(
      {
        HDSWaWcfgWriter writer(&model);
        writer.write(false, false);
      },
      std::runtime_error);
  EXPECT_EQ(readFileText(path), kOldWcfg);
  EXPECT_EQ(entryCount(dir.path()), 1u) << "no temporary file may be left behind";
}

// Widths and fraction widths come from the input; their difference is written whole,
// also where it leaves the int range.
TEST(HDSWaWcfgWriter, OtherWidthOfExtremeWidthsIsExact) {
  Fixture f;
  // top/a: 1048576 - INT_MIN = 2148532224, beyond INT_MAX, so the difference must be formed in a
  // wider type; top/b: 3 - INT_MAX = -2147483644.
  TestWave& a = f.waves.add("top/a", 1048576);
  a.fixed = true;
  a.fraction = INT_MIN;
  TestWave& b = f.waves.add("top/b", 3);
  b.floating = true;
  b.fraction = INT_MAX;
  f.build();
  const Lines lines = writeAndRead(*f.model, true, false);
  const Lines pa = propertiesOf(lines, "top/a");
  EXPECT_NE(std::find(pa.begin(), pa.end(), "radix_otherWidth: 2148532224"), pa.end());
  const Lines pb = propertiesOf(lines, "top/b");
  EXPECT_NE(std::find(pb.begin(), pb.end(), "radix_otherWidth: -2147483644"), pb.end());
}

// A slot grown with setObjectCount and never set is refused before anything is written.
TEST(HDSWaWcfgWriter, GrownModelWithAnEmptySlotThrows) {
  Fixture f;
  f.waves.add("top/a", 1);
  f.build(kOldWcfg);
  // One wave but three slots: slots 1 and 2 hold objects without a wave.
  f.model->setObjectCount(3);
  try {
    HDSWaWcfgWriter writer(f.model.get());
    writer.write(false, false);
    ADD_FAILURE() << "an object without a wave cannot be written";
  } catch (const HEXAlgException& e) {
    // The error names the first empty slot, index 1, and the write stops before the file is
    // replaced.
    EXPECT_STREQ(e.what(), "HDSWaWcfgWriter: object 1 has no wave");
  }
  EXPECT_EQ(readFileText(f.dir.file("run.wcfg")), kOldWcfg);
  // The object in an empty slot throws on access too.
  EXPECT_THROW(f.model->getObject(2)->getFullName(), HEXAlgException);
}

TEST(HDSWaWcfgWriter, UnwritableTargetThrowsWithoutTouchingIt) {
  TempDir dir;
  // run.wcfg is made a directory holding a file, so it cannot be replaced by the written .wcfg.
  dir.write("run.wcfg/keep", "k");
  TestWaves waves;
  waves.add("top/a", 1);
  HDSWaWcfgModel model(waves.list());
  model.setWcfgPath(dir.file("run.wcfg"));
  HDSWaWcfgWriter writer(&model);
  // The failure is reported as HEXUserException, and the directory's contents stay untouched.
  EXPECT_THROW(writer.write(false, false), HEXUserException);
  EXPECT_EQ(readFileText(dir.file("run.wcfg/keep")), "k");
}

}  // namespace
