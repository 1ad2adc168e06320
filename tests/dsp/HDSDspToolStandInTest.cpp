// The DSP tool driven for real: the library's command lines run through the
// shell, the stand-in's launcher runs them in Octave, and what the tool leaves
// behind (the model, HDL, the callback, the IP script) is taken in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspMgr.h"
#include "dsp/HDSDspUtils.h"
#include "platform/acg/HACGIPInst.h"
#include "platform/acg/HACGIPMgr.h"
#include "platform/acg/HACGPComponent.h"
#include "platform/ar/HARPartMgr.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/msg/HEX.h"
#include "platform/tcl/task_manager.h"
#include "tests/dsp/CompositeTemplate.h"
#include "tests/dsp/ToolFixture.h"

namespace {

using tooltest::canonical;
using tooltest::present;
using dsptest::compositeTemplate;

const char* const kStateUnknown =
    "The current state of the submodule is not known, and could cause problems. If unexpected behavior is "
    "observed, please select the submodule and select \"Reset...\" from the Design Sources context menu.";
const char* const kMatlabMissing =
    "Matlab was not found on the path. Please verify that MATLAB is installed and found in the Linux path before "
    "attempting to use or create DSP sources.\n";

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
  EXPECT_EQ(readFileText(d + "/filt.bxml"), compositeTemplate("filt"));
  EXPECT_EQ(readFileText(d + "/BrindleSubModule.tcl"),
            "namespace eval ::tarvon::dsp::brindlesubmodule {\n"
            "set is_generating_brindlesubmodule {true}\n"
            "set submodule_name {filt}\n"
            "}\n"
            "source ProjectGeneration.tcl -notrace\n");
  EXPECT_EQ(status.getText(), "Creating DSP Source for filt");
  // A clean run has nothing for the user to act on: its progress is in the tool's log, not in an error.
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-31@%s", "@39-35@"}));
  EXPECT_EQ(log.messages()[0].getArgs(), std::vector<std::string>{"filt"});
  EXPECT_EQ(log.messages()[0].getSeverity(), ComMsgMgr::MSG_INFO);
  EXPECT_EQ(readFileText(d + "/filt_brindle.log").substr(0, 22), "Created the model filt");
  EXPECT_FALSE(present(d + "/qspaintcallback.tcl"));
  EXPECT_FALSE(present(d + "/brindle/merrow_ip.tcl"));

  // Into the project, then opened in the tool: it lists its IP cores, which come in at once.
  HDSDspCompositeFile* source = addSource(model);
  ASSERT_NE(source, nullptr);
  db.setCurrentPart(HARPartMgr::getGlobal()->getPart("qd7l585tbga1157-3"));
  ComMsgMgr::clearLog();
  ASSERT_TRUE(HDSDspUtils::crBrindleScript_EditDSPSource(source, "filt", dir, status));
  EXPECT_EQ(status.getText(), "Launching Tarvon Brindle ...");
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-80@%s"}));
  EXPECT_TRUE(present(d + "/ip/filt_mult/filt_mult.xci"));
  EXPECT_TRUE(present(d + "/brindle/merrow_ip.tcl_"));
  EXPECT_FALSE(present(d + "/brindle/merrow_ip.tcl"));

  // Generation with a test bench, of a model the tool warns about: an output narrower than the
  // input. What the sourced callback prints is caught.
  std::string text = readFileText(model);
  text.replace(text.find("output_width = 16"), 17, "output_width = 10");
  tmp.write("designs/filt/filt.mdl", text);
  ComMsgMgr::clearLog();
  hdi::tcltasks::task_manager::eval_in_tcl_throw(
      "rename ::puts ::standin_puts; proc ::puts {args} {lappend ::printed [lindex $args end]}; set ::printed {}",
      nullptr, false);
  const bool generated = HDSDspUtils::generateBrindle(source, "filt", dir, status, true);
  std::string printed;
  hdi::tcltasks::task_manager::eval_in_tcl_throw("rename ::puts {}; rename ::standin_puts ::puts; join $::printed \\n",
                                                 &printed, false);
  ASSERT_TRUE(generated);
  // The warning is sent as one error-level message, and printed again when the callback was sourced.
  EXPECT_EQ(printed + "\n", log.messages().at(1).getArgs()[0]);
  EXPECT_EQ(log.messages().at(1).getSeverity(), ComMsgMgr::MSG_ERROR);
  EXPECT_EQ(printed, "filt.mdl: output_width 10 is narrower than input_width 12; the output keeps only the 10 most "
                     "significant bits of the 24-bit sum");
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

// A working folder as the tool leaves it after a create: the model and the composite file.
class ExistingSource : public tooltest::ToolFixture {
protected:
  void SetUp() override {
    tooltest::ToolFixture::SetUp();
    model_ = tmp.write("filt/filt.mdl", readFileText(std::string(DSPPLUGIN_SOURCE_DIR) + "/examples/fir_lowpass.mdl"));
    tmp.write("filt/filt.bxml", compositeTemplate("filt"));
    dir_ = canonical(tmp.file("filt"));
    source_ = addSource(model_);
    ASSERT_NE(source_, nullptr);
  }

  std::string model_;
  std::string dir_;
  HDSDspCompositeFile* source_ = nullptr;
};

TEST_F(ExistingSource, AnErrorInTheCallbackIsATclErrorAndNoIPIsImported) {
  ScopedEnv fault("BRINDLE_STANDIN_FAULT", "error");
  // An IP script from an earlier run must stay unread.
  const std::string script = tmp.write("filt/brindle/merrow_ip.tcl",
                                       "create_ip -name dsp_mult -version 1.2 -vendor tarvon.com -library ip "
                                       "-module_name m\n}\n");
  const std::string text = "the DSP tool stand-in was told to fail (BRINDLE_STANDIN_FAULT=error)";
  try {
    HDSDspUtils::generateBrindle(source_, "filt", dir_, status, false);
    ADD_FAILURE() << "expected the Tcl error";
  } catch (const HEXAll& e) {
    EXPECT_EQ(e.getText(), text);
  }
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-79@%s", "@39-168@%s"}));
  EXPECT_EQ(log.messages()[1].getArgs()[0], text);
  EXPECT_EQ(log.messages()[1].getSeverity(), ComMsgMgr::MSG_ERROR);
  // The callback stays for the user to look at; the IP script is untouched.
  EXPECT_TRUE(present(dir_ + "/qspaintcallback.tcl"));
  EXPECT_TRUE(present(script));
  EXPECT_FALSE(present(dir_ + "/ip"));
  EXPECT_EQ(readFileText(dir_ + "/filt.bxml"), compositeTemplate("filt"));
}

TEST_F(ExistingSource, AFailedChildIsAnErrorNamingMatlabOrItsAbsence) {
  ScopedEnv fault("BRINDLE_STANDIN_FAULT", "exit");
  struct Case {
    bool matlabOnPath;
    bool edit;  // the edit driver reports the error before throwing it; generation only throws
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(std::string(c.matlabOnPath ? "matlab on the PATH" : "no matlab") + (c.edit ? ", edit" : ", generate"));
    ScopedEnv path("PATH", tooltest::pathWith(c.matlabOnPath).c_str());
    ComMsgMgr::clearLog();
    std::string thrown;
    try {
      if (c.edit) {
        HDSDspUtils::crBrindleScript_EditDSPSource(source_, "filt", dir_, status);
      } else {
        HDSDspUtils::generateBrindle(source_, "filt", dir_, status, false);
      }
      ADD_FAILURE() << "expected an error";
    } catch (const HEXAll& e) {
      ASSERT_TRUE(e.getMessage().has_value());
      EXPECT_EQ(e.getMessage()->getSeverity(), ComMsgMgr::MSG_ERROR);
      thrown = e.getText();
    }
    const std::string expected =
        c.matlabOnPath ? "MATLAB ended with an error while running Tarvon Brindle." : kMatlabMissing;
    EXPECT_EQ(thrown, expected);
    std::vector<std::string> sent;
    for (const auto& m : log.messages())
      if (m.getSeverity() == ComMsgMgr::MSG_ERROR) sent.push_back(m.getText());
    EXPECT_EQ(sent, c.edit ? std::vector<std::string>{expected} : std::vector<std::string>{});
    EXPECT_NE(status.getState(), HDGUIStatus::STATE_USER_INTERRUPTED);
  }
}

TEST_F(ExistingSource, AStopDuringASlowRunEndsTheToolAndTakesNothingIn) {
  const std::string text = "Generating Tarvon Brindle sub module for the DSP source 'filt'...";
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  stopWhileRunning(text, [&] { ok = HDSDspUtils::generateBrindle(source_, "filt", dir_, status, false); });
  EXPECT_FALSE(ok);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(status.getState(), HDGUIStatus::STATE_USER_INTERRUPTED);
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-79@%s", "@39-109@%s%s"}));
  EXPECT_EQ(log.messages()[1].getSeverity(), ComMsgMgr::MSG_WARNING);
  EXPECT_EQ(log.messages()[1].getArgs(), (std::vector<std::string>{"filt", kStateUnknown}));
  EXPECT_FALSE(present(dir_ + "/qspaintcallback.tcl"));
  EXPECT_FALSE(present(dir_ + "/brindle"));
}

// Every name the flow writes in the working folder, the tool's own and the
// library's, with a link planted at it that leads out of the folder: a round of
// generation and editing, then an import onto a planted model name, replace the
// links and leave what they point to as it was.
TEST_F(ExistingSource, LinksPlantedAtTheNamesTheFlowWritesAreReplacedNotWrittenThrough) {
  const std::vector<std::string> names = {
      "BrindleSubModule.tcl",         "filt.bxml",         "ProjectGeneration.tcl", "filt_brindle.log",
      "brindle/filt.vhd",             "brindle/filt.simset", "ip/filt_mult/filt_mult.xci",
      "ip/filt_mult/filt_mult_stub.vhd"};
  ASSERT_EQ(::mkdir((dir_ + "/brindle").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir_ + "/ip").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir_ + "/ip/filt_mult").c_str(), 0755), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The composite file read through its link is the source's own template, so the flow can take it in.
    const std::string target =
        tmp.write("outside/" + std::to_string(i), names[i] == "filt.bxml" ? compositeTemplate("filt") : "precious\n");
    ASSERT_EQ(::unlink((dir_ + "/" + names[i]).c_str()) == 0 || errno == ENOENT, true);
    ASSERT_EQ(::symlink(target.c_str(), (dir_ + "/" + names[i]).c_str()), 0) << names[i];
  }
  source_->refresh(true, false);
  ASSERT_TRUE(HDSDspMgr::getDSPMgr()->generateFor(source_, HDDATypes::GT_ALL, status, nullptr));
  HDSDspMgr::getDSPMgr()->launchExternalEditor(source_, status);

  for (std::size_t i = 0; i < names.size(); ++i) {
    struct stat st {};
    ASSERT_EQ(::lstat((dir_ + "/" + names[i]).c_str(), &st), 0) << names[i];
    EXPECT_TRUE(S_ISREG(st.st_mode)) << names[i] << " is still a link";
    EXPECT_EQ(readFileText(tmp.file("outside/" + std::to_string(i))),
              names[i] == "filt.bxml" ? compositeTemplate("filt") : "precious\n")
        << names[i];
  }
  EXPECT_NE(readFileText(dir_ + "/filt.bxml").find("State=\"GENERATED\""), std::string::npos);

  // A model imported onto a name with a link at it.
  const std::string elsewhere = tmp.write("outside/model.slx", "precious\n");
  ASSERT_EQ(::mkdir(tmp.file("imp").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), tmp.file("imp/lp.mdl").c_str()), 0);
  std::string model;
  ASSERT_TRUE(HDSDspUtils::crBrindleScript_NewProject("lp", tmp.file("imp"), "vhdl", nullptr, "ovem", model, status,
                                                      model_));
  EXPECT_EQ(readFileText(tmp.file("imp/lp.mdl")), readFileText(model_));
  EXPECT_EQ(readFileText(elsewhere), "precious\n");
}

TEST_F(ToolStandIn, ImportingAnExistingModel) {
  const std::string dir = tmp.file("imp");
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  const std::string d = canonical(dir);
  const std::string given = tmp.write("elsewhere/lowpass.slx",
                                      readFileText(std::string(DSPPLUGIN_SOURCE_DIR) + "/examples/fir_lowpass.mdl"));
  std::string model;

  // A model that is not there stops the import before anything is written.
  try {
    HDSDspUtils::crBrindleScript_NewProject("lp", dir, "verilog", nullptr, "ovem", model, status, given + "x");
    ADD_FAILURE() << "expected an error";
  } catch (const HEXAll& e) {
    EXPECT_EQ(e.getText(), "can not find mdl file: " + given + "x\n");
  }
  EXPECT_FALSE(present(d + "/lp.bxml"));
  EXPECT_TRUE(log.messages().empty());

  ASSERT_TRUE(HDSDspUtils::crBrindleScript_NewProject("lp", dir, "verilog", nullptr, "ovem", model, status, given));
  EXPECT_EQ(model, d + "/lp.slx");
  EXPECT_EQ(readFileText(model), readFileText(given));
  EXPECT_FALSE(present(d + "/lp.mdl"));
  EXPECT_EQ(readFileText(d + "/lp.bxml"), compositeTemplate("lp"));
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-63@%s", "@39-62@%s", "@39-59@%s", "@39-31@%s", "@39-35@"}));
  EXPECT_EQ(log.messages()[0].getArgs()[0], dir);
  EXPECT_EQ(log.messages()[1].getArgs()[0], "lp");
  EXPECT_EQ(log.messages()[2].getArgs()[0], dir + "/lp.slx");
  EXPECT_EQ(readFileText(d + "/lp_brindle.log").rfind("Imported the model lp.slx", 0), 0u);
}

// Every character a shell, MATLAB or Tcl would read in a folder and a source
// name: the round goes through unchanged, and none of the commands in them runs.
// (A back slash in a folder is a separator to the DSP source job, as on the
// tool's other platform, and a name cannot hold one.)
TEST_F(ToolStandIn, AHostileFolderAndNameGoThroughTheWholeRound) {
  const std::string folderName = "it's \"q\" $HOME `touch pwned` $(touch pwned) {b} [exec touch pwned] ;|& %s *";
  const std::string name = "o'k $(touch pwned) `touch pwned` [exec touch pwned] {y} ; '); system('touch pwned'); ('";
  const std::string dir = tmp.file(folderName);
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  const std::string d = canonical(dir);
  std::string model;
  ASSERT_TRUE(HDSDspUtils::crBrindleScript_NewProject(name, dir, "VHDL", nullptr, "ovem", model, status, ""));
  EXPECT_EQ(model, d + "/" + name + ".mdl");
  EXPECT_TRUE(HUTFile(model).isFile());
  EXPECT_TRUE(HUTFile(d + "/" + name + ".bxml").isFile());
  EXPECT_EQ(status.getText(), "Creating DSP Source for " + name);

  HDSDspCompositeFile* source = addSource(model);
  ASSERT_NE(source, nullptr);
  ComMsgMgr::clearLog();
  ASSERT_TRUE(HDSDspUtils::generateBrindle(source, name, dir, status, false));
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-79@%s"}));
  EXPECT_EQ(log.messages()[0].getArgs()[0], name);
  for (const char* ext : {".vhd", "_stub.vhd", ".vho"}) EXPECT_TRUE(HUTFile(d + "/brindle/" + name + ext).isFile()) << ext;
  const std::string ip = "o_k_touch_pwned_touch_pwned_exec_touch_pwned_y_system_touch_pwned";
  EXPECT_TRUE(HUTFile(d + "/ip/" + ip + "_mult/" + ip + "_mult.xci").isFile());
  source->refresh(true, false);
  EXPECT_EQ(members(*source, d), (std::vector<std::string>{"ip/" + ip + "_mult/" + ip + "_mult.xci:9",
                                                           "ip/" + ip + "_fifo/" + ip + "_fifo.xci:9"}));
  for (const std::string& where : {d, tmp.path(), cwd_}) EXPECT_FALSE(present(where + "/pwned")) << where;
}

}  // namespace
