/*
 * Tests the project IP layer: four-part versioned identifiers, the shipped core catalogue and one
 * named by an environment variable, and the per-project manager that creates IP instances scoped
 * to a DSP source, applies parameter values, writes each instance's .xci file and HDL stub, and
 * finds instances again from their files. The IPCatalogue fixture builds a temporary project with
 * one DSP source in a file set, and each test drives the manager through createScoped or directly.
 * Several tests then open the project again in a fresh database, so what they check comes from the
 * files on disk alone.
 */
#include "platform/acg/HACGIPMgr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/acg/HACGCatalog.h"
#include "platform/acg/HACGIPInst.h"
#include "platform/acg/HACGPComponent.h"
#include "platform/acg/HACGVersionedIdentifier.h"
#include "platform/acg/HRSBMoParamValue.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDDAUtils.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/HEX.h"
#include "platform/st/HSTSmartMap.h"
#include "platform/ut/HUTFile.h"
#include "platform/xml/HXMLWInterface.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VcdTools.h"

namespace {

// Two shipped cores: the multiplier is createScoped's default core, the FIFO the second core the
// tests create.
const HACGVersionedIdentifier kMult("tarvon.com:ip:dsp_mult:1.2");
const HACGVersionedIdentifier kFifo("tarvon.com:ip:dsp_fifo:2.0");

using ParamMap = HSTSmartMap<HACGParamId, HRSBMoParamValue>;

// name -> (value, source) as the IP file holds them.
std::map<std::string, std::pair<std::string, std::string>> readParams(const std::string& xci) {
  // Every child of the root is taken as a parameter, keyed by its Name; a later child with the
  // same Name replaces the earlier pair.
  std::map<std::string, std::pair<std::string, std::string>> out;
  const HXMLWElementPtr root = HXMLWInterface::readFromFile(xci);
  for (const auto& p : *root->getChildList())
    out[p->getAttrValue("Name")] = {p->getAttrValue("Value"), p->getAttrValue("ValueSource")};
  return out;
}

// Members initialise in declaration order, and that order is load-bearing: ipDir needs dir,
// sources needs db, and mgr needs sources, so reordering the fields would use them before they
// exist.
class IPCatalogue : public ::testing::Test {
protected:
  void SetUp() override {
    // Registered before the source is added, so that addSrcFile gives the DSP source a composite
    // file; the assertion below checks exactly that.
    HDDAUtils::registerCompositeFileCtor(HDDATypes::SFT_DSP,
                                         [](HDDASrcFile* src) { return new HDDACompositeFile(src); });
    // The model file is written first so the source added below names a real file, and the IP
    // folder is made because creation refuses one that does not exist.
    dir.write("dsp/filt.slx", "model");
    ::mkdir(ipDir.c_str(), 0755);
    source = sources->addSrcFile(dir.file("dsp/filt.slx"), sft(HDDATypes::SFT_DSP));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->getCompositeFile(), nullptr);
  }

  // Messages are cleared first, so each call's list holds only that call's messages; the folder,
  // the composite and the status are always the fixture's.
  HACGIPInst* createScoped(const std::string& module, const HACGVersionedIdentifier& id = kMult) {
    messages.clear();
    return mgr->createDSPScopedIP(id, module, ipDir, source->getCompositeFile(), messages, status);
  }

  MsgLogScope log;
  // With no path given the variable is unset, so the shipped catalogue is the one read unless a
  // test names another.
  ScopedEnv catalogue{HACGCatalog::PATH_VARIABLE, nullptr};
  TempDir dir;
  std::string ipDir = dir.file("dsp/ip");
  HDDASrcDB db;
  HADAFileSet* sources = db.getFileMgr()->createFileSet("sources_1", 0, true);
  HACGIPMgr* mgr = HACGIPMgr::getIPMgr(sources);
  HDDASrcFile* source = nullptr;
  HSTVector<std::string> messages;
  HDGUIStatus status;
};

// A valid identifier splits into vendor, library, name and version, and compares equal to one
// built from those four parts.
TEST(HACGVersionedIdentifier, ReadsExactlyFourNonEmptyParts) {
  const HACGVersionedIdentifier id("tarvon.com:ip:dsp_fifo:2.0");
  EXPECT_TRUE(id.isValid());
  EXPECT_EQ(id.getVendor(), "tarvon.com");
  EXPECT_EQ(id.getLibrary(), "ip");
  EXPECT_EQ(id.getName(), "dsp_fifo");
  EXPECT_EQ(id.getVersion(), "2.0");
  EXPECT_EQ(id.toString(), "tarvon.com:ip:dsp_fifo:2.0");
  EXPECT_EQ(id, HACGVersionedIdentifier("tarvon.com", "ip", "dsp_fifo", "2.0"));
  // Empty text, three or five parts, or any empty part make an identifier invalid, yet toString
  // still returns the text exactly as given.
  for (const char* bad : {"", "a:b:c", "a:b:c:d:e", "a::c:d", ":b:c:d", "a:b:c:"}) {
    EXPECT_FALSE(HACGVersionedIdentifier(bad).isValid()) << bad;
    EXPECT_EQ(HACGVersionedIdentifier(bad).toString(), bad);
  }
}

// The DSP tool names these cores and parameters; they must not drift.
TEST(HACGCatalog, TheShippedCatalogueHoldsTheDspCores) {
  ScopedEnv unset(HACGCatalog::PATH_VARIABLE, nullptr);
  const auto catalog = HACGCatalog::get();
  // Exactly three cores; the table below lists every parameter each one must have.
  ASSERT_EQ(catalog->getCores().size(), 3u);
  const struct {
    const char* core;
    const char* param;
    const char* legal;
    const char* def;
  } expected[] = {
      {"tarvon.com:ip:dsp_mult:1.2", "A_Width", "an integer from 1 to 64", "16"},
      {"tarvon.com:ip:dsp_mult:1.2", "B_Width", "an integer from 1 to 64", "16"},
      {"tarvon.com:ip:dsp_mult:1.2", "Output_Width", "an integer from 1 to 128", "32"},
      {"tarvon.com:ip:dsp_mult:1.2", "Pipeline_Stages", "an integer from 0 to 8", "3"},
      {"tarvon.com:ip:dsp_mult:1.2", "Multiplier_Type", "one of Auto, Logic, DSP_Block", "Auto"},
      {"tarvon.com:ip:dsp_fifo:2.0", "Data_Width", "an integer from 1 to 1024", "16"},
      {"tarvon.com:ip:dsp_fifo:2.0", "Depth", "one of 16, 32, 64, 128, 256, 512, 1024, 2048, 4096", "512"},
      {"tarvon.com:ip:dsp_fifo:2.0", "Memory_Type", "one of Auto, Block, Distributed", "Auto"},
      {"tarvon.com:ip:dsp_dds:3.1", "Phase_Width", "an integer from 8 to 48", "24"},
      {"tarvon.com:ip:dsp_dds:3.1", "Output_Width", "an integer from 4 to 32", "16"},
      {"tarvon.com:ip:dsp_dds:3.1", "Output_Selection", "one of Sine, Cosine, Sine_and_Cosine", "Sine"},
  };
  // Counts the rows per core, so the last check can prove no core has a parameter the table leaves
  // out.
  std::map<std::string, std::size_t> counts;
  for (const auto& e : expected) {
    const auto core = catalog->findCore(HACGVersionedIdentifier(e.core));
    ASSERT_NE(core, nullptr) << e.core;
    // findParam gives the parameter's index in params, negative when the name is absent.
    const int i = core->findParam(e.param);
    ASSERT_GE(i, 0) << e.core << " " << e.param;
    const HACGParamDef& p = core->params[static_cast<std::size_t>(i)];
    EXPECT_EQ(p.describeLegalValues(), e.legal) << e.param;
    EXPECT_EQ(p.defaultValue, e.def) << e.param;
    ++counts[e.core];
  }
  // For example the multiplier has five rows above, so its params must number exactly five.
  for (const auto& core : catalog->getCores()) EXPECT_EQ(core->params.size(), counts[core->id.toString()]);
}

TEST(HACGCatalog, AnotherCatalogueIsNamedByTheVariableAndCheckedOnReading) {
  TempDir dir;
  const std::string head = "<IPCatalog><Core Vendor=\"v\" Library=\"l\" Name=\"n\" Version=\"1\">";
  const std::string tail = "</Core></IPCatalog>";
  // Min and Max may be negative, and a default equal to Min is legal.
  const std::string good = dir.write("good.xml", head + "<Parameter Name=\"W\" Type=\"integer\" Min=\"-4\" Max=\"4\" "
                                                        "Default=\"-4\"/><Port Name=\"p\" Direction=\"out\" "
                                                        "Width=\"7\"/>" + tail);
  {
    ScopedEnv other(HACGCatalog::PATH_VARIABLE, good.c_str());
    EXPECT_EQ(HACGCatalog::getPath(), good);
    const auto catalog = HACGCatalog::get();
    ASSERT_EQ(catalog->getCores().size(), 1u);
    EXPECT_TRUE(catalog->getCores()[0]->params[0].accepts("-4"));
    // Integer text must be in plain form: "-0" is refused even though its value lies in range.
    EXPECT_FALSE(catalog->getCores()[0]->params[0].accepts("-0"));
  }
  // Each must be refused: a default out of range, Min above Max, an unknown type, a repeated
  // choice, a repeated parameter, a non-numeric or unknown port width or direction, a repeated
  // core, a core without a version, a wrong root, a DOCTYPE declaring an entity, and unclosed XML.
  const std::string bad[] = {
      head + "<Parameter Name=\"W\" Type=\"integer\" Min=\"1\" Max=\"4\" Default=\"5\"/>" + tail,
      head + "<Parameter Name=\"W\" Type=\"integer\" Min=\"4\" Max=\"1\" Default=\"2\"/>" + tail,
      head + "<Parameter Name=\"W\" Type=\"real\" Default=\"1\"/>" + tail,
      head + "<Parameter Name=\"C\" Type=\"choice\" Default=\"a\"><Choice>a</Choice><Choice>a</Choice></Parameter>" +
          tail,
      head + "<Parameter Name=\"C\" Type=\"choice\" Default=\"a\"><Choice>a</Choice></Parameter><Parameter "
             "Name=\"C\" Type=\"choice\" Default=\"a\"><Choice>a</Choice></Parameter>" + tail,
      head + "<Port Name=\"p\" Direction=\"in\" Width=\"Missing\"/>" + tail,
      head + "<Port Name=\"p\" Direction=\"sideways\" Width=\"1\"/>" + tail,
      head + tail + head + tail,
      "<IPCatalog><Core Vendor=\"v\" Library=\"l\" Name=\"n\"/></IPCatalog>",
      "<Catalog/>",
      "<?xml version=\"1.0\"?><!DOCTYPE IPCatalog [<!ENTITY e \"x\">]><IPCatalog/>",
      "<IPCatalog>",
  };
  // Each text overwrites the same file; the exception must name that file's path so the user can
  // find it.
  for (const std::string& text : bad) {
    const std::string path = dir.write("bad.xml", text);
    try {
      HACGCatalog::load(path);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const HEXDataException& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(HACGCatalog::load(dir.file("missing.xml")), HEXDataException);
}

// The manager belongs to the project: any file set of the same database reaches it, another
// database has its own, and no manager comes from a null set or one built without a project.
TEST_F(IPCatalogue, OneManagerPerProjectReachedFromAnyFileSet) {
  HADAFileSet* sim = db.getFileMgr()->createFileSet("sim_1", 3, true);
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(HACGIPMgr::getIPMgr(sim), mgr);
  EXPECT_EQ(db.getIPMgr(), mgr);
  HDDASrcDB other;
  EXPECT_NE(HACGIPMgr::getIPMgr(other.getFileMgr()->createFileSet("sources_1", 0, true)), mgr);
  EXPECT_EQ(HACGIPMgr::getIPMgr(nullptr), nullptr);
  HADAFileSet loose("loose", 0, nullptr);
  EXPECT_EQ(HACGIPMgr::getIPMgr(&loose), nullptr);
}

// A fresh instance is written at once, with every parameter at its catalogue default.
TEST_F(IPCatalogue, CreatesAScopedIPWithItsFilesAtTheDefaults) {
  HACGIPInst* inst = createScoped("mult0");
  ASSERT_NE(inst, nullptr) << (messages.empty() ? "" : messages[0]);
  // The layout is IP folder, then a folder named after the module, then the module name with .xci.
  EXPECT_EQ(inst->getIPFilePath(), ipDir + "/mult0/mult0.xci");
  EXPECT_EQ(inst->getModuleName(), "mult0");
  EXPECT_EQ(inst->getIdentifier(), kMult);
  EXPECT_TRUE(inst->isScoped());
  // A scoped instance's scope is the path of the DSP source it was created for.
  EXPECT_EQ(inst->getScope(), source->getPath());
  ASSERT_NE(inst->getComponentInstance(), nullptr);
  EXPECT_EQ(inst->getComponentInstance()->getIdentifier(), kMult);

  const HXMLWElementPtr root = HXMLWInterface::readFromFile(inst->getIPFilePath());
  EXPECT_STREQ(root->getTagName(), "IPInstance");
  EXPECT_STREQ(root->getAttrValue("ModuleName"), "mult0");
  EXPECT_STREQ(root->getAttrValue("Vendor"), "tarvon.com");
  EXPECT_STREQ(root->getAttrValue("Library"), "ip");
  EXPECT_STREQ(root->getAttrValue("Name"), "dsp_mult");
  EXPECT_STREQ(root->getAttrValue("Version"), "1.2");
  EXPECT_STREQ(root->getAttrValue("Scoped"), "true");
  const auto params = readParams(inst->getIPFilePath());
  // All five multiplier parameters, each marked as coming from the default.
  EXPECT_EQ(params, (std::map<std::string, std::pair<std::string, std::string>>{
                        {"A_Width", {"16", "default"}},
                        {"B_Width", {"16", "default"}},
                        {"Output_Width", {"32", "default"}},
                        {"Pipeline_Stages", {"3", "default"}},
                        {"Multiplier_Type", {"Auto", "default"}}}));
  EXPECT_EQ(inst->getStubFilePath(), ipDir + "/mult0/mult0_stub.vhd");
  // A default A_Width of 16 gives a port of bits 15 downto 0.
  EXPECT_NE(readFileText(inst->getStubFilePath()).find("A : in std_logic_vector(15 downto 0)"), std::string::npos);
  EXPECT_TRUE(messages.empty());
  // Success leaves no message, neither returned nor logged.
  EXPECT_TRUE(log.messages().empty());
}

// Valid values are applied; each refused value is reported with the parameter's name, and the
// all-or-nothing flag decides whether the valid values beside it still land.
TEST_F(IPCatalogue, AppliesValidValuesAndRefusesTheRestNamingThem) {
  HACGIPInst* inst = createScoped("mult0");
  ASSERT_NE(inst, nullptr);
  HACGPComponent* comp = inst->getComponentInstance();
  const HACGParamId width = comp->findParameterId("A_Width");
  const HACGParamId type = comp->findParameterId("Multiplier_Type");
  ASSERT_TRUE(width.isValid());
  // Depth belongs to the FIFO core, and lookup is case-sensitive.
  EXPECT_FALSE(comp->findParameterId("Depth").isValid());
  EXPECT_FALSE(comp->findParameterId("a_width").isValid());

  HSTVector<ComMsgMgrInstance> out;
  // With the last argument false the values change in memory only; the file keeps 16 until
  // writeFiles is called below.
  EXPECT_TRUE(inst->setAndApplyUserParamValues(
      {{width, HRSBMoParamValue("24", HRSBMoParamValue::SOURCE_USER)},
       {type, HRSBMoParamValue("DSP_Block", HRSBMoParamValue::SOURCE_USER)}},
      out, true, false));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(comp->getParameterValue("A_Width")->getValue(), "24");
  EXPECT_EQ(comp->getParameterValue(type)->getValueSource(), HRSBMoParamValue::SOURCE_USER);
  // Not written until asked.
  EXPECT_EQ(readParams(inst->getIPFilePath())["A_Width"].first, "16");
  ASSERT_TRUE(inst->writeFiles());
  EXPECT_EQ(readParams(inst->getIPFilePath())["A_Width"], std::make_pair(std::string("24"), std::string("user")));
  // A_Width of 24 gives bits 23 downto 0 in the rewritten stub.
  EXPECT_NE(readFileText(inst->getStubFilePath()).find("A : in std_logic_vector(23 downto 0)"), std::string::npos);

  // A Depth of the FIFO core, which the multiplier instance does not own.
  const HACGParamId fifoDepth = HACGParamId(kFifo, "Depth");
  const struct {
    HACGParamId id;
    std::string value;
    std::string msgId;
    std::string named;  // the parameter as the message names it
  } refused[] = {
      {width, "0", "@39-240@%s%s", "A_Width"},          {width, "65", "@39-240@%s%s", "A_Width"},
      {width, "-1", "@39-240@%s%s", "A_Width"},         {width, "16.0", "@39-240@%s%s", "A_Width"},
      {width, " 16", "@39-240@%s%s", "A_Width"},        {width, "016", "@39-240@%s%s", "A_Width"},
      {width, "0x10", "@39-240@%s%s", "A_Width"},       {width, "", "@39-240@%s%s", "A_Width"},
      {width, "99999999999999999999", "@39-240@%s%s", "A_Width"},
      {type, "dsp_block", "@39-240@%s%s", "Multiplier_Type"},
      {type, "Auto ", "@39-240@%s%s", "Multiplier_Type"},
      {HACGParamId(), "1", "@39-241@%s%s", ""},         {fifoDepth, "16", "@39-241@%s%s", "Depth"},
      {HACGParamId(kMult, "No_Such"), "1", "@39-241@%s%s", "No_Such"},
  };
  // Each refused value is sent together with a legal Pipeline_Stages value, to see whether that
  // legal value is applied.
  const HACGParamId stages = comp->findParameterId("Pipeline_Stages");
  for (const auto& r : refused) {
    // The third argument is all or nothing; the fourth, true here, writes the file, which the read
    // below checks.
    for (const bool allOrNothing : {true, false}) {
      HSTVector<ComMsgMgrInstance> msgs;
      const ParamMap values{{r.id, HRSBMoParamValue(r.value, 2)},
                            {stages, HRSBMoParamValue(allOrNothing ? "5" : "6", 2)}};
      EXPECT_FALSE(inst->setAndApplyUserParamValues(values, msgs, allOrNothing, true)) << r.value;
      ASSERT_FALSE(msgs.empty()) << r.value;
      EXPECT_EQ(msgs[0].getId(), r.msgId) << r.value;
      EXPECT_EQ(msgs[0].getSeverity(), ComMsgMgr::MSG_ERROR);
      const std::string text = msgs[0].getText();
      EXPECT_NE(text.find(r.named), std::string::npos) << text;
      // Refusals of this id quote the refused value, as in '065'; the other id names only the
      // parameter.
      if (r.msgId == "@39-240@%s%s") {
        EXPECT_NE(text.find("'" + r.value + "'"), std::string::npos) << text;
      }
      // All or nothing: the valid value next to a refused one is not set either.
      EXPECT_EQ(comp->getParameterValue(stages)->getValue(), allOrNothing ? "3" : "6") << r.value;
      EXPECT_EQ(readParams(inst->getIPFilePath())["Pipeline_Stages"].first, allOrNothing ? "3" : "6");
      // In all-or-nothing mode a further message closes the list; otherwise the last message is
      // the refusal itself.
      EXPECT_EQ(msgs.back().getId(), allOrNothing ? "@39-242@%s" : r.msgId);
      // Stages goes back to 3 in memory and on disk, so the next case starts from the same state.
      inst->setAndApplyUserParamValues({{stages, HRSBMoParamValue("3", 0)}}, msgs, true, true);
    }
  }
  // None of the refusals touched A_Width, still 24 from the accepted call.
  EXPECT_EQ(comp->getParameterValue("A_Width")->getValue(), "24");
}

// Names must be plain identifiers: refused are empty, a leading digit, spaces, path characters,
// doubled, leading or trailing underscores, the reserved words listed, control and non-ASCII
// bytes, and 201 characters, while 200 pass.
TEST_F(IPCatalogue, ModuleNamesMustBePlainHdlIdentifiers) {
  const std::string refused[] = {"",        "1abc",   "a b",      "a/b",    "..",     "a__b",   "a_",
                                 "_a",      "entity", "Module",   "wire",   "a\nb",   "a$b",    "a{b}",
                                 "a'b",     "a\"b",   "\xc3\xbc", "a\x01", std::string(201, 'a')};
  for (const std::string& name : refused) {
    EXPECT_EQ(createScoped(name), nullptr) << name;
    // One message per refused name, and it mentions the module name.
    ASSERT_EQ(messages.size(), 1u) << name;
    EXPECT_NE(messages[0].find("module name"), std::string::npos) << messages[0];
    // Nothing shown raw that a terminal could take for a command.
    EXPECT_EQ(messages[0].find('\n'), std::string::npos);
    EXPECT_EQ(messages[0].find('\x01'), std::string::npos);
  }
  EXPECT_NE(createScoped("Mult_2a"), nullptr);
  EXPECT_NE(createScoped(std::string(200, 'a')), nullptr);
  // Only the two accepted names made folders; no refused name left anything in the IP folder.
  std::unique_ptr<HUTFileIter> it = HUTFile(ipDir).createFileIter();
  std::vector<std::string> made;
  for (; it->isValid(); it->next()) made.push_back(it->getPath());
  EXPECT_EQ(made, (std::vector<std::string>{ipDir + "/Mult_2a", ipDir + "/" + std::string(200, 'a')}));
}

// Each failure returns no instance and exactly one message saying why.
TEST_F(IPCatalogue, CreationFailuresSayWhy) {
  const struct {
    HACGVersionedIdentifier id;
    std::string ipDir;
    bool withSource;
    std::string why;
  } cases[] = {
      {HACGVersionedIdentifier("tarvon.com:ip:dsp_mult:9.9"), ipDir, true, "has no core"},
      {HACGVersionedIdentifier("tarvon.com:ip:dsp_mult"), ipDir, true, "not a complete IP identity"},
      {kMult, dir.file("nowhere"), true, "does not exist"},
      {kMult, "", true, "does not exist"},
      {kMult, ipDir, false, "no DSP source"},
  };
  // The cases are an unknown version, a three-part identifier, a missing or empty IP folder, and
  // no DSP composite.
  for (const auto& c : cases) {
    messages.clear();
    EXPECT_EQ(mgr->createDSPScopedIP(c.id, "m", c.ipDir, c.withSource ? source->getCompositeFile() : nullptr,
                                     messages, status),
              nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(c.why), std::string::npos) << messages[0];
  }
  // A catalogue that cannot be read fails creation, and the message names the catalogue file.
  const std::string broken = dir.write("broken.xml", "<IPCatalog><Core/></IPCatalog>");
  ScopedEnv other(HACGCatalog::PATH_VARIABLE, broken.c_str());
  EXPECT_EQ(createScoped("m"), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(broken), std::string::npos) << messages[0];
}

// A module folder that is a symbolic link is refused, and nothing appears in the folder it points
// to.
TEST_F(IPCatalogue, AFolderPlantedAsALinkIsNotWrittenThrough) {
  TempDir outside;
  ASSERT_EQ(::symlink(outside.path().c_str(), (ipDir + "/mult0").c_str()), 0);
  EXPECT_EQ(createScoped("mult0"), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("link"), std::string::npos) << messages[0];
  EXPECT_EQ(HUTFile(outside.path()).createFileIter()->isValid(), false);
  // A plain file where the module folder would go is refused too, and keeps its content.
  dir.write("dsp/ip/fifo0", "a file");
  EXPECT_EQ(createScoped("fifo0", kFifo), nullptr);
  EXPECT_EQ(readFileText(ipDir + "/fifo0"), "a file");
}

// Instances are found by their .xci path; a path through ".." reaches the same instance, and
// unknown or empty paths give none.
TEST_F(IPCatalogue, FindsInstancesByTheirFileAndReadsUnknownOnesBack) {
  HACGIPInst* inst = createScoped("fifo0", kFifo);
  ASSERT_NE(inst, nullptr);
  HSTVector<ComMsgMgrInstance> out;
  const HACGPComponent* comp = inst->getComponentInstance();
  ASSERT_TRUE(inst->setAndApplyUserParamValues({{comp->findParameterId("Depth"), HRSBMoParamValue("4096", 2)}},
                                               out, true, true));
  EXPECT_EQ(mgr->findIPInst(inst->getIPFilePath()), inst);
  EXPECT_EQ(mgr->findIPInst(ipDir + "/fifo0/../fifo0/fifo0.xci"), inst);
  EXPECT_EQ(mgr->findIPInst(ipDir + "/none/none.xci"), nullptr);
  EXPECT_EQ(mgr->findIPInst(""), nullptr);
  // Creating it again renews the same instance, back at the defaults.
  EXPECT_EQ(createScoped("fifo0", kFifo), inst);
  EXPECT_EQ(comp->getParameterValue("Depth")->getValue(), "512");
  ASSERT_TRUE(inst->setAndApplyUserParamValues({{comp->findParameterId("Depth"), HRSBMoParamValue("4096", 2)}},
                                               out, true, true));

  // The project opened again: the file is the member of its DSP source.
  dir.write("dsp/filt.bxml", "<Root><CompositeFile>\n<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n"
                             "<File Name=\"ip/fifo0/fifo0.xci\" Type=\"IP\"/>\n</FileCollection>\n"
                             "</CompositeFile></Root>\n");
  // The source's collection lists the .xci relative to the source's folder, so this fresh database
  // reaches it without creating anything.
  HDDASrcDB reopened;
  HADAFileSet* set = reopened.getFileMgr()->createFileSet("sources_1", 0, true);
  HDDASrcFile* src = set->addSrcFile(dir.file("dsp/filt.slx"), sft(HDDATypes::SFT_DSP));
  HACGIPInst* again = reopened.getIPMgr()->findIPInst(inst->getIPFilePath());
  ASSERT_NE(again, nullptr);
  // A different object, read from the file: it keeps the set Depth with its source, while
  // Data_Width keeps its default's source.
  EXPECT_NE(again, inst);
  EXPECT_EQ(again->getModuleName(), "fifo0");
  EXPECT_EQ(again->getIdentifier(), kFifo);
  EXPECT_TRUE(again->isScoped());
  EXPECT_EQ(again->getScope(), src->getPath());
  EXPECT_EQ(again->getComponentInstance()->getParameterValue("Depth")->getValue(), "4096");
  EXPECT_EQ(again->getComponentInstance()->getParameterValue("Depth")->getValueSource(), 2);
  EXPECT_EQ(again->getComponentInstance()->getParameterValue("Data_Width")->getValueSource(), 0);
}

// An .xci file that is malformed or disagrees with the catalogue or its own path yields no
// instance and one logged message naming the reason.
TEST_F(IPCatalogue, AnIPFileThatCannotBeUsedIsNotRead) {
  const std::string head = "<IPInstance ModuleName=\"m\" Vendor=\"tarvon.com\" Library=\"ip\" Name=\"dsp_mult\" "
                           "Version=\"1.2\" Scoped=\"true\">";
  const std::string param = "<Parameter Name=\"A_Width\" Value=\"20\" ValueSource=\"user\"/>";
  const struct {
    std::string text;
    std::string why;
  } cases[] = {
      {head + "</IPInstance", "well-formed"},
      {"<Other/>", "root element"},
      {head + "<Parameter Name=\"A_Width\" Value=\"65\" ValueSource=\"user\"/></IPInstance>", "'65'"},
      {head + "<Parameter Name=\"Depth\" Value=\"16\" ValueSource=\"user\"/></IPInstance>", "Depth"},
      {head + param + param + "</IPInstance>", "twice"},
      {head + "<Parameter Name=\"A_Width\" Value=\"20\" ValueSource=\"magic\"/></IPInstance>", "value source"},
      {"<IPInstance ModuleName=\"other\" Vendor=\"tarvon.com\" Library=\"ip\" Name=\"dsp_mult\" Version=\"1.2\" "
       "Scoped=\"true\"/>",
       "file name"},
      {"<IPInstance ModuleName=\"m\" Vendor=\"tarvon.com\" Library=\"ip\" Name=\"dsp_mult\" Version=\"7\" "
       "Scoped=\"true\"/>",
       "no core"},
      {"<IPInstance ModuleName=\"m\" Vendor=\"tarvon.com\" Library=\"ip\" Name=\"dsp_mult\" Version=\"1.2\"/>",
       "Scoped"},
      {"<!DOCTYPE IPInstance [<!ENTITY big \"xxxxxxxx\">]>" + head + "</IPInstance>", "entities"},
  };
  for (const auto& c : cases) {
    // Written outside the fixture's project at other/m/m.xci, so ModuleName must be m to match the
    // file name.
    const std::string path = dir.write("other/m/m.xci", c.text);
    MsgLogScope scope;
    // A fresh database each time, so no instance read by an earlier case is found instead of the
    // file.
    HDDASrcDB fresh;
    EXPECT_EQ(fresh.getIPMgr()->findIPInst(path), nullptr) << c.text;
    ASSERT_EQ(scope.ids(), std::vector<std::string>{"@39-244@%s%s"}) << c.text;
    EXPECT_NE(scope.messages()[0].getText().find(c.why), std::string::npos) << scope.messages()[0].getText();
  }
  // A valid file: A_Width comes from the file as 20, while B_Width, not listed, takes its default
  // 16.
  dir.write("other/m/m.xci", head + param + "</IPInstance>");
  HDDASrcDB fresh;
  HACGIPInst* inst = fresh.getIPMgr()->findIPInst(dir.file("other/m/m.xci"));
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->getComponentInstance()->getParameterValue("A_Width")->getValue(), "20");
  EXPECT_EQ(inst->getComponentInstance()->getParameterValue("B_Width")->getValue(), "16");
}

// The manager lists only live instances: scoped ones whose folder still exists and project-wide
// ones still in their file set.
TEST_F(IPCatalogue, TheProjectsIPsAreTheLiveOnes) {
  ASSERT_NE(createScoped("mult0"), nullptr);
  ASSERT_NE(createScoped("dds0", HACGVersionedIdentifier("tarvon.com:ip:dsp_dds:3.1")), nullptr);
  ::mkdir(dir.file("ip").c_str(), 0755);
  // A project-wide instance is added to the file set as an IP source file.
  HACGIPInst* global = mgr->createIP(kFifo, "fifo0", dir.file("ip"), sources, messages);
  ASSERT_NE(global, nullptr);
  EXPECT_FALSE(global->isScoped());
  HDDASrcFile* listed = sources->getSrcFile(global->getIPFilePath());
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->getSrcFileType()->getId(), HDDATypes::SFT_IP);

  const auto names = [&] {
    std::vector<std::string> out;
    for (HACGIPInst* i : mgr->getIPInsts()) out.push_back(i->getModuleName());
    return out;
  };
  // Both scoped instances and the project-wide one, in this order.
  EXPECT_EQ(names(), (std::vector<std::string>{"dds0", "fifo0", "mult0"}));
  // Out of its file set, a project-wide IP is the project's no more; a scoped
  // one whose file was removed neither.
  sources->delSrcFiles({listed}, false);
  // Taking the file out of the set and deleting one scoped folder leave only mult0.
  HUTFile(ipDir + "/dds0").rmRecursive();
  EXPECT_EQ(names(), std::vector<std::string>{"mult0"});

  // IP files the project lists are found without having been created here.
  HDDASrcDB reopened;
  HADAFileSet* set = reopened.getFileMgr()->createFileSet("sources_1", 0, true);
  set->addSrcFile(global->getIPFilePath(), sft(HDDATypes::SFT_IP));
  ASSERT_EQ(reopened.getIPMgr()->getIPInsts().size(), 1u);
  EXPECT_EQ(reopened.getIPMgr()->getIPInsts()[0]->getModuleName(), "fifo0");
}

// For each target language, every shipped core's stub must compile with that language's compiler.
TEST_F(IPCatalogue, StubsAreValidHdlInEitherLanguage) {
  TempDir work;
  for (const bool verilog : {false, true}) {
    // The target language is a project setting, so it decides the stub language for instances
    // created after it.
    db.setTargetLangVerilog(verilog);
    // The narrowest widths: one of 1 given by a parameter stays a vector.
    const struct {
      const char* core;
      const char* param;
      const char* value;
    } cores[] = {{"tarvon.com:ip:dsp_mult:1.2", "Output_Width", "1"},
                 {"tarvon.com:ip:dsp_fifo:2.0", "Data_Width", "1"},
                 {"tarvon.com:ip:dsp_dds:3.1", "Phase_Width", "8"}};
    for (const auto& c : cores) {
      const char* core = c.core;
      // Named like the architecture the VHDL declaration gives it.
      HACGIPInst* inst = createScoped("stub", HACGVersionedIdentifier(core));
      ASSERT_NE(inst, nullptr);
      HSTVector<ComMsgMgrInstance> out;
      ASSERT_TRUE(inst->setAndApplyUserParamValues(
          {{inst->getComponentInstance()->findParameterId(c.param), HRSBMoParamValue(c.value, 2)}}, out, true, true));
      std::string output;
      // The stub alone is compiled; a nonzero exit shows the compiler's output and the stub's
      // text.
      const std::vector<std::string> cmd =
          verilog ? std::vector<std::string>{"iverilog", "-o", work.file("a.out"), inst->getStubFilePath()}
                  : std::vector<std::string>{"ghdl", "-a", "--std=08", "--workdir=" + work.path(),
                                             inst->getStubFilePath()};
      EXPECT_EQ(runProgram(cmd, output), 0) << core << "\n" << output << readFileText(inst->getStubFilePath());
    }
  }
}

}  // namespace
