// The live property modifier: which pairs each wave gets, clocks added before
// the macro, every change inside one macro, the user unit, and failures.
#include "waveviewer/HDSWaPropertyModifier.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/wvd/SimBridgeObject.h"
#include "platform/wvd/WVDWaveConfiguration.h"
#include "platform/wvd/WVDWaveConfigurationFile.h"
#include "platform/wvd/WVDWaveDatabase.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/TempDir.h"

using WVDAppInterface::WVDWaveConfiguration;
using WVDAppInterface::WVDWaveDatabase;

namespace {

// A database text that declares scope r with clk, clk2 and the parameter pclk, and inside it scope
// top with the 1-bit a, the 16-bit w16 and f, the 64-bit w64 and the 65-bit w65; every test opens
// it through Fixture.
const char* const kDatabase =
    "$scope module r $end\n$var wire 1 ! clk $end\n$var wire 1 ' clk2 $end\n$var parameter 1 ( pclk $end\n"
    "$scope module top $end\n$var wire 1 \" a $end\n$var wire 16 # w16 [15:0] $end\n"
    "$var wire 16 * f [15:0] $end\n$var wire 64 % w64 [63:0] $end\n$var wire 65 & w65 [64:0] $end\n"
    "$upscope $end\n$upscope $end\n$enddefinitions $end\n";

// A signal line of a text .wfv: name, width, fraction, signed, fixed, clock, time scale.
std::string signal(const std::string& name, int width, int fraction, bool isSigned, bool fixed, bool clock,
                   double timeScale) {
  // Fields are joined with ';' and the line ends in '\n'. The constant fields between the flags
  // are written as they stand, so only the arguments vary between lines.
  return name + ";" + std::to_string(width) + ";" + std::to_string(fraction) + ";" + (isSigned ? "1" : "0") + ";" +
         (fixed ? "1" : "0") + ";0;0;0;" + (clock ? "1" : "0") + ";1;10;100;" + std::to_string(timeScale) + "\n";
}

std::string wfv(const std::vector<std::string>& signals) {
  // The header ends with the count of signal lines, so the list passed in must hold exactly the
  // lines that follow.
  std::string text = "1\n0\n0\n" + std::to_string(signals.size()) + "\n";
  for (const std::string& s : signals) text += s;
  return text;
}

// The usual property file: one clock, and the data waves on its time scale.
std::vector<std::string> oneClock() {
  // Every wave uses time scale 1, the same as the one clock. Two waves are fixed-point, to test
  // the fraction widths: f has 14 fraction bits of 16, and w65 has 3 of 65.
  return {signal("/r/clk", 1, 0, false, false, true, 1), signal("/r/top/a", 1, 0, false, false, false, 1),
          signal("/r/top/w16", 16, 0, false, false, false, 1), signal("/r/top/f", 16, 14, true, true, false, 1),
          signal("/r/top/w64", 64, 0, false, false, false, 1), signal("/r/top/w65", 65, 3, false, true, false, 1)};
}

// Records what the modifier asks of the configuration, then lets it happen.
class RecordingConfiguration : public WVDWaveConfiguration {
public:
  using WVDWaveConfiguration::WVDWaveConfiguration;
  // One entry per intercepted call, in call order; tests compare it whole, so any extra or missing
  // call fails them.
  std::vector<std::string> log;
  // Compared with the post-incremented setCalls, so 0 throws on the first call; the default -1
  // never matches because setCalls starts at 0 and only grows.
  int throwAtSetProperties = -1;  // the call (from 0) that throws std::runtime_error
  // When set, the chosen call throws an int instead, which is not a std::exception.
  bool throwNonStandard = false;

  // Each override logs before forwarding to the base class, so a call shows up in the log even if
  // the base then changes nothing.
  void beginMacro() override {
    log.push_back("begin");
    WVDWaveConfiguration::beginMacro();
  }
  void endMacro() override {
    log.push_back("end");
    WVDWaveConfiguration::endMacro();
  }
  // The log shows whether the modifier called setUserUnit at all, not only the value that ends up
  // set.
  void setUserUnit(long long unit) override {
    log.push_back("unit " + std::to_string(unit));
    WVDWaveConfiguration::setUserUnit(unit);
  }
  // An add with an empty object list is still logged as the bare word "add".
  void addWave(const std::vector<SimBridge::IObject*>& objects, int position, int depth, bool select,
               const WVDAppInterface::WVDWaveDisplayOption& option, HDGUIStatus* status) override {
    std::string line = "add";
    for (auto* o : objects) line += " " + o->getName();
    log.push_back(line);
    WVDWaveConfiguration::addWave(objects, position, depth, select, option, status);
  }
  void setProperties(const std::vector<QS_Model::WVDataObject*>& objects, const PropertyList& pairs) override {
    // The throw comes before logging, so a refused call never appears in the log and the base
    // configuration is left untouched by it.
    if (setCalls++ == throwAtSetProperties) {
      if (throwNonStandard) throw 42;
      throw std::runtime_error("viewer refused");
    }
    std::string line = "set";
    for (auto* o : objects) line += " " + o->getName();
    line += ":";
    for (const auto& p : pairs) line += " " + p.first + "=" + p.second;
    log.push_back(line);
    WVDWaveConfiguration::setProperties(objects, pairs);
  }

private:
  // Counts every call, the throwing one included.
  int setCalls = 0;
};

struct Fixture {
  TempDir dir;
  // Declared after dir because it is initialised from it; members are built in declaration order,
  // so swapping the two would use dir before it exists.
  std::string wdb = dir.write("r.wdb", kDatabase);

  // A configuration that shows `waves` (by name), with nothing logged yet.
  std::unique_ptr<RecordingConfiguration> config(const std::vector<std::string>& waves) {
    // Each call opens its own database and configuration, so cases in one test share no waves,
    // undo history or log.
    auto c = std::make_unique<RecordingConfiguration>(WVDWaveDatabase::open(wdb));
    std::vector<SimBridge::IObject*> objects;
    for (const std::string& w : waves) objects.push_back(c->getDatabase().findObject(w));
    // Position -1 with the objects in the given order, so the child index of each wave matches its
    // index in `waves`.
    c->addWave(objects, -1, 0, false, WVDAppInterface::WVDWaveDisplayOption(nullptr, true), nullptr);
    // Cleared so the log holds only the calls made by the modifier under test.
    c->log.clear();
    return c;
  }
  // Writes to the same p.wfv each time, overwriting the previous file in that directory.
  std::string properties(const std::vector<std::string>& signals) { return dir.write("p.wfv", wfv(signals)); }
};

// Index i of this list is child i of the configuration made from it; the colour test relies on
// that order.
const std::vector<std::string> kAllData = {"/r/clk", "/r/top/a", "/r/top/w16", "/r/top/f", "/r/top/w64", "/r/top/w65"};

}  // namespace

TEST(HDSWaPropertyModifier, NewWavesGetTheConventionsOfTheirWidthAndKnownOnesOnlyNumberFormatAndColour) {
  Fixture f;
  auto config = f.config(kAllData);
  const std::string props = f.properties(oneClock());
  ASSERT_EQ(HDSWaPropertyModifier::setProperty(config.get(), props), 0);
  // Prefix expected for a wave with no CellHeight yet, that is, one the viewer has not styled
  // before.
  const std::string newWave = ": DisplayName=FullPathName CellHeight=50";
  const std::string yellow = " CustomSignalColor=#FFFF00 UseCustomSignalColor=true";
  const std::string analog = " WaveformStyle=STYLE_ANALOG AnalogInterpolation=ANALOG_INTERPOLATION_HOLD";
  // w64 still gets the analog real format, but the 65-bit w65 falls back to binary with a digital
  // style. radix_otherWidth is width minus fraction: 16-14 gives 2 for f, and 65-3 gives 62 for
  // w65.
  EXPECT_EQ(config->log,
            (std::vector<std::string>{
                "begin",  // every clock is shown: none is added
                "set /r/clk" + newWave + " Radix=HEXRADIX" + yellow,
                "set /r/top/a" + newWave + " Radix=HEXRADIX",
                "set /r/top/w16" + newWave + " Radix=REALRADIX radix_realType=FLOATINGPOINTRADIX radix_fractionWidth=0 radix_otherWidth=16" + analog,
                "set /r/top/f" + newWave + " Radix=REALRADIX radix_realType=SIGNEDFIXEDPOINTRADIX radix_fractionWidth=14 radix_otherWidth=2" + analog,
                "set /r/top/w64" + newWave + " Radix=REALRADIX radix_realType=FLOATINGPOINTRADIX radix_fractionWidth=0 radix_otherWidth=64" + analog,
                "set /r/top/w65" + newWave + " Radix=BINARYRADIX radix_realType=UNSIGNEDFIXEDPOINTRADIX radix_fractionWidth=3 radix_otherWidth=62 WaveformStyle=STYLE_DIGITAL",
                "end",
                "unit 2000",
            }));

  // Seen again, every wave has a CellHeight: a 1-bit wave gets only its colour, a wider one its number format.
  config->log.clear();
  // The 1-bit unclocked a is left out entirely on this second pass, and neither DisplayName nor
  // CellHeight is sent again.
  ASSERT_EQ(HDSWaPropertyModifier::setProperty(config.get(), props), 0);
  EXPECT_EQ(config->log,
            (std::vector<std::string>{
                "begin",
                "set /r/clk:" + yellow,
                "set /r/top/w16: radix_realType=FLOATINGPOINTRADIX radix_fractionWidth=0 radix_otherWidth=16",
                "set /r/top/f: radix_realType=SIGNEDFIXEDPOINTRADIX radix_fractionWidth=14 radix_otherWidth=2",
                "set /r/top/w64: radix_realType=FLOATINGPOINTRADIX radix_fractionWidth=0 radix_otherWidth=64",
                "set /r/top/w65: radix_realType=UNSIGNEDFIXEDPOINTRADIX radix_fractionWidth=3 radix_otherWidth=62",
                "end",  // the user unit is already 2000
            }));
}

TEST(HDSWaPropertyModifier, ColoursFollowTheClockOfEachWave) {
  Fixture f;
  struct Case {
    const char* what;
    std::vector<std::string> signals;
    std::vector<std::string> colours;  // per wave of kAllData, "" for none
  };
  // In the two-clock case, clk (scale 1) takes #00FF00 and clk2 (scale 2) #00FFFF. Each data wave
  // takes the colour of the clock with its scale, so a and w64 at scale 2 get #00FFFF, while f at
  // scale 3 matches no clock and gets none.
  const Case cases[] = {
      {"one clock: clocks yellow, nothing else", oneClock(), {"#FFFF00", "", "", "", "", ""}},
      {"two clocks: the colour of the wave's clock by its index; a time scale without a clock gets none",
       {signal("/r/clk", 1, 0, false, false, true, 1), signal("/r/clk2", 1, 0, false, false, true, 2),
        signal("/r/top/a", 1, 0, false, false, false, 2), signal("/r/top/w16", 16, 0, false, false, false, 1),
        signal("/r/top/f", 16, 14, true, true, false, 3), signal("/r/top/w64", 64, 0, false, false, false, 2),
        signal("/r/top/w65", 65, 0, false, false, false, 1)},
       {"#00FF00", "#00FFFF", "#00FF00", "", "#00FFFF", "#00FF00"}},
      {"no clock: no colour", {signal("/r/top/a", 1, 0, false, false, false, 1)}, {"", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    auto config = f.config(kAllData);
    ASSERT_EQ(HDSWaPropertyModifier::setProperty(config.get(), f.properties(c.signals)), 0) << c.what;
    // Colours are read from the model after the call, not from the log, so the properties actually
    // stored are checked.
    const auto* node = config->getQSModel()->getConfiguration();
    for (std::size_t i = 0; i < kAllData.size(); ++i) {
      const std::string* colour = node->getChild(static_cast<int>(i))->getProperty("CustomSignalColor");
      EXPECT_EQ(colour ? *colour : "", c.colours[i]) << c.what << ": " << kAllData[i];
    }
  }
}

TEST(HDSWaPropertyModifier, MissingClocksAreAddedBeforeTheMacroWhenTheDatabaseKnowsThem) {
  Fixture f;
  struct Case {
    const char* what;
    std::vector<std::string> clocks;
    std::string added;
  };
  // In the first case clk2 is listed first with scale 1 and clk second with scale 2; the expected
  // add order follows the scale. In the parameter case nothing is added, but addWave is still
  // called with an empty list.
  const Case cases[] = {
      {"both clocks missing, in time-scale order", {signal("/r/clk2", 1, 0, false, false, true, 1), signal("/r/clk", 1, 0, false, false, true, 2)},
       "add /r/clk2 /r/clk"},
      {"an unknown clock is not added", {signal("/r/nosuch", 1, 0, false, false, true, 1), signal("/r/clk", 1, 0, false, false, true, 2)},
       "add /r/clk"},
      {"a parameter is not added", {signal("/r/pclk", 1, 0, false, false, true, 1)}, "add"},
      {"a clock already shown is not added again", {signal("/r/top/a", 1, 0, false, false, true, 1), signal("/r/clk", 1, 0, false, false, true, 2)},
       "add /r/clk"},
  };
  for (const Case& c : cases) {
    auto config = f.config({"/r/top/a"});
    ASSERT_EQ(HDSWaPropertyModifier::setProperty(config.get(), f.properties(c.clocks)), 0) << c.what;
    ASSERT_GE(config->log.size(), 2u);
    // The add is logged before "begin", so adding clocks is not part of the macro's single step.
    EXPECT_EQ(config->log[0], c.added) << c.what;
    EXPECT_EQ(config->log[1], "begin") << c.what;
    // The added clocks are styled in the same call, inside the macro.
    const auto* node = config->getQSModel()->getConfiguration();
    // Starts at 1 to skip /r/top/a, which was shown before the call; every wave after it is an
    // added clock and must carry CellHeight.
    for (int i = 1; i < node->getChildCount(); ++i) EXPECT_NE(node->getChild(i)->getProperty("CellHeight"), nullptr);
  }
}

TEST(HDSWaPropertyModifier, TheUserUnitIsSetOnlyWhenItDiffers) {
  Fixture f;
  const std::string props = f.properties(oneClock());
  // 0 and 20 differ from the unit the property file yields, while 2000 already matches it.
  for (long long unit : {0LL, 20LL, 2000LL}) {
    auto config = f.config(kAllData);
    config->setUserUnit(unit);
    config->log.clear();
    ASSERT_EQ(HDSWaPropertyModifier::setProperty(config.get(), props), 0);
    // When the unit already matches, the macro's "end" is the last call; otherwise setUserUnit
    // comes after the macro closes.
    EXPECT_EQ(config->log.back(), unit == 2000 ? "end" : "unit 2000") << unit;
    EXPECT_EQ(config->getUserUnit(), 2000);
  }
}

TEST(HDSWaPropertyModifier, WavesThePropertyFileDoesNotListKeepTheirProperties) {
  Fixture f;
  auto config = f.config({"/r/top/a", "/r/top/w16"});
  ASSERT_EQ(HDSWaPropertyModifier::setProperty(config.get(), f.properties({signal("/r/top/a", 1, 0, false, false, false, 1)})), 0);
  // w16 is shown but not in the file, so it gets no set call at all.
  EXPECT_EQ(config->log, (std::vector<std::string>{"begin", "set /r/top/a: DisplayName=FullPathName CellHeight=50 Radix=HEXRADIX",
                                                   "end", "unit 2000"}));
}

TEST(HDSWaPropertyModifier, GroupsAreWalkedAndAllChangesAreOneStep) {
  Fixture f;
  // Top-level children are a, group g (holding g2, then w16), virtual bus vb (holding f), divider
  // d and /r/gone, which the database lacks. The clock added by the modifier becomes child 5.
  const std::string wcfg = f.dir.write(
      "r.wcfg",
      "<wave_config><wave_state><UserUnit time=\"2000ps\"/></wave_state>"
      "<wvobject fp_name=\"/r/top/a\" type=\"logic\"/>"
      "<wvobject fp_name=\"g\" type=\"group\"><wvobject fp_name=\"g2\" type=\"group\"><wvobject fp_name=\"/r/top/w16\" type=\"array\"/></wvobject></wvobject>"
      "<wvobject fp_name=\"vb\" type=\"virtualbus\"><wvobject fp_name=\"/r/top/f\" type=\"array\"/></wvobject>"
      "<wvobject fp_name=\"d\" type=\"divider\"/><wvobject fp_name=\"/r/gone\" type=\"logic\"/></wave_config>");
  auto config = WVDAppInterface::WVDWaveConfigurationFile::load(f.wdb, wcfg);
  const std::string props = f.properties(
      {signal("/r/clk", 1, 0, false, false, true, 7), signal("/r/top/a", 1, 0, false, false, false, 1),
       signal("/r/top/w16", 16, 0, false, false, false, 1), signal("/r/top/f", 16, 14, true, true, false, 1),
       signal("/r/gone", 1, 0, false, false, false, 1)});
  ASSERT_EQ(HDSWaPropertyModifier::setProperty(config.get(), props), 0);
  const auto* node = config->getQSModel()->getConfiguration();
  ASSERT_EQ(node->getChildCount(), 6);  // the clock was added at the end
  // w16 sits two groups deep, so a property set on it shows that nested groups are walked.
  const QS_Model::WVDataObject* w16 = node->getChild(1)->getChild(0)->getChild(0);
  ASSERT_NE(w16->getProperty("Radix"), nullptr);
  EXPECT_EQ(*w16->getProperty("Radix"), "REALRADIX");
  EXPECT_EQ(node->getChild(2)->getChild(0)->getProperty("Radix"), nullptr);  // not walked inside a virtual bus
  // Child 4 is /r/gone, listed in the file but absent from the database.
  EXPECT_TRUE(node->getChild(4)->getProperties().empty());                   // no signal: nothing set
  EXPECT_EQ(*node->getChild(5)->getProperty("CustomSignalColor"), "#FFFF00");

  // Undo takes back every property of the macro; the clock wave added before it stays.
  ASSERT_TRUE(config->undo());
  EXPECT_EQ(w16->getProperty("Radix"), nullptr);
  EXPECT_TRUE(node->getChild(0)->getProperties().empty());
  // A single undo reverts the whole macro, but the clock added before it is still child 5.
  EXPECT_EQ(node->getChildCount(), 6);
}

TEST(HDSWaPropertyModifier, AStandardExceptionEndsTheCallWithTheMacroClosed) {
  Fixture f;
  MsgLogScope messages;
  const std::string props = f.properties(oneClock());
  auto config = f.config(kAllData);
  // The second setProperties throws, so the first wave is styled and the second is refused.
  config->throwAtSetProperties = 1;
  EXPECT_EQ(HDSWaPropertyModifier::setProperty(config.get(), props), -1);
  // The modifier stops at the first failure: no later wave is set and no user unit is written, but
  // "end" still closes the macro.
  EXPECT_EQ(config->log, (std::vector<std::string>{"begin",
                                                   "set /r/clk: DisplayName=FullPathName CellHeight=50 Radix=HEXRADIX "
                                                   "CustomSignalColor=#FFFF00 UseCustomSignalColor=true",
                                                   "end"}));
  EXPECT_FALSE(config->isInMacro());
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].getNumber(), "39-320");
  // The arguments are the property file path and the exception's what() text.
  EXPECT_EQ(messages.messages()[0].getArgs(), (std::vector<std::string>{props, "viewer refused"}));

  // A property file that cannot be read: no macro was opened, so none is closed.
  auto other = f.config(kAllData);
  // The file is never written, so reading it fails before any call reaches the configuration.
  EXPECT_EQ(HDSWaPropertyModifier::setProperty(other.get(), f.dir.file("none.wfv")), -1);
  EXPECT_TRUE(other->log.empty());
  // The read failure's own message number travels inside the second argument of the last logged
  // message.
  EXPECT_NE(messages.messages().back().getArgs()[1].find("39-161"), std::string::npos);
  // A null configuration also returns -1.
  EXPECT_EQ(HDSWaPropertyModifier::setProperty(nullptr, props), -1);

  // Anything else passes through, and the macro is still closed.
  auto third = f.config(kAllData);
  third->throwAtSetProperties = 0;
  third->throwNonStandard = true;
  // The int escapes setProperty rather than becoming -1, yet the log still ends in "end".
  EXPECT_THROW(HDSWaPropertyModifier::setProperty(third.get(), props), int);
  EXPECT_EQ(third->log.back(), "end");
  EXPECT_FALSE(third->isInMacro());
}
