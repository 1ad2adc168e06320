// The live wave configuration: built from a database and a configuration file,
// changed in undoable steps, saved back; the database's objects and the base
// design manager that resolves names in it.
#include "platform/wvd/WVDWaveConfiguration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/msg/HEX.h"
#include "platform/wvd/SimBridgeObject.h"
#include "platform/wvd/WVDWaveConfigurationFile.h"
#include "platform/wvd/WVDWaveDatabase.h"
#include "platform/xml/HXMLWInterface.h"
#include "tests/support/TempDir.h"

using QS_Model::WVDataObject;
using WVDAppInterface::WVDWaveConfiguration;
using WVDAppInterface::WVDWaveConfigurationFile;
using WVDAppInterface::WVDWaveDatabase;

namespace {

// What the converter writes for /run/clk, /run/top/x (8 bits), /run/top/a b (a blank
// in the name), /run/top/r (a real) and a scope /run/top/u that also names a signal.
const char* const kDatabase =
    "$timescale 1ps $end\n$scope module run $end\n$var wire 1 ! clk $end\n"
    "$scope module top $end\n$var wire 8 \" x [7:0] $end\n$var wire 1 # a_b $end\n"
    "$var real 64 $ r $end\n$var wire 1 % u $end\n$scope module u $end\n$var wire 2 & inner [1:0] $end\n"
    "$upscope $end\n$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n";

// The configuration has four top-level waves, matching WVObjectSize 4. "/run/gone" has no variable
// in kDatabase. The zoom, note and cursor elements and the extra attribute are ones the save test
// expects to come back unchanged. The db_ref path is expected to be rewritten on save.
const char* const kWcfg = R"(<?xml version="1.0"?>
<wave_config>
  <wave_state><UserUnit time="20ps"/><zoom level="3"/></wave_state>
  <db_ref_list><db_ref path="old.wdb" id="1" type="auto"><top_modules><top_module name="run"/></top_modules></db_ref></db_ref_list>
  <WVObjectSize size="4"/>
  <wvobject fp_name="/run/top/x" type="array" db_ref_id="1">
    <obj_property name="Radix">HEXRADIX</obj_property>
    <obj_property name="CellHeight" extra="kept">50</obj_property>
  </wvobject>
  <wvobject fp_name="grp" type="group">
    <obj_property name="label">my group</obj_property>
    <wvobject fp_name="/run/top/a b" type="logic"/>
    <wvobject fp_name="/run/clk" type="logic"><note>user's</note></wvobject>
  </wvobject>
  <wvobject fp_name="div1" type="divider"/>
  <wvobject fp_name="/run/gone" type="logic"><obj_property name="Radix">BINARYRADIX</obj_property></wvobject>
  <cursor time="5"/>
</wave_config>
)";

// Turns an element tree into one line per element, depth-first, with two spaces of indent per
// level. Each line holds the tag, each attribute as name=value, and ": text" only when the text
// has a non-blank character. For example, an obj_property two levels down with name Radix and text
// HEXRADIX gives "    obj_property name=Radix: HEXRADIX".
std::vector<std::string> flatten(const HXMLWElement& e, int depth = 0) {
  std::vector<std::string> out;
  std::string line(static_cast<std::size_t>(depth) * 2, ' ');
  line += e.getTagName();
  for (int i = 0; i < e.getAttrCount(); ++i) line += std::string(" ") + e.getAttrName(i) + "=" + e.getAttrValue(e.getAttrName(i));
  const std::string text = e.getText();
  // Blank text between elements is left out, so indentation in a saved file cannot change the
  // comparison.
  if (text.find_first_not_of(" \t\r\n") != std::string::npos) line += ": " + text;
  out.push_back(line);
  // An element with no child list is a leaf and ends the recursion here.
  if (const auto* children = e.getChildList())
    for (const auto& c : *children)
      for (const std::string& l : flatten(*c, depth + 1)) out.push_back(l);
  return out;
}

// Saved files are compared by this structure, not byte for byte, so the XML declaration and the
// layout do not matter.
std::vector<std::string> flattenFile(const std::string& path) { return flatten(*HXMLWInterface::readFromFile(path)); }

// Lists only the direct children, as "type name". A group shows as one entry and its members are
// not listed.
std::vector<std::string> namesOf(const QS_Model::Configuration& c) {
  std::vector<std::string> out;
  for (int i = 0; i < c.getChildCount(); ++i) out.push_back(c.getChild(i)->getTypeWord() + " " + c.getChild(i)->getName());
  return out;
}

// Members are initialised in declaration order, so the temporary folder exists before both writes.
// Each test gets its own copy of run.wdb and run.wcfg.
struct Files {
  TempDir dir;
  std::string wdb = dir.write("run.wdb", kDatabase);
  std::string wcfg = dir.write("run.wcfg", kWcfg);
};

// "(none)" lets a test tell a missing property apart from one whose value is empty.
std::string property(const WVDataObject& o, const std::string& name) {
  const std::string* v = o.getProperty(name);
  return v ? *v : "(none)";
}

}  // namespace

TEST(WVDWaveDatabase, FindsObjectsByTheNameTheyAreStoredUnder) {
  Files f;
  auto db = WVDWaveDatabase::open(f.wdb);
  auto* x = db->findObject("/run/top/x");
  ASSERT_NE(x, nullptr);
  // The lookup ignores a missing leading slash and doubled slashes: all three spellings find the
  // same object.
  EXPECT_EQ(db->findObject("run/top/x"), x);
  EXPECT_EQ(db->findObject("//run//top/x"), x);
  auto* data = dynamic_cast<SimBridge::IDataObj*>(x);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->getBitWidth(), 8);
  EXPECT_EQ(data->getKindCode(), SimBridge::KIND_WIRE);
  // With both flags true the name is the leaf with its range, "x[7:0]". With both false it is the
  // full path.
  EXPECT_EQ(data->getFormattedName(true, true), "x[7:0]");
  EXPECT_EQ(data->getFormattedName(false, false), "/run/top/x");
  EXPECT_EQ(data->getText(), "wire /run/top/x [7:0]");
  EXPECT_EQ(data->getFormattedText(false, false), "/run/top/x");
  EXPECT_EQ(x->getParent(), db->findObject("/run/top"));
  EXPECT_EQ(db->findObject("/run/top")->getKindCode(), SimBridge::KIND_SCOPE);
  EXPECT_EQ(db->findObject("/run/top/r")->getKindCode(), SimBridge::KIND_REAL);
  // A signal and a scope of the same name: the signal is found.
  EXPECT_NE(dynamic_cast<SimBridge::IDataObj*>(db->findObject("/run/top/u")), nullptr);
  EXPECT_EQ(db->findObject("/run/top/missing"), nullptr);
  EXPECT_EQ(db->getTopScopeNames(), std::vector<std::string>{"run"});

  // The file keeps "a_b"; a configuration file's real name is learnt, and only a name of the same stored form.
  auto* ab = dynamic_cast<SimBridge::IDataObj*>(db->findObject("/run/top/a b"));
  ASSERT_NE(ab, nullptr);
  // learnName refuses a name whose stored form differs. "/run/top/a b" is accepted because its
  // stored form is "a_b".
  EXPECT_FALSE(db->learnName(ab, "/run/top/other"));
  EXPECT_TRUE(db->learnName(ab, "/run/top/a b"));
  // After learning, the object reports the configuration's name, and the stored name still finds
  // it.
  EXPECT_EQ(ab->getName(), "/run/top/a b");
  EXPECT_EQ(db->findObject("/run/top/a_b"), ab);
}

TEST(WVDWaveConfigurationFile, FromTheDatabaseAloneEverySignalInDeclarationOrder) {
  Files f;
  // An empty configuration path builds the list from the database alone. Each variable becomes one
  // wave, and scopes add none of their own. Here 1-bit wires are logic, wider wires are array, and
  // the real is other.
  auto config = WVDWaveConfigurationFile::load(f.wdb, "");
  const auto* node = config->getQSModel()->getConfiguration();
  EXPECT_EQ(namesOf(*node), (std::vector<std::string>{"logic /run/clk", "array /run/top/x", "logic /run/top/a_b",
                                                       "other /run/top/r", "logic /run/top/u", "array /run/top/u/inner"}));
  // Without a configuration file the user unit is 0.
  EXPECT_EQ(config->getUserUnit(), 0);
  EXPECT_EQ(config->getQSModel()->getDbRefList()[0].topModules, std::vector<std::string>{"run"});
  auto* wave = dynamic_cast<QS_Model::WVBridgeData*>(node->getChild(1));
  ASSERT_NE(wave, nullptr);
  // The wave is bridged to the database's own object, so the pointers compare equal.
  EXPECT_EQ(wave->getBridgedObject(), config->getDatabase().findObject("/run/top/x"));
}

TEST(WVDWaveConfigurationFile, FromAConfigurationFileItsWavesGroupsAndPropertiesAndNothingLostOnSave) {
  Files f;
  auto config = WVDWaveConfigurationFile::load(f.wdb, f.wcfg);
  const auto* node = config->getQSModel()->getConfiguration();
  EXPECT_EQ(namesOf(*node), (std::vector<std::string>{"array /run/top/x", "group grp", "divider div1", "other /run/gone"}));
  // The signal that is absent from the database becomes a WVNull whose type word is "other". It
  // still keeps its Radix property and is saved back as type logic.
  EXPECT_NE(dynamic_cast<QS_Model::WVNull*>(node->getChild(3)), nullptr);  // the database has no such signal
  EXPECT_EQ(property(*node->getChild(3), "Radix"), "BINARYRADIX");
  EXPECT_EQ(config->getUserUnit(), 20);
  const WVDataObject* group = node->getChild(1);
  ASSERT_EQ(group->getChildCount(), 2);
  // The group member keeps the configuration file's name, not the stored "a_b".
  EXPECT_EQ(group->getChild(0)->getName(), "/run/top/a b");
  EXPECT_EQ(group->getChild(0)->getParent(), group);
  EXPECT_NE(dynamic_cast<QS_Model::WVLogic*>(group->getChild(1)), nullptr);
  EXPECT_EQ(property(*node->getChild(0), "CellHeight"), "50");
  // A property the file did not set is not filled in with a default.
  EXPECT_EQ(property(*node->getChild(0), "WaveformStyle"), "(none)");

  const std::string saved = f.dir.file("out/saved.wcfg");
  // The saved file goes one folder down, so the database reference is written relative to it as
  // ../run.wdb.
  ASSERT_EQ(::mkdir(f.dir.file("out").c_str(), 0755), 0);
  WVDWaveConfigurationFile::save(*config, saved);
  // Element order, unknown elements, the extra attribute and WVObjectSize are all written back as
  // read.
  const std::vector<std::string> expected = {
      "wave_config",
      "  wave_state",
      "    UserUnit time=20ps",
      "    zoom level=3",
      "  db_ref_list",
      "    db_ref path=../run.wdb id=1 type=auto",
      "      top_modules",
      "        top_module name=run",
      "  WVObjectSize size=4",
      "  wvobject fp_name=/run/top/x type=array db_ref_id=1",
      "    obj_property name=Radix: HEXRADIX",
      "    obj_property name=CellHeight extra=kept: 50",
      "  wvobject fp_name=grp type=group",
      "    obj_property name=label: my group",
      "    wvobject fp_name=/run/top/a b type=logic",
      "    wvobject fp_name=/run/clk type=logic",
      "      note: user's",
      "  wvobject fp_name=div1 type=divider",
      "  wvobject fp_name=/run/gone type=logic",
      "    obj_property name=Radix: BINARYRADIX",
      "  cursor time=5",
  };
  EXPECT_EQ(flattenFile(saved), expected);

  // Read back, the saved file gives the same configuration again.
  auto again = WVDWaveConfigurationFile::load(f.wdb, saved);
  const std::string savedAgain = f.dir.file("out/again.wcfg");
  WVDWaveConfigurationFile::save(*again, savedAgain);
  EXPECT_EQ(flattenFile(savedAgain), expected);
}

TEST(WVDWaveConfigurationFile, UnreadableFilesAreNamed) {
  Files f;
  struct Case {
    std::string wcfg;
    std::string says;
  };
  // Every case rewrites the same bad.wcfg. Each message must name that path and also the reason.
  const Case cases[] = {
      {"<other/>", "it is not a wave configuration (its root element is 'other')"},
      {"<wave_config><wave_state><UserUnit time=\"fast\"/></wave_state></wave_config>", "the user unit 'fast'"},
      {"<wave_config><wvobject>", "not well-formed XML"},
  };
  for (const Case& c : cases) {
    const std::string path = f.dir.write("bad.wcfg", c.wcfg);
    try {
      WVDWaveConfigurationFile::load(f.wdb, path);
      ADD_FAILURE() << c.wcfg;
    } catch (const HEXUserException& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // A missing database fails the load even when the configuration file is good.
  EXPECT_THROW(WVDWaveConfigurationFile::load(f.dir.file("none.wdb"), f.wcfg), HEXUserException);
}

TEST(WVDWaveConfigurationFile, UserUnitsInPicoseconds) {
  // The number is followed by a unit, with an optional blank between them, and converted to
  // picoseconds. For example 2 ns is 2 × 1000 = 2000 and 1s is 10^12. Femtoseconds must divide
  // evenly: 4000fs gives 4.
  const std::pair<const char*, long long> good[] = {{"20ps", 20},   {"2 ns", 2000}, {"3us", 3000000}, {"1s", 1000000000000},
                                                    {"4000fs", 4}, {"-6ps", -6},   {"0ps", 0}};
  for (const auto& g : good) {
    // Preset to 99 so a successful parse that left the value unwritten would show.
    long long ps = 99;
    EXPECT_TRUE(WVDWaveConfigurationFile::parseTime(g.first, ps)) << g.first;
    EXPECT_EQ(ps, g.second) << g.first;
  }
  // These are refused: a missing number or unit, an unknown unit, 1500fs (not a whole picosecond),
  // a fraction, a leading blank, and values past the long long range. 9999999999s is about 10^22
  // ps.
  for (const char* bad : {"", "ps", "20", "20 px", "1500fs", "99999999999999999999ps", "9999999999s", "2.5ns", " 2ps"}) {
    long long ps = 0;
    EXPECT_FALSE(WVDWaveConfigurationFile::parseTime(bad, ps)) << bad;
  }
}

TEST(WVDWaveConfiguration, AMacroIsOneStepAndTheLastStepCanBeTakenBack) {
  Files f;
  auto config = WVDWaveConfigurationFile::load(f.wdb, f.wcfg);
  WVDataObject* x = config->getQSModel()->getConfiguration()->getChild(0);
  WVDataObject* ab = config->getQSModel()->getConfiguration()->getChild(1)->getChild(0);
  EXPECT_FALSE(config->canUndo());

  // The user unit is changed here as a step of its own.
  config->setUserUnit(2000);  // a change outside a macro is a step of its own
  EXPECT_TRUE(config->canUndo());
  config->beginMacro();
  config->setProperties({x}, {{"Radix", "REALRADIX"}, {"WaveformStyle", "STYLE_ANALOG"}});
  // Macros nest. Only the outermost endMacro closes the step, so isInMacro is still true after the
  // inner one.
  config->beginMacro();
  config->setProperties({x, ab}, {{"CellHeight", "50"}});
  config->endMacro();
  EXPECT_TRUE(config->isInMacro());
  EXPECT_FALSE(config->undo());  // not while a macro is open
  config->endMacro();
  config->endMacro();  // one too many: nothing happens
  EXPECT_EQ(property(*x, "Radix"), "REALRADIX");
  EXPECT_EQ(property(*ab, "CellHeight"), "50");

  // Undo takes back the whole macro as one step. WaveformStyle is removed, not left empty. x keeps
  // CellHeight 50 because it already had that value. ab loses its CellHeight.
  ASSERT_TRUE(config->undo());
  EXPECT_EQ(property(*x, "Radix"), "HEXRADIX");
  EXPECT_EQ(property(*x, "WaveformStyle"), "(none)");
  EXPECT_EQ(property(*x, "CellHeight"), "50");
  EXPECT_EQ(property(*ab, "CellHeight"), "(none)");
  // After the undo x holds Radix and CellHeight: 2 properties.
  EXPECT_EQ(x->getProperties().size(), 2u);
  EXPECT_EQ(config->getUserUnit(), 2000);  // one step back only
  // Only the last step can be taken back. The earlier user-unit step stays, and a second undo
  // fails.
  EXPECT_FALSE(config->undo());

  // A macro that changes nothing leaves the last step in place.
  config->setProperties({x}, {{"Radix", "OCTALRADIX"}});
  config->beginMacro();
  // Setting the value it already has is no change, so this macro records no step. The undo then
  // takes back the OCTALRADIX step made outside the macro.
  config->setProperties({x}, {{"Radix", "OCTALRADIX"}});
  config->endMacro();
  ASSERT_TRUE(config->undo());
  EXPECT_EQ(property(*x, "Radix"), "HEXRADIX");
}

TEST(WVDWaveConfiguration, AddedWavesGoWhereAskedAndTheirStepCanBeTakenBack) {
  Files f;
  auto config = WVDWaveConfigurationFile::load(f.wdb, f.wcfg);
  auto& db = config->getDatabase();
  const auto* node = config->getQSModel()->getConfiguration();
  WVDAppInterface::WVDTaskOptions task{{{"Radix", "BINARYRADIX"}}};
  // Position -1 appends, and the null entry in the object list adds nothing. The task options give
  // the new wave Radix BINARYRADIX.
  config->addWave({db.findObject("/run/top/r"), nullptr}, -1, 0, false, WVDAppInterface::WVDWaveDisplayOption(&task, false),
                  nullptr);
  SimBridge::IObject* scopeU = db.findObject("/run/top")->getChildren()[0];
  ASSERT_EQ(scopeU->getText(), "module /run/top/u");
  // Position 0 inserts at the front. With the option's flag true, a scope adds its signals.
  config->addWave({scopeU}, 0, 0, false,
                  WVDAppInterface::WVDWaveDisplayOption(nullptr, true), nullptr);  // the scope u: its one signal
  EXPECT_EQ(namesOf(*node), (std::vector<std::string>{"array /run/top/u/inner", "array /run/top/x", "group grp",
                                                       "divider div1", "other /run/gone", "other /run/top/r"}));
  EXPECT_EQ(property(*node->getChild(5), "Radix"), "BINARYRADIX");
  // The inserted wave had no task options, so it has no properties.
  EXPECT_EQ(node->getChild(0)->getProperties().size(), 0u);

  // The objects of the configuration, for the design manager: every wave with a signal, inside groups too.
  std::set<QS_Model::IDesignManager::SelectedObject> objects;
  // Groups are searched for their members. The divider, the group and /run/gone add nothing, and
  // the set returns the names sorted.
  config->getQSModel()->getObjectSet(objects);
  std::vector<std::string> names;
  for (const auto& o : objects) names.push_back(o.name + (o.object ? "" : " (no object)"));
  EXPECT_EQ(names, (std::vector<std::string>{"/run/clk", "/run/top/a b", "/run/top/r", "/run/top/u/inner", "/run/top/x"}));

  // Undo removes only the last addition, the inner wave: 6 waves become 5, and /run/top/r stays.
  ASSERT_TRUE(config->undo());
  EXPECT_EQ(node->getChildCount(), 5);
  EXPECT_EQ(node->getChild(0)->getName(), "/run/top/x");
}

TEST(WVDWaveConfiguration, ObjectsOfAnotherConfigurationAreRefusedWithNothingChanged) {
  Files f;
  auto config = WVDWaveConfigurationFile::load(f.wdb, f.wcfg);
  auto other = WVDWaveConfigurationFile::load(f.wdb, f.wcfg);
  WVDataObject* mine = config->getQSModel()->getConfiguration()->getChild(0);
  WVDataObject* theirs = other->getQSModel()->getConfiguration()->getChild(0);
  // One foreign object fails the whole call before any change. The owned object listed first keeps
  // HEXRADIX, and no step is recorded.
  EXPECT_THROW(config->setProperties({mine, theirs}, {{"Radix", "OCTALRADIX"}}), HEXAlgException);
  // A null object is refused the same way.
  EXPECT_THROW(config->setProperties({nullptr}, {{"Radix", "OCTALRADIX"}}), HEXAlgException);
  EXPECT_EQ(property(*mine, "Radix"), "HEXRADIX");
  EXPECT_FALSE(config->canUndo());
}

TEST(RSDWaveDesignManager, ResolvesNamesInTheReferencedDatabases) {
  Files f;
  auto config = WVDWaveConfigurationFile::load(f.wdb, "");
  const QS_Model::Model& model = *config->getQSModel();
  const QS_Model::IDesignManager& dm = *model.getDesignManager();
  const QS_Model::DbRefList& refs = model.getDbRefList();
  auto& db = config->getDatabase();
  // Names resolve only through the referenced databases. An empty reference list resolves nothing.
  EXPECT_EQ(dm.getObject(refs, "/run/clk"), db.findObject("/run/clk"));
  EXPECT_EQ(dm.getObject(refs, "/run/none"), nullptr);
  EXPECT_EQ(dm.getObject({}, "/run/clk"), nullptr);
  // Names that do not resolve are dropped, and the rest keep their order.
  EXPECT_EQ(dm.getObjects(refs, {"/run/top/x", "/none", "/run/clk"}),
            (std::vector<SimBridge::IObject*>{db.findObject("/run/top/x"), db.findObject("/run/clk")}));
  std::vector<std::string> matched;
  // The pattern matches stored names ("a_b", not "a b") and "*" runs across "/" into u/inner.
  // "/run/top/u" comes twice because a signal and a scope share it. x is left out because x falls
  // outside [a-u].
  for (auto* o : dm.getObjectsForTcl(refs, "/run/top/[a-u]*")) matched.push_back(o->getName());
  EXPECT_EQ(matched, (std::vector<std::string>{"/run/top/u", "/run/top/a_b", "/run/top/r", "/run/top/u",
                                                "/run/top/u/inner"}));
  // A new configuration takes its data from the first resolvable database, or nullptr when the
  // reference list is empty.
  EXPECT_EQ(dm.getDataSourceForNewWcfg(refs), &db);
  EXPECT_EQ(dm.getDataSourceForNewWcfg({}), nullptr);
  EXPECT_EQ(dm.getObjectName(&db, db.findObject("/run/top/x")), "/run/top/x");
  EXPECT_TRUE(dm.isHostRunning());
}
