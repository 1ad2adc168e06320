// The DSP tool driven for real: the library's command lines run through the
// shell, the stand-in's launcher runs them in Octave, and what the tool leaves
// behind (the model, HDL, the callback, the IP script) is taken in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspUtils.h"
#include "platform/acg/HACGIPInst.h"
#include "platform/acg/HACGIPMgr.h"
#include "platform/acg/HACGPComponent.h"
#include "platform/ar/HARPartMgr.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/msg/HEX.h"
#include "tests/dsp/ToolFixture.h"

namespace {

using tooltest::canonical;
using tooltest::present;

const char* const kStateUnknown =
    "The current state of the submodule is not known, and could cause problems. If unexpected behavior is "
    "observed, please select the submodule and select \"Reset...\" from the Design Sources context menu.";
const char* const kMatlabMissing =
    "Matlab was not found on the path. Please verify that MATLAB is installed and found in the Linux path before "
    "attempting to use or create DSP sources.\n";

std::string templateText(const std::string& top) {
  return "<Root MajorVersion=\"0\" MinorVersion=\"18\" xmlns=\"\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"Compositefile.xsd\">\n"
         "<CompositeFile CompositeFileTopName=\"" +
         top +
         "\" CanBeSetAsTop=\"false\" CanDisplayChildGraph=\"true\">\n"
         "<Description>A description of the composite file</Description>\n"
         "<Generation Name=\"SYNTHESIS\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
         "<Generation Name=\"IMPLEMENTATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
         "<Generation Name=\"SIMULATION\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
         "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n"
         "</FileCollection>\n"
         "</CompositeFile>\n"
         "</Root>\n";
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The members of a composite file, as paths relative to `dir`, with their type ids.
std::vector<std::string> members(const HDDACompositeFile& c, const std::string& dir) {
  std::vector<std::string> out;
  std::unique_ptr<HDDASrcFileIter> it(c.createSrcFileIter(nullptr, false));
  while (it->isValid()) {
    const HDDASrcFile* f = it->next();
    out.push_back(f->getPath().substr(dir.size() + 1) + ":" + std::to_string(f->getSrcFileType()->getId()));
  }
  return out;
}

// The value of one parameter of an IP instance, as the catalogue holds it.
std::string param(HACGIPInst* inst, const std::string& name) {
  const HRSBMoParamValue* v = inst ? inst->getComponentInstance()->getParameterValue(name) : nullptr;
  return v ? v->getValue() + (v->getValueSource() == HRSBMoParamValue::SOURCE_USER ? "" : " (not set)") : "(none)";
}

class ToolStandIn : public tooltest::ToolFixture {};

TEST_F(ToolStandIn, CreateEditGenerateAndImportTheScopedIPs) {
  const std::string dir = tmp.file("designs/filt");
  ASSERT_EQ(::mkdir(tmp.file("designs").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  const std::string d = canonical(dir);

  // A new source: the model is made, the composite file is the template.
  std::string model;
  ASSERT_TRUE(HDSDspUtils::crBrindleScript_NewProject("filt", dir, "vhdl", HARPartMgr::getGlobal()->getPart(
                                                                                "qd7l585tbga1157-3"),
                                                      "ovem", model, status, ""));
  EXPECT_EQ(model, d + "/filt.mdl");
  EXPECT_TRUE(HUTFile(model).isFile());
  EXPECT_EQ(readFileText(d + "/filt.bxml"), templateText("filt"));
  EXPECT_EQ(readFileText(d + "/BrindleSubModule.tcl"),
            "namespace eval ::tarvon::dsp::brindlesubmodule {\n"
            "set is_generating_brindlesubmodule {true}\n"
            "set submodule_name {filt}\n"
            "}\n"
            "source ProjectGeneration.tcl -notrace\n");
  EXPECT_EQ(status.getText(), "Creating DSP Source for filt");
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-31@%s", "@39-35@", "@39-168@%s"}));
  EXPECT_EQ(log.messages()[0].getArgs(), std::vector<std::string>{"filt"});
  EXPECT_EQ(log.messages()[0].getSeverity(), ComMsgMgr::MSG_INFO);
  // What the tool printed comes back as one message, one line per puts.
  EXPECT_EQ(log.messages()[2].getSeverity(), ComMsgMgr::MSG_ERROR);
  EXPECT_EQ(log.messages()[2].getArgs()[0].substr(0, 22), "Created the model filt");
  EXPECT_EQ(log.messages()[2].getArgs()[0].back(), '\n');
  EXPECT_FALSE(present(d + "/qspaintcallback.tcl"));
  EXPECT_FALSE(present(d + "/brindle/merrow_ip.tcl"));

  // Into the project, then opened in the tool: it lists its IP cores, which come in at once.
  HDSDspCompositeFile* source = addSource(model);
  ASSERT_NE(source, nullptr);
  db.setCurrentPart(HARPartMgr::getGlobal()->getPart("qd7l585tbga1157-3"));
  ComMsgMgr::clearLog();
  ASSERT_TRUE(HDSDspUtils::crBrindleScript_EditDSPSource(source, "filt", dir, status));
  EXPECT_EQ(status.getText(), "Launching Tarvon Brindle ...");
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-80@%s", "@39-168@%s"}));
  EXPECT_TRUE(present(d + "/ip/filt_mult/filt_mult.xci"));
  EXPECT_TRUE(present(d + "/brindle/merrow_ip.tcl_"));
  EXPECT_FALSE(present(d + "/brindle/merrow_ip.tcl"));

  // Generation with a test bench.
  ComMsgMgr::clearLog();
  ASSERT_TRUE(HDSDspUtils::generateBrindle(source, "filt", dir, status, true));
  EXPECT_EQ(status.getText(), "Generating Tarvon Brindle sub module for the DSP source 'filt'...");
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-79@%s", "@39-168@%s"}));
  for (const char* f : {"filt.vhd", "filt_stub.vhd", "filt.vho", "filt_tb.vhd", "filt.simset"}) {
    EXPECT_TRUE(HUTFile(d + "/brindle/" + f).isFile()) << f;
  }
  EXPECT_FALSE(present(d + "/qspaintcallback.tcl"));
  EXPECT_FALSE(present(d + "/brindle/merrow_ip.tcl"));
  EXPECT_TRUE(present(d + "/brindle/merrow_ip.tcl_"));
  EXPECT_TRUE(source->getGenerateScopedIP());

  // Both cores in the catalogue, with the values the script gave them.
  HACGIPMgr* mgr = HACGIPMgr::getIPMgr(sources);
  HACGIPInst* mult = mgr->findIPInst(d + "/ip/filt_mult/filt_mult.xci");
  HACGIPInst* fifo = mgr->findIPInst(d + "/ip/filt_fifo/filt_fifo.xci");
  ASSERT_NE(mult, nullptr);
  ASSERT_NE(fifo, nullptr);
  EXPECT_TRUE(mult->isScoped());
  EXPECT_EQ(mult->getIdentifier().toString(), "tarvon.com:ip:dsp_mult:1.2");
  EXPECT_EQ(param(mult, "A_Width"), "12");
  EXPECT_EQ(param(mult, "B_Width"), "8");
  EXPECT_EQ(param(mult, "Output_Width"), "20");
  EXPECT_EQ(param(mult, "Pipeline_Stages"), "1");
  EXPECT_EQ(param(fifo, "Data_Width"), "12");
  EXPECT_EQ(param(fifo, "Depth"), "32");
  EXPECT_EQ(param(fifo, "Memory_Type"), "Distributed");

  // Entered in the .bxml once each, however often the source was opened and generated.
  const std::string bxml = readFileText(d + "/filt.bxml");
  EXPECT_EQ(count(bxml, "<File Name=\"ip/filt_mult/filt_mult.xci\" Type=\"IP\">\n"
                        "<Properties IsEditable=\"true\" IsVisible=\"true\" Timestamp=\""),
            1u);
  EXPECT_EQ(count(bxml, "<File Name=\"ip/filt_fifo/filt_fifo.xci\" Type=\"IP\">"), 1u);
  EXPECT_EQ(count(bxml, "<Library Name=\"work\"/>\n<UsedIn Val=\"SYNTHESIS\"/>\n<UsedIn Val=\"IMPLEMENTATION\"/>\n"
                        "<UsedIn Val=\"SIMULATION\"/>\n</File>\n"),
            2u);
  source->refresh(true, false);
  EXPECT_EQ(members(*source, d), (std::vector<std::string>{"ip/filt_mult/filt_mult.xci:9",
                                                           "ip/filt_fifo/filt_fifo.xci:9"}));
  EXPECT_EQ(HDSDspUtils::checkWorkingFolder(source, dir).path(), d);

  // The script was read once: a second import finds nothing and changes nothing.
  ComMsgMgr::clearLog();
  EXPECT_FALSE(HDSDspUtils::createScopedIPs(d, "filt", source, &status));
  EXPECT_FALSE(HDSDspCompositeFile::createScopedIPs(sources, model, status));
  EXPECT_EQ(readFileText(d + "/filt.bxml"), bxml);
  EXPECT_TRUE(log.messages().empty());
}

}  // namespace
