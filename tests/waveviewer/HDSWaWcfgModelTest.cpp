/*
 * Checks how a wcfg object wraps one wave and how the model builds its objects and top modules
 * from a wave list. An object takes its type from the wave's width and can add a bit range to its
 * names. The model holds one object per wave and can replace, resize, clear and rebuild them,
 * keeping its wdb and wcfg paths across a clear. Setting the wcfg path loads an existing file, and
 * a malformed one throws.
 */
#include "waveviewer/HDSWaWcfgModel.h"

#include <gtest/gtest.h>

#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"
#include "tests/waveviewer/WcfgTestSupport.h"

namespace {

TEST(HDSWaWcfgObject, NamesTypesAndBusSuffix) {
  // Width picks the type: 1 is logic, above 1 an array, and 0 or less other. An array whose name
  // lacks a trailing range gets one, so a width of 16 adds "[15:0]". The display name takes the
  // range even where the object name, as with "a:b]c[", is left unchanged.
  struct Case {
    const char* name;
    const char* display;
    int width;
    HDSWaIWcfgObject::TYPE type;
    const char* objectName;
    const char* displayName;
  } cases[] = {
      {"a/b", "b", 1, HDSWaIWcfgObject::TYPE_LOGIC, "a/b", "b"},
      {"a/b[3:0]x", "b", 1, HDSWaIWcfgObject::TYPE_LOGIC, "a/b[3:0]x", "b"},
      {"top/sum", "sum", 16, HDSWaIWcfgObject::TYPE_ARRAY, "top/sum[15:0]", "sum[15:0]"},
      {"a/x[7:0]", "x[7:0]", 8, HDSWaIWcfgObject::TYPE_ARRAY, "a/x[7:0]", "x[7:0]"},
      {"a/x(3)", "x(3)", 8, HDSWaIWcfgObject::TYPE_ARRAY, "a/x(3)[7:0]", "x(3)[7:0]"},
      {"a:b]c[", "d", 8, HDSWaIWcfgObject::TYPE_ARRAY, "a:b]c[", "d[7:0]"},
      {"a/z", "z", 0, HDSWaIWcfgObject::TYPE_OTHER, "a/z", "z"},
      {"a/n", "n", -3, HDSWaIWcfgObject::TYPE_OTHER, "a/n", "n"},
  };
  for (const Case& c : cases) {
    TestWave w(c.name, c.width);
    w.display = c.display;
    HDSWaWcfgObject o(&w);
    EXPECT_EQ(o.getType(), c.type) << c.name;
    EXPECT_EQ(o.getFullName(), c.name);
    EXPECT_EQ(o.getObjectName(), c.objectName);
    EXPECT_EQ(o.getElementName(), c.objectName);
    EXPECT_EQ(o.getDisplayName(), c.displayName);
    EXPECT_EQ(o.getRadix(), HDSWaIWcfgObject::RADIX_HEX);
    EXPECT_FALSE(o.getFlag());
  }
}

// The constructor itself throws, so FAIL is reached only if it returns.
TEST(HDSWaWcfgObject, NullProbeThrows) {
  try {
    HDSWaWcfgObject o(nullptr);
    FAIL();
  } catch (const HEXAlgException& e) {
    EXPECT_STREQ(e.what(), "HDSWaWcfgObject: NULL probe");
  }
}

TEST(HDSWaWcfgModel, TopModulesFromWaveNames) {
  // Tops are each first path part, in first-seen order and listed once. A name without a slash, or
  // a lone "/", adds none, and a leading slash gives an empty top. When none are found,
  // "brindle_top" stands alone.
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> tops;
  } cases[] = {
      {{"top/a", "top/b", "sub/c", "d"}, {"top", "sub"}},
      {{"/x", "q/y"}, {"", "q"}},
      {{"/", "a", "b"}, {"brindle_top"}},
      {{}, {"brindle_top"}},
  };
  for (const Case& c : cases) {
    TestWaves waves;
    for (const auto& n : c.names) waves.add(n, 1);
    HDSWaWcfgModel model(waves.list());
    EXPECT_EQ(model.getTopModules(), c.tops);
    EXPECT_EQ(model.getObjectCount(), static_cast<int>(c.names.size()));
  }
}

TEST(HDSWaWcfgModel, ObjectsClearAndRebuild) {
  TestWaves waves;
  waves.add("t/a", 1);
  waves.add("t/b", 4);
  HDSWaWcfgModel model(waves.list());
  EXPECT_EQ(model.getObject(1)->getFullName(), "t/b");
  model.setWdbPath("x.wdb");
  model.setWcfgPath("/nonexistent/x.wcfg");
  // The replacement wraps the first wave, so slot 1 then names t/a with its own radix.
  HDSWaWcfgObject binary(waves.owned[0].get());
  binary.setRadix(HDSWaIWcfgObject::RADIX_BINARY);
  model.setObject(1, binary);
  EXPECT_EQ(model.getObject(1)->getFullName(), "t/a");
  EXPECT_EQ(model.getObject(1)->getRadix(), HDSWaIWcfgObject::RADIX_BINARY);
  model.setObjectCount(3);
  EXPECT_EQ(model.getObjectCount(), 3);
  // clear empties the objects and tops but keeps both paths. No document is loaded, because the
  // wcfg path does not exist.
  model.clear();
  EXPECT_EQ(model.getObjectCount(), 0);
  EXPECT_TRUE(model.getTopModules().empty());
  EXPECT_EQ(model.getWdbPath(), "x.wdb");
  EXPECT_EQ(model.getWcfgPath(), "/nonexistent/x.wcfg");
  TestWaves other;
  other.add("u/c", 1);
  model.createDefaultObjects(other.list());
  EXPECT_EQ(model.getObjectCount(), 1);
  EXPECT_EQ(model.getTopModules(), std::vector<std::string>{"u"});
  EXPECT_FALSE(model.getWcfgDocument());
}

TEST(HDSWaWcfgModel, LoadsAnExistingWcfgOnly) {
  TempDir dir;
  TestWaves waves;
  HDSWaWcfgModel model(waves.list());
  std::string old = dir.write("old.wcfg", "<wave_config><wvobject fp_name=\"t/a\"/></wave_config>");
  model.setWcfgPath(old);
  ASSERT_TRUE(model.getWcfgDocument());
  EXPECT_STREQ(model.getWcfgDocument()->getTagName(), "wave_config");
  // The pointer is kept to show that a path naming a directory leaves the loaded document in
  // place.
  HXMLWElementPtr held = model.getWcfgDocument();
  model.setWcfgPath(dir.path());  // a directory: the document stays
  EXPECT_EQ(model.getWcfgDocument(), held);
  EXPECT_EQ(model.getWcfgPath(), dir.path());
}

TEST(HDSWaWcfgModel, MalformedWcfgThrowsAndIsLeftUntouched) {
  TempDir dir;
  const std::string content = "<wave_config><wvobject fp_name=\"t/a\"></wave_config>\n";
  std::string path = dir.write("bad.wcfg", content);
  TestWaves waves;
  waves.add("t/a", 1);
  HDSWaWcfgModel model(waves.list());
  try {
    model.setWcfgPath(path);
    FAIL() << "a malformed configuration must not pass";
  } catch (const HEXUserException& e) {
    // The message carries the path as its only argument, and the context adds the line and the XML
    // parser's text.
    ASSERT_TRUE(e.getMessage());
    EXPECT_EQ(e.getMessage()->getId(), "@39-221@%s");
    EXPECT_EQ(e.getMessage()->getArgs(), std::vector<std::string>{path});
    ASSERT_TRUE(e.getContext());
    EXPECT_EQ(e.getContext()->format(),
              path + ":1: Opening and ending tag mismatch: wvobject line 1 and wave_config");
  }
  // The file is read back to show that the failed load wrote nothing to it.
  EXPECT_EQ(readFileText(path), content);
}

}  // namespace
