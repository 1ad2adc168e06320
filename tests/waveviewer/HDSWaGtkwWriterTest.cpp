#include "waveviewer/HDSWaGtkwWriter.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <cstdio>
#include <sstream>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFork.h"
#include "platform/wvd/WVDWdbWriter.h"
#include "tests/support/TempDir.h"
#include "tests/waveviewer/WcfgTestSupport.h"
#include "waveviewer/HDSWaDefaultData.h"
#include "waveviewer/HDSWaWcfgModel.h"
#include "waveviewer/HDSWaWcfgWriter.h"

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
      {"top/x[7:0]", 8, "top.x[7:0][7:0]"},
      {"top/end/", 1, "top.end._"},
      {"top/none", 0, ""},
      {"#comment", 1, ""},
      {"[dumpfile]", 1, ""},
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

HXMLWElementPtr wvobject(const std::vector<std::pair<std::string, std::string>>& properties) {
  std::vector<HXMLWElementPtr> children;
  for (const auto& p : properties)
    children.push_back(HXMLWElementPtr(new HXMLWElement("obj_property", p.second, {{"name", p.first}}, {})));
  return HXMLWElementPtr(new HXMLWElement("wvobject", "", {{"fp_name", "t/x"}}, children));
}

TEST(HDSWaGtkwWriter, TraceFormatFromConfigurationProperties) {
  const unsigned long R = G::TR_RJUSTIFY;
  struct Case {
    std::vector<std::pair<std::string, std::string>> properties;
    int width;
    unsigned long flags;
    int fpShift, colour, extraRows;
  } cases[] = {
      {{}, 1, R | G::TR_BIN, 0, 0, 0},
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
      {{{"Radix", "REALRADIX"}, {"radix_realType", "FLOATINGPOINTRADIX"}, {"WaveformStyle", "STYLE_ANALOG"},
        {"AnalogInterpolation", "ANALOG_INTERPOLATION_LINEAR"}, {"CellHeight", "120"}},
       64, R | G::TR_REAL | G::TR_ANALOG_INTERPOLATED, 0, 0, 6},
      {{{"WaveformStyle", "STYLE_ANALOG"}, {"UseCustomSignalColor", "false"}, {"CustomSignalColor", "#FF0000"}},
       1, R | G::TR_BIN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    G::Trace t = G::traceFor(*wvobject(c.properties), "n", c.width);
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

const G::Trace kExpected[] = {
    {"top.sub.clk", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0},
    {"top.acc[15:0]", G::TR_RJUSTIFY | G::TR_DEC | G::TR_SIGNED | G::TR_FPDECSHIFT | G::TR_ANALOG_STEP, 14, 4, 2},
    {"top.a_b.my_sig[7:0]", G::TR_RJUSTIFY | G::TR_HEX, 0, 3, 0},
    {"net", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0},
    {"deep.x.y.z[3:0]", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0},
    {"top.\\f.v[31:0]", G::TR_RJUSTIFY | G::TR_REAL | G::TR_ANALOG_STEP, 0, 4, 2},
    {"top.u[11:0]", G::TR_RJUSTIFY | G::TR_DEC | G::TR_FPDECSHIFT | G::TR_ANALOG_STEP, 4, 4, 2},
    {"top.wide[69:0]", G::TR_RJUSTIFY | G::TR_BIN, 0, 4, 0},
    {"top.bin[3:0]", G::TR_RJUSTIFY | G::TR_BIN, 0, 4, 0},
    {"top.dup", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0},
    {"$DUP0.top.dup", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0},
    {"top.t__te[1:0]", G::TR_RJUSTIFY | G::TR_HEX, 0, 4, 0},
};

// The save file's own text: one group per wave, sticky settings only on change.
TEST(HDSWaGtkwWriter, SaveFileListsEveryWaveWithItsFormat) {
  GtkwFixture f;
  std::string path = G(f.model.get(), f.dump).write();
  EXPECT_EQ(path, f.dir.file("run.gtkw"));
  std::string text = readFileText(path);
  EXPECT_EQ(text.rfind("[dumpfile] \"" + f.dump + "\"\n", 0), 0u) << text;
  std::ostringstream expected;
  int colour = 0, shift = 0;
  for (const G::Trace& t : kExpected) {
    expected << "@" << std::hex << t.flags << std::dec << "\n";
    if (t.colour != colour) expected << "[color] " << (colour = t.colour) << "\n";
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
  const std::string expected = "@424\n[color] 4\nt.b\n@22\nt.a\n@22\nt.c[3:0]\n";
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

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// GTKWave itself opens the database with the save file and must show every wave with its format.
TEST(HDSWaGtkwWriter, GtkwaveDisplaysEveryWave) {
  if (!HUTFork::isInPath("gtkwave") || !HUTFork::isInPath("xvfb-run") || !HUTFork::isInPath("timeout"))
    GTEST_SKIP() << "gtkwave, xvfb-run or timeout is not installed";
  GtkwFixture f;
  std::string save = G(f.model.get(), f.dump).write();
  std::string script = f.dir.write("show.tcl", R"(puts "DISPLAYED: [gtkwave::getDisplayedSignals]"
set n [gtkwave::getTotalNumTraces]
gtkwave::setMarker 5
for {set i 0} {$i < $n} {incr i} {
  puts "FLAGS: [gtkwave::getTraceFlagsFromIndex $i]"
  puts "VALUE: [gtkwave::getTraceNameFromIndex $i] [gtkwave::getTraceValueAtMarkerFromIndex $i]"
}
gtkwave::/File/Quit
)");
  std::string out = run("cd '" + f.dir.path() + "' && timeout -k 5 120 xvfb-run -a gtkwave -S '" + script + "' '" +
                        f.dump + "' '" + save + "' 2>&1");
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
  } shownValues[] = {{"acc[15:0]", -1.25}, {"\\f.v[31:0]", 1.5}, {"u[11:0]", 10.5}};
  for (const Shown& v : shownValues) {
    ASSERT_TRUE(values.count(v.trace)) << v.trace << "\n" << out;
    EXPECT_DOUBLE_EQ(std::stod(values[v.trace]), v.value) << v.trace << " shows " << values[v.trace];
  }
  EXPECT_EQ(dupValues, (std::vector<std::string>{"0", "1"})) << "each of two equal names shows its own wave";
}

}  // namespace
