#include "waveviewer/HDSWaGtkwWriter.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <cstdio>
#include <sstream>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFork.h"
#include "platform/wvd/QSDataObject.h"
#include "platform/wvd/WVDWaveConfiguration.h"
#include "platform/wvd/WVDWaveConfigurationFile.h"
#include "platform/wvd/WVDWdbWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/VcdTools.h"
#include "tests/support/WfvCases.h"
#include "tests/waveviewer/GtkwaveSupport.h"
#include "tests/waveviewer/WcfgTestSupport.h"
#include "waveviewer/HDSWaDefaultData.h"
#include "waveviewer/HDSWaWcfgModel.h"
#include "waveviewer/HDSWaWcfgWriter.h"

extern char** environ;

namespace {

using G = HDSWaGtkwWriter;

std::vector<std::string> entryNames(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}


TEST(HDSWaGtkwWriter, TraceNamesFollowTheDatabaseDeclarations) {
  struct Case {
    const char* fullName;
    int width;
    const char* expected;
  } cases[] = {
      {"top/sub/clk", 1, "top.sub.clk"},
      {"top/acc", 16, "top.acc[15:0]"},
      {"top/a b/my\tsig", 8, "top.a_b.my_sig[7:0]"},
      {"net", 1, "net"},
      {"/lead", 1, "lead"},
      {"//deep//x/y/z", 4, "deep.x.y.z[3:0]"},
      {"top/f.v", 32, "top.\\f.v[31:0]"},
      {"t.op/x", 1, "t.op.x"},
      {"top/x[7:0]", 8, "top.x_7_0_[7:0]"},
      {"top/a:b", 1, "top.a_b"},
      {"top/end/", 1, "top.end._"},
      {"top/none", 0, ""},
      // GTKWave names a leaf starting with "#" with a "\\" before it; at the top the
      // database has no such names.
      {"t/#g", 1, "t.\\#g"},
      {"t/#g.h", 4, "t.\\#g.h[3:0]"},
      {"#comment", 1, "_comment"},
      {"-run/x", 1, "_run.x"},
      {"[dumpfile]", 1, "_dumpfile_"},
  };
  for (const Case& c : cases) EXPECT_EQ(G::traceName(c.fullName, c.width), c.expected) << c.fullName;
}

TEST(HDSWaGtkwWriter, NearestTraceColour) {
  struct Case {
    const char* rgb;
    int colour;
  } cases[] = {
      {"#00FF00", 4}, {"#00FFFF", 4}, {"#FFFF00", 3}, {"#FFD700", 3}, {"#0000FF", 5}, {"#800080", 6}, {"#FF00FF", 7},
      {"#A52A2A", 1}, {"#D2691E", 2}, {"#00ff7f", 4}, {"red", 0},     {"#12345G", 0}, {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(G::nearestTraceColour(c.rgb), c.colour) << c.rgb;
}

// Colours that differ in the configuration differ in GTKWave while it has colours to
// give, and a clock looks neither like the data nor like another clock. A trace is
// written "rgb" for its configuration colour (empty: none) and "rgb*" for a clock.
TEST(HDSWaGtkwWriter, DistinctColoursAndClocksStayApart) {
  struct Case {
    std::vector<std::string> traces;
    std::vector<int> colours;
  } cases[] = {
      {{"#00FF00", "#00FFFF*", "#00FF00"}, {4, 5, 4}},  // the demo: cyan clocks next to green data
      {{"#00FFFF*", "#00FFFF*", "#00FF00", "#00FFFF*"}, {5, 3, 4, 2}},  // clocks of one colour each get their own
      {{"*", "*", ""}, {3, 2, 0}},
      {{"", "*", ""}, {0, 3, 0}},                       // no colours at all: the clock turns yellow
      {{"#FFFF00", "#FFD700", "#FFFF00"}, {3, 2, 3}},   // gold is second nearest to orange; one colour per trace
      {{"#FF0000*", ""}, {1, 0}},                       // a clock of its own colour keeps it
      {{"#00FF00", "#00FF7F", "#008000", "#00FFFF", "#0000FF", "#FFFF00", "#FF0000", "#800080", "#FFD700"},
       {4, 4, 4, 7, 5, 3, 1, 6, 2}},  // more colours than GTKWave has: the farthest share the nearest
      {{"#FF0000", "#FF7F00", "#FFFF00", "#00FF00", "#0000FF", "#6600FF", "#9B00FF", "#00FFFF*"},
       {1, 2, 3, 4, 5, 6, 7, 4}},  // every colour taken by data: the clock keeps the nearest
      {{"#FF0000", "#FF7F00", "#FFFF00", "#0000FF", "#6600FF", "#00FFFF*", "#00FFFF*"},
       {1, 2, 3, 5, 6, 4, 7}},  // the last two colours, one for each clock
      {{"#FF0000", "#FF7F00", "#FFFF00", "#00FF00", "#0000FF", "#6600FF", "#00FFFF*", "#00FFFF*"},
       {1, 2, 3, 4, 5, 6, 7, 7}},  // one colour left for two clocks: they share it
  };
  for (const Case& c : cases) {
    std::vector<G::Trace> traces;
    for (std::string rgb : c.traces) {
      G::Trace t;
      t.clock = !rgb.empty() && rgb.back() == '*';
      if (t.clock) rgb.pop_back();
      t.rgb = rgb;
      t.colour = G::nearestTraceColour(rgb);
      traces.push_back(t);
    }
    G::distinguishColours(traces);
    std::vector<int> colours;
    for (const G::Trace& t : traces) colours.push_back(t.colour);
    EXPECT_EQ(colours, c.colours) << ::testing::PrintToString(c.traces);
  }
}

TEST(HDSWaGtkwWriter, TraceFormatFromConfigurationProperties) {
  const unsigned long R = G::TR_RJUSTIFY;
  struct Case {
    std::map<std::string, std::string> properties;
    int width;
    unsigned long flags;
    int fpShift, colour, extraRows;
    bool isSigned = false;
  } cases[] = {
      {{}, 1, R | G::TR_BIN, 0, 0, 0},
      // Signed data that the configuration shows in hex, as every plain wave, in signed decimal;
      // a radix of the user's own stays.
      {{{"Radix", "HEXRADIX"}}, 3, R | G::TR_DEC | G::TR_SIGNED, 0, 0, 0, true},
      {{}, 8, R | G::TR_DEC | G::TR_SIGNED, 0, 0, 0, true},
      {{{"Radix", "BINARYRADIX"}}, 3, R | G::TR_BIN, 0, 0, 0, true},
      {{{"Radix", "HEXRADIX"}}, 1, R | G::TR_HEX, 0, 0, 0, true},
      {{}, 8, R | G::TR_HEX, 0, 0, 0},
      {{{"Radix", "OCTALRADIX"}}, 8, R | G::TR_OCT, 0, 0, 0},
      {{{"Radix", "ASCIIRADIX"}}, 8, R | G::TR_ASCII, 0, 0, 0},
      {{{"Radix", "SIGNEDDECRADIX"}}, 8, R | G::TR_DEC | G::TR_SIGNED, 0, 0, 0},
      {{{"Radix", "UNSIGNEDDECRADIX"}, {"UseCustomSignalColor", "true"}, {"CustomSignalColor", "#FF0000"}},
       8, R | G::TR_DEC, 0, 1, 0},
      {{{"Radix", "REALRADIX"}, {"radix_realType", "UNSIGNEDFIXEDPOINTRADIX"}, {"radix_fractionWidth", "8"}},
       8, R | G::TR_DEC | G::TR_FPDECSHIFT, 8, 0, 0},
      {{{"Radix", "REALRADIX"}, {"radix_realType", "SIGNEDFIXEDPOINTRADIX"}, {"radix_fractionWidth", "64"}},
       100, R | G::TR_DEC | G::TR_SIGNED, 0, 0, 0},
      {{{"Radix", "REALRADIX"}, {"radix_realType", "SIGNEDFIXEDPOINTRADIX"}, {"radix_fractionWidth", "x"}},
       8, R | G::TR_DEC | G::TR_SIGNED, 0, 0, 0},
      // An analog trace keeps GTKWave's colours, so that its unknowns show in GTKWave's colour for them.
      {{{"Radix", "REALRADIX"}, {"radix_realType", "FLOATINGPOINTRADIX"}, {"WaveformStyle", "STYLE_ANALOG"},
        {"AnalogInterpolation", "ANALOG_INTERPOLATION_LINEAR"}, {"CellHeight", "120"},
        {"UseCustomSignalColor", "true"}, {"CustomSignalColor", "#FF0000"}},
       64, R | G::TR_REAL | G::TR_ANALOG_INTERPOLATED, 0, 0, 6, true},
      {{{"WaveformStyle", "STYLE_ANALOG"}, {"UseCustomSignalColor", "false"}, {"CustomSignalColor", "#FF0000"}},
       1, R | G::TR_BIN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    G::Trace t = G::traceFor(c.properties, "n", c.width, c.isSigned);
    EXPECT_EQ(t.flags, c.flags) << std::hex << c.flags;
    EXPECT_EQ(t.fpShift, c.fpShift);
    EXPECT_EQ(t.colour, c.colour);
    EXPECT_EQ(t.extraRows, c.extraRows);
  }
}

// Waves of every kind the save file distinguishes, the .wcfg written for them,
// and the VCD database declared the way the conversion declares it.
struct GtkwFixture {
  TempDir dir;
  TestWaves waves;
  std::unique_ptr<HDSWaWcfgModel> model;
  std::string dump;

  GtkwFixture() {
    waves.add("top/sub/clk", 1).period = 1.0;
    TestWave& acc = waves.add("top/acc", 16);
    acc.fixed = acc.isSigned_ = true;
    acc.fraction = 14;
    acc.period = 2.0;
    acc.bits = 0xB000;  // -1.25
    waves.add("top/a b/my sig", 8).period = 3.0;
    waves.add("net", 1);
    waves.add("//deep//x/y/z", 4);
    TestWave& fl = waves.add("top/f.v", 32);
    fl.floating = true;
    fl.bits = 0x3FC00000;  // 1.5
    TestWave& ufix = waves.add("top/u", 12);
    ufix.fixed = true;
    ufix.fraction = 4;
    ufix.bits = 0x0A8;  // 10.5
    TestWave& wide = waves.add("top/wide", 70);
    wide.fixed = true;
    wide.fraction = 10;
    waves.add("top/bin", 4);
    waves.add("top/dup", 1);
    waves.add("top/dup", 1).bits = 1;
    waves.add("top/t\xc3\xaate", 2);  // outside ASCII: GTKWave refuses such a $var
    TestWave& s3 = waves.add("top/s3", 3);
    s3.isSigned_ = true;
    s3.bits = 0x6;  // -2
    model = std::make_unique<HDSWaWcfgModel>(waves.list());
    HDSWaWcfgObject bin(waves.owned[8].get());
    bin.setRadix(HDSWaIWcfgObject::RADIX_BINARY);
    model->setObject(8, bin);
    model->setWdbPath("run.wdb");
    model->setWcfgPath(dir.file("run.wcfg"));
    model->setTopModules({"run"});
    HDSWaWcfgWriter(model.get()).write(false, false);
    dump = dir.file("run.wdb");
    writeDump_();
  }

  void writeDump_() {
    HDSWaDefaultData data(waves.list());
    WVDAppInterface::WVDWdbWriter vcd(dump, dir.path());
    vcd.startDesignModel();
    for (unsigned n = 0; n < data.getNetCount(); ++n) {
      unsigned id = 0;
      std::string scope, name;
      data.getNet(static_cast<int>(n), id, scope, name);
      vcd.addScalar(scope, name, id);
    }
    for (unsigned b = 0; b < data.getBusCount(); ++b) {
      unsigned id = 0;
      std::string scope, name, full;
      int msb = 0, lsb = 0;
      data.getBus(static_cast<int>(b), id, scope, name, full, msb, lsb);
      vcd.addBus(scope, name, id, msb, lsb);
    }
    vcd.finishDesignModel();
    vcd.startEventSection();
    vcd.setTime(0);
    unsigned id = 1;
    for (const auto& w : waves.owned) {
      if (w->width < 1) continue;
      for (int k = 0; k < w->width; ++k, ++id) {
        int bit = w->width - 1 - k;
        bool one = bit < 64 && ((w->bits >> bit) & 1u);
        vcd.writeEvent(id, one ? WVDAppInterface::WVDWdbWriter::VALUE_1 : WVDAppInterface::WVDWdbWriter::VALUE_0);
      }
    }
    vcd.setTime(20);  // a later change, so that the dump reaches past the marker
    vcd.writeEvent(1, WVDAppInterface::WVDWdbWriter::VALUE_1);
    vcd.finishEventSection();
    vcd.finishWdbFile();
  }
};

G::Trace expectedTrace(const char* name, unsigned long flags, int fpShift, int colour, int extraRows) {
  G::Trace t;
  t.name = name;
  t.flags = flags;
  t.fpShift = fpShift;
  t.colour = colour;
  t.extraRows = extraRows;
  return t;
}

// The configuration gives the waves three colours, green, cyan and yellow; the cyan
// wave is analog and keeps GTKWave's own colours, as every analog trace does.
const G::Trace kExpected[] = {
    expectedTrace("top.sub.clk", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0),
    expectedTrace("top.acc[15:0]", G::TR_RJUSTIFY | G::TR_DEC | G::TR_SIGNED | G::TR_FPDECSHIFT | G::TR_ANALOG_STEP, 14,
                  0, 2),
    expectedTrace("top.a_b.my_sig[7:0]", G::TR_RJUSTIFY | G::TR_HEX, 0, 3, 0),
    expectedTrace("net", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0),
    expectedTrace("deep.x.y.z[3:0]", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0),
    expectedTrace("top.\\f.v[31:0]", G::TR_RJUSTIFY | G::TR_REAL | G::TR_ANALOG_STEP, 0, 0, 2),
    expectedTrace("top.u[11:0]", G::TR_RJUSTIFY | G::TR_DEC | G::TR_FPDECSHIFT | G::TR_ANALOG_STEP, 4, 0, 2),
    expectedTrace("top.wide[69:0]", G::TR_RJUSTIFY | G::TR_BIN, 0, 4, 0),
    expectedTrace("top.bin[3:0]", G::TR_RJUSTIFY | G::TR_BIN, 0, 4, 0),
    expectedTrace("top.dup", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0),
    expectedTrace("$DUP0.top.dup", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0),
    expectedTrace("top.t__te[1:0]", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0),
    expectedTrace("top.s3[2:0]", G::TR_RJUSTIFY | G::TR_DEC | G::TR_SIGNED, 0, 4, 0),
};

// The save file's own text: one group per wave; a colour for each trace that has one,
// the fixed-point shift only on change, since GTKWave keeps it for the traces that follow.
TEST(HDSWaGtkwWriter, SaveFileListsEveryWaveWithItsFormat) {
  GtkwFixture f;
  std::string path = G(f.model.get(), f.dump).write();
  EXPECT_EQ(path, f.dir.file("run.gtkw"));
  std::string text = readFileText(path);
  EXPECT_EQ(text.rfind("[dumpfile] \"" + f.dump + "\"\n", 0), 0u) << text;
  std::ostringstream expected;
  int shift = 0;
  for (const G::Trace& t : kExpected) {
    expected << "@" << std::hex << t.flags << std::dec << "\n";
    if (t.colour != 0) expected << "[color] " << t.colour << "\n";
    if (t.fpShift != shift) expected << "[fpshift_count] " << (shift = t.fpShift) << "\n";
    expected << t.name << "\n";
    if (t.extraRows) expected << "@20000\n" << std::string("-\n") + "-\n";
  }
  EXPECT_NE(text.find(expected.str()), std::string::npos) << text << "\nexpected:\n" << expected.str();
}

// The traces follow the order of the configuration, carried-over entries first,
// whether the .wcfg has been written yet or not.
TEST(HDSWaGtkwWriter, FollowsTheOrderOfTheConfiguration) {
  TempDir dir;
  TestWaves waves;
  waves.add("t/a", 1);
  waves.add("t/b", 1);
  waves.add("t/c", 4).period = 2.0;
  HDSWaWcfgModel model(waves.list());
  const std::string old = "<wave_config><wvobject fp_name=\"t/b\"><obj_property name=\"Radix\">"
                          "SIGNEDDECRADIX</obj_property></wvobject></wave_config>";
  dir.write("x.wcfg", old);
  model.setWcfgPath(dir.file("x.wcfg"));
  const std::string expected = "@424\n[color] 4\nt.b\n@22\n[color] 4\nt.a\n@22\n[color] 5\nt.c[3:0]\n";
  std::string before = readFileText(G(&model, dir.file("x.wdb")).write());
  EXPECT_NE(before.find(expected), std::string::npos) << before;
  EXPECT_EQ(readFileText(dir.file("x.wcfg")), old) << "the save file must not touch the configuration";
  HDSWaWcfgWriter(&model).write(true, false);
  EXPECT_EQ(readFileText(G(&model, dir.file("x.wdb")).write()), before);
  EXPECT_EQ(entryNames(dir.path()), (std::vector<std::string>{"x.gtkw", "x.wcfg"})) << "no scratch file may be left behind";
}

TEST(HDSWaGtkwWriter, UnnameableDumpIsAnError) {
  TempDir dir;
  TestWaves waves;
  waves.add("t/a", 1);
  HDSWaWcfgModel model(waves.list());
  model.setWcfgPath(dir.file("none.wcfg"));
  EXPECT_THROW(G(&model, dir.file("a\"b.wdb")).write(), HEXUserException);
  EXPECT_THROW(G(&model, dir.file("a\nb.wdb")).write(), HEXUserException);
  EXPECT_FALSE(HUTFile(dir.file("none.gtkw")).exists());
  EXPECT_TRUE(HUTFile(G(&model, dir.file("x.wdb")).write()).exists());
}

// GTKWave itself opens the database with the save file and must show every wave with its format.
TEST(HDSWaGtkwWriter, GtkwaveDisplaysEveryWave) {
  REQUIRE_GTKWAVE();
  GtkwFixture f;
  std::string save = G(f.model.get(), f.dump).write();
  std::string out = runGtkwave(f.dir, f.dump, save, R"(puts "DISPLAYED: [gtkwave::getDisplayedSignals]"
set n [gtkwave::getTotalNumTraces]
gtkwave::setMarker 5
for {set i 0} {$i < $n} {incr i} {
  puts "FLAGS: [gtkwave::getTraceFlagsFromIndex $i]"
  puts "VALUE: [gtkwave::getTraceNameFromIndex $i] [gtkwave::getTraceValueAtMarkerFromIndex $i]"
})");
  std::vector<std::string> shown;
  std::vector<unsigned long> flags;
  std::map<std::string, std::string> values;
  std::vector<std::string> dupValues;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("DISPLAYED: ", 0) == 0) {
      std::istringstream names(line.substr(11));
      for (std::string n; names >> n;) shown.push_back(n);
    } else if (line.rfind("FLAGS: ", 0) == 0) {
      unsigned long v = std::stoul(line.substr(7));
      if (v != G::TR_ANALOG_BLANK_STRETCH) flags.push_back(v);
    } else if (line.rfind("VALUE: ", 0) == 0) {
      std::istringstream nv(line.substr(7));
      std::string name, value;
      if (nv >> name >> value) {
        values[name] = value;
        if (name == "dup") dupValues.push_back(value);
      }
    }
  }
  std::vector<std::string> expectedNames;
  std::vector<unsigned long> expectedFlags;
  for (const G::Trace& t : kExpected) {
    expectedNames.push_back(t.name);
    expectedFlags.push_back(t.flags);
  }
  EXPECT_EQ(shown, expectedNames) << out;
  EXPECT_EQ(flags, expectedFlags) << out;
  // The number formats must show the numbers the bits stand for.
  struct Shown {
    const char* trace;
    double value;
  } shownValues[] = {{"acc[15:0]", -1.25}, {"\\f.v[31:0]", 1.5}, {"u[11:0]", 10.5}, {"s3[2:0]", -2}};
  for (const Shown& v : shownValues) {
    ASSERT_TRUE(values.count(v.trace)) << v.trace << "\n" << out;
    EXPECT_DOUBLE_EQ(std::stod(values[v.trace]), v.value) << v.trace << " shows " << values[v.trace];
  }
  EXPECT_EQ(dupValues, (std::vector<std::string>{"0", "1"})) << "each of two equal names shows its own wave";
}

// Names that stop a VCD reader, that GTKWave renames, or that a save file would read
// as a directive: GTKWave opens the converted database with its save file and knows,
// and shows in order, every wave by the name given here; the wave configuration
// names each one as the database declares it.
TEST(HDSWaGtkwWriter, GtkwaveReadsAndShowsEveryHostileName) {
  REQUIRE_GTKWAVE();
  struct Case {
    const char* name;
    uint16_t width;
    const char* shown;  // GTKWave's name of the signal
  } cases[] = {
      {"/h/t/filter:out", 1, "h.t.filter_out"},
      {"/h/t/a]b", 1, "h.t.a_b"},
      {"/h/t/[c", 1, "h.t._c"},
      {"/h/t/x[7:0]", 1, "h.t.x_7_0_"},
      {"/h/t/y[7:0]", 8, "h.t.y_7_0_[7:0]"},
      {"/h/t/acc[3]", 1, "h.t.acc_3_"},
      {"/h/t/#g", 1, "h.t.\\#g"},
      {"/h/t/#f.v", 4, "h.t.\\#f.v[3:0]"},
      {"/h/t/\\esc", 1, "h.t.\\esc"},
      {"/h/t/p(q)", 2, "h.t.p(q)[1:0]"},
      {"/h/t/c{d}", 1, "h.t.c{d}"},
      {"/h/t/q'r\"s", 1, "h.t.q'r\"s"},
      {"/h/t/x;y", 1, "h.t.x;y"},
      {"/h/t/$end", 1, "h.t._end"},
      {"/h/t/a b\tc", 3, "h.t.a_b_c[2:0]"},
      {"/h/t/caf\xc3\xa9", 1, "h.t.caf__"},
      {"/h/t:op/[s]/z", 1, "h.t_op._s_.z"},
      {"-run/x", 1, "_run.x"},
      {"#top/y", 1, "_top.y"},
      {"@x", 1, "_x"},
      {"!a", 1, "_a"},
      {"(b", 1, "_b"},
      {"*c", 1, "_c"},
      {"+d", 2, "_d[1:0]"},
      {">e", 1, "_e"},
      {"?f", 1, "_f"},
      {"^g", 1, "_g"},
      {"/h/t/ok", 1, "h.t.ok"},
  };
  const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
  wfvcases::Bin wfv;
  wfv.header(1, 0, n);
  for (const Case& c : cases) wfv.signal(c.name, c.width);
  for (int i = 0; i < n; ++i) wfv.sample(0, static_cast<uint16_t>(i), {0x01}).sample(2, static_cast<uint16_t>(i), {});
  TempDir dir;
  const std::string input = dir.write("h.wfv", wfv.bytes);
  std::string out;
  ASSERT_EQ(runProgram({std::string(DSPPLUGIN_BINARY_DIR) + "/tools/wfv2wdb/wfv2wdb", "-q", "--gtkw", input}, out), 0)
      << out;
  roundTripThroughFst(dir.file("h.wdb"), dir.path());
  out = runGtkwave(dir, dir.file("h.wdb"), dir.file("h.gtkw"), R"(
for {set i 0} {$i < [gtkwave::getNumFacs]} {incr i} { puts "KNOWN: [gtkwave::getFacName $i]" }
puts "SHOWN: [gtkwave::getDisplayedSignals]")");
  // The names are joined by blanks, not quoted as a Tcl list: a backslash stays as it is.
  std::vector<std::string> known, shown, expected;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("KNOWN: ", 0) == 0) known.push_back(line.substr(7));
    std::istringstream names(line.rfind("SHOWN: ", 0) == 0 ? line.substr(7) : "");
    for (std::string name; names >> name;) shown.push_back(name);
  }
  for (const Case& c : cases) expected.push_back(c.shown);
  EXPECT_EQ(shown, expected) << out;
  std::sort(known.begin(), known.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(known, expected) << out;

  // The viewer's configuration finds every wave's signal in the database by the name
  // the .wcfg gives it.
  const auto config = WVDAppInterface::WVDWaveConfigurationFile::load(dir.file("h.wdb"), dir.file("h.wcfg"));
  const QS_Model::Configuration& top = *config->getQSModel()->getConfiguration();
  ASSERT_EQ(top.getChildCount(), n);
  for (int i = 0; i < n; ++i) {
    auto* wave = dynamic_cast<QS_Model::WVBridgeData*>(top.getChild(i));
    EXPECT_TRUE(wave && wave->getBridgedObject()) << cases[i].name;
  }
}

// The peak resident memory of a child running `args`, in KiB; -1 when it fails.
long peakKiBOf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  struct rusage ru {};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ru.ru_maxrss;
}

// The save file is made from the configuration's entries in memory: it adds little to
// the memory of the conversion (a configuration written and parsed back again took
// six times as much).
TEST(HDSWaGtkwWriter, SaveFileAddsLittleMemory) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(runProgram({std::string(DSPPLUGIN_BINARY_DIR) + "/tools/wfvgen/wfvgen", "--signals", "30000", "--widths",
                        "1", "--samples", "30000", dir.file("many.wfv")},
                       out),
            0)
      << out;
  const std::string tool = std::string(DSPPLUGIN_BINARY_DIR) + "/tools/wfv2wdb/wfv2wdb";
  const long without = peakKiBOf({tool, "-q", dir.file("many.wfv")});
  ::unlink(dir.file("many.wcfg").c_str());
  const long with = peakKiBOf({tool, "-q", "--gtkw", dir.file("many.wfv")});
  ASSERT_GT(without, 0);
  ASSERT_GT(with, 0);
  EXPECT_LE(with, without * 3 / 2) << without << " KiB without the save file, " << with << " KiB with it";
}

// The most used of a set of pixel colours.
std::vector<unsigned char> mostUsed(const std::map<std::vector<unsigned char>, int>& colours) {
  return std::max_element(colours.begin(), colours.end(), [](auto& p, auto& q) { return p.second < q.second; })->first;
}

// Each demo output opens in GTKWave the way a user first sees it: the window spans
// the data's whole time range and little more, the traces change across the whole
// width of the wave area in the picture (not only at its left edge), each clock is
// drawn in a colour no data trace and no other clock has, the unknown stretches of
// an analog trace in a colour apart from its line, and signed data in signed decimal.
TEST(HDSWaGtkwWriter, DemoOutputsOpenWithTheWholeTimeRangeInView) {
  REQUIRE_GTKWAVE();
  const std::string examples = std::string(DSPPLUGIN_SOURCE_DIR) + "/examples";
  std::vector<std::string> names;
  for (const std::string& e : entryNames(examples))
    if (e.size() > 4 && e.compare(e.size() - 4, 4, ".wfv") == 0) names.push_back(e.substr(0, e.size() - 4));
  ASSERT_FALSE(names.empty());
  int signedBuses = 0, clocks = 0, analogTraces = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string wfv = dir.write(name + ".wfv", readFileText(examples + "/" + name + ".wfv"));
    std::string out;
    ASSERT_EQ(runProgram({std::string(DSPPLUGIN_BINARY_DIR) + "/tools/wfv2wdb/wfv2wdb", "-q", "--gtkw", wfv}, out), 0)
        << out;
    const std::string shot = dir.file("shot.xwd");
    // The view, each trace with its flags, then the values of the signed buses at 60
    // times across the range.
    out = runGtkwave(dir, dir.file(name + ".wdb"), dir.file(name + ".gtkw"),
                     "puts \"VIEW: [gtkwave::getMinTime] [gtkwave::getMaxTime] [gtkwave::getWindowStartTime] "
                     "[gtkwave::getWindowEndTime]\"\n"
                     "exec xwd -root -silent -out {" + shot + "}\n"
                     "set n [gtkwave::getTotalNumTraces]\n"
                     "for {set i 0} {$i < $n} {incr i} {\n"
                     "  puts \"TRACE: [gtkwave::getTraceFlagsFromIndex $i] [gtkwave::getTraceNameFromIndex $i]\"\n"
                     "}\n"
                     "set from [gtkwave::getMinTime]; set to [gtkwave::getMaxTime]\n"
                     "for {set k 0} {$k < 60} {incr k} {\n"
                     "  gtkwave::setMarker [expr {$from + ($to - $from) * $k / 60}]\n"
                     "  for {set i 0} {$i < $n} {incr i} {\n"
                     "    puts \"VALUE: $i [gtkwave::getTraceValueAtMarkerFromIndex $i]\"\n"
                     "  }\n"
                     "}");
    const std::size_t at = out.find("VIEW: ");
    ASSERT_NE(at, std::string::npos) << out;
    long long first = 0, last = 0, start = 0, end = 0;
    std::istringstream(out.substr(at + 6)) >> first >> last >> start >> end;
    EXPECT_LE(start, first) << out;
    EXPECT_GE(end, last) << out;
    EXPECT_GE(last - first, (end - start) * 4 / 5) << "the data fills less than the window: " << out;

    struct Shown {
      unsigned long flags = 0;
      std::string name;
      std::vector<std::string> values;
    };
    std::vector<Shown> traces;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string tag;
      words >> tag;
      if (tag == "TRACE:") {
        Shown t;
        words >> t.flags >> t.name;
        traces.push_back(t);
      } else if (tag == "VALUE:") {
        std::size_t i = 0;
        std::string value;
        if (words >> i >> value && i < traces.size()) traces[i].values.push_back(value);
      }
    }
    // Signed buses show negative numbers, not the bits of their two's complement.
    for (const Shown& t : traces) {
      if ((t.flags & G::TR_SIGNED) == 0 || (t.flags & (G::TR_FPDECSHIFT | G::TR_ANALOG_STEP)) != 0) continue;
      const int width = std::stoi(t.name.substr(t.name.rfind('[') + 1)) + 1;
      bool negative = false;
      for (const std::string& v : t.values) {
        if (v.find_first_not_of("xXzZ") == std::string::npos) continue;
        const long long n = std::stoll(v);
        EXPECT_TRUE(n >= -(1LL << (width - 1)) && n < (1LL << (width - 1))) << t.name << " shows " << v;
        negative = negative || n < 0;
      }
      EXPECT_TRUE(negative) << t.name << " never shows a negative value";
      ++signedBuses;
    }

    const Screenshot s = readXwd(shot);
    ASSERT_GT(s.width, 0) << "no screenshot";
    const WaveArea a = findWaveArea(s);
    ASSERT_GT(a.x1 - a.x0, 400) << "no wave area in the screenshot";
    // Where a trace changes, a column of the picture differs from the one before it.
    const int bands = 10, used = (a.x1 - a.x0) * 9 / 10;
    std::vector<int> changes(bands, 0);
    for (int x = a.x0 + 1; x < a.x0 + used; ++x)
      for (int y = a.y0; y <= a.y1; ++y)
        if (s.trace(x, y) != s.trace(x - 1, y)) {
          ++changes[(x - a.x0) * bands / used];
          break;
        }
    for (int b = 0; b < bands; ++b) EXPECT_GT(changes[b], 0) << "no trace changes in band " << b << " of " << bands;

    // Each trace is one band of rows holding trace pixels (an analog trace's blank
    // rows are part of its band): the colours of its pixels.
    std::vector<const Shown*> drawn;
    for (const Shown& t : traces)
      if (t.flags != G::TR_ANALOG_BLANK_STRETCH) drawn.push_back(&t);
    std::vector<std::map<std::vector<unsigned char>, int>> colours;
    bool inBand = false;
    for (int y = a.y0; y <= a.y1; ++y) {
      std::map<std::vector<unsigned char>, int> row;
      for (int x = a.x0; x <= a.x1; ++x)
        if (s.trace(x, y)) ++row[{s.at(x, y), s.at(x, y) + 3}];
      if (!row.empty() && !inBand) colours.emplace_back();
      inBand = !row.empty();
      for (const auto& [colour, count] : row) colours.back()[colour] += count;
    }
    ASSERT_EQ(colours.size(), drawn.size()) << "the bands of the picture are not one per trace:\n" << out;
    std::vector<std::vector<unsigned char>> clockColours, dataColours;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const std::string leaf = drawn[i]->name.substr(drawn[i]->name.rfind('.') + 1);
      (leaf.rfind("clk", 0) == 0 ? clockColours : dataColours).push_back(mostUsed(colours[i]));
      if ((drawn[i]->flags & (G::TR_ANALOG_STEP | G::TR_ANALOG_INTERPOLATED)) == 0) continue;
      // The examples have unknowns in every analog trace.
      const std::vector<unsigned char> line = mostUsed(colours[i]);
      bool apart = false;
      for (const auto& [colour, count] : colours[i]) {
        const int distance = std::abs(colour[0] - line[0]) + std::abs(colour[1] - line[1]) + std::abs(colour[2] - line[2]);
        apart = apart || (count >= 20 && distance >= 150);
      }
      EXPECT_TRUE(apart) << drawn[i]->name << ": its unknowns are drawn in the colour of its line";
      ++analogTraces;
    }
    ASSERT_FALSE(clockColours.empty()) << "the demo has no clock any more";
    for (std::size_t c = 0; c < clockColours.size(); ++c) {
      for (std::size_t d = 0; d < c; ++d) EXPECT_NE(clockColours[c], clockColours[d]) << "two clocks share a colour";
      for (const auto& data : dataColours) EXPECT_NE(clockColours[c], data) << "a clock is drawn in the colour of data";
    }
    clocks += static_cast<int>(clockColours.size());
  }
  EXPECT_GT(signedBuses, 0) << "the demo has no signed bus any more";
  EXPECT_GT(analogTraces, 0) << "the demo has no analog trace any more";
  EXPECT_GT(clocks, static_cast<int>(names.size())) << "no demo has two clocks any more";
}

}  // namespace
