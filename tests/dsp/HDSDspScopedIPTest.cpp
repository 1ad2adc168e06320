// The scoped IP import: which IPs a script names (tables of scripts), how they
// come into the project's catalogue and the .bxml file, and what the import
// refuses in a folder that is not as the tool leaves it.
#include "dsp/HDSDspScopedIP.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspQsMerrowCoreTclObject.h"
#include "dsp/HDSDspUtils.h"
#include "platform/acg/HACGIPInst.h"
#include "platform/acg/HACGIPMgr.h"
#include "platform/acg/HACGPComponent.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/tcl/task_manager.h"
#include "platform/ut/HUTFile.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

using hdi::tcltasks::task_manager;

const char* const kMult = "create_ip -name dsp_mult -version 1.2 -vendor tarvon.com -library ip -module_name m1";
const char* const kFifo = "create_ip -name dsp_fifo -version 2.0 -vendor tarvon.com -library ip -module_name f1";

// Each line is followed by a line break, the last one included, so join of no lines is the empty
// string. The tests compare the put-aside script and file texts against this exact form.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// "vendor:library:name:version module: key=value, ..." for each IP read.
std::vector<std::string> summary(const HDSDspQsMerrowCoreTclObject& reader) {
  // Builds one line per IP, in the order the reader found them: the VLNV string, a blank, the
  // module name and a colon, then " key=value" for each property in the order getProperties gives.
  // Example: "tarvon.com:ip:dsp_mult:1.2 m1: A_Width=12 Multiplier_Type=Auto".
  std::vector<std::string> out;
  for (const HDSDspScopedIP& ip : reader.getIPs()) {
    std::string s = ip.getVlnvString() + " " + ip.getModuleName() + ":";
    for (const auto& p : ip.getProperties()) s += " " + p.first + "=" + p.second;
    out.push_back(s);
  }
  return out;
}

std::string bxmlTemplate(const std::string& members = "") {
  // The members text goes just before the closing FileCollection tag, which is where the code
  // under test puts new entries. With no members, it is the file as the fixture writes it.
  return "<Root MajorVersion=\"0\" MinorVersion=\"18\">\n"
         "<CompositeFile CompositeFileTopName=\"filt\" CanBeSetAsTop=\"false\" CanDisplayChildGraph=\"true\">\n"
         "<Generation Name=\"SYNTHESIS\" State=\"RESET\" Timestamp=\"1323305398\"/>\n"
         "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n" +
         members + "</FileCollection>\n</CompositeFile>\n</Root>\n";
}

// The seven lines an IP gets in the .bxml, with the time stamp as "T".
std::string entry(const std::string& path, const std::string& library) {
  // Has the same fixed form that entry-writing code produces. It is compared only after
  // withoutTimes has turned the written time stamp into "T".
  return "<File Name=\"" + path +
         "\" Type=\"IP\">\n"
         "<Properties IsEditable=\"true\" IsVisible=\"true\" Timestamp=\"T\" IsTrackable=\"false\"/>\n"
         "<Library Name=\"" +
         library +
         "\"/>\n"
         "<UsedIn Val=\"SYNTHESIS\"/>\n<UsedIn Val=\"IMPLEMENTATION\"/>\n<UsedIn Val=\"SIMULATION\"/>\n</File>\n";
}

// The file with every entry's time stamp (a count of seconds) as "T".
std::string withoutTimes(const std::string& text) {
  // Rewrites only the time stamps whose closing quote is followed by `" IsTrackable=`, which are
  // the entries' Properties lines. The Generation line's Timestamp="1323305398" is followed by
  // "/>" and stays as it is. The 11 skips the text `Timestamp="`. For example,
  // `Timestamp="1700000000" IsTrackable=` becomes `Timestamp="T" IsTrackable=`.
  std::string out = text;
  for (std::size_t at = out.find("Timestamp=\""); at != std::string::npos; at = out.find("Timestamp=\"", at + 1)) {
    const std::size_t end = out.find('"', at + 11);
    if (out.compare(end, 14, "\" IsTrackable=") == 0) out.replace(at + 11, end - at - 11, "T");
  }
  return out;
}

// Each case writes a script to brindle/merrow_ip.tcl under a fresh folder and reads it through the
// core Tcl object built for the source "filt". The case then checks which IPs and properties the
// reader found.
TEST(HDSDspScopedIPScript, WhichIPsAScriptNames) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> ips;
  };
  const std::string mult = "tarvon.com:ip:dsp_mult:1.2 m1:";
  const std::string fifo = "tarvon.com:ip:dsp_fifo:2.0 f1:";
  // The cases pin the reading rules. An IP starts only at a create_ip line with the options in
  // this one order, and a start on the last line is dropped. The IP ends at a "}" line. Its
  // properties come from set_property -name CONFIG.x -value {v} and lappend ... CONFIG.x {v}. In
  // the blanks case, the doubled blank before -version leaves a trailing blank in the name. A
  // value runs to the last closing brace, so {x} y} gives "x} y". One pair of outer braces is
  // taken off, so {{v}} gives {v}.
  const Case cases[] = {
      {"as the tool writes it",
       {"# IP cores", "if {[lsearch -exact [get_ips -quiet] m1] < 0} {", kMult, "set ip_obj [get_ips m1]",
        "set_property -name CONFIG.A_Width -value {12} -objects $ip_obj",
        "set_property -name CONFIG.Multiplier_Type -value {Auto} -objects $ip_obj", "}",
        "if {[lsearch -exact [get_ips -quiet] f1] < 0} {", kFifo, "set fifo_config {}",
        "lappend fifo_config CONFIG.Depth {32}", "set_property -dict $fifo_config -objects $ip_obj", "}"},
       {mult + " A_Width=12 Multiplier_Type=Auto", fifo + " Depth=32"}},
      {"options in another order start no IP",
       {"create_ip -version 1.2 -name dsp_mult -vendor tarvon.com -library ip -module_name m1",
        "set_property -name CONFIG.A_Width -value {12} -objects $ip_obj", "}", kFifo, "}"},
       {fifo}},
      {"an IP start on the last line is dropped", {kMult, "}", kFifo}, {mult}},
      {"properties between an end and the next start belong to no IP",
       {kMult, "}", "set_property -name CONFIG.A_Width -value {9} -objects $ip_obj", kFifo,
        "lappend c CONFIG.Depth {64}", "}"},
       {mult, fifo + " Depth=64"}},
      {"an IP without an end takes the next one's lines",
       {kMult, "set_property -name CONFIG.A_Width -value {12} -objects $ip_obj", kFifo,
        "lappend c CONFIG.Depth {64}", "}", "create_ip -name dsp_dds -version 3.1 -vendor tarvon.com -library ip "
                                           "-module_name d1"},
       {mult + " A_Width=12 Depth=64"}},
      {"an IP whose properties run to the end of the script", {kMult, "lappend c CONFIG.K {v}"}, {mult + " K=v"}},
      // Of two blanks before an option the first stays with the value before it.
      {"blanks, tabs and greedy groups",
       {"\t create_ip  -name dsp_mult  -version 1.2 -vendor tarvon.com -library ip -module_name m1",
        "  set_property -name CONFIG.a.b -value {x} y} -objects $ip_obj  ", "lappend my list CONFIG.K {{v}}",
        "set_property -name CONFIG.K -value {v} -objects $other", "\t}\t"},
       {"tarvon.com:ip:dsp_mult :1.2 m1: a.b=x} y K={v}"}},
      // A script with carriage returns keeps them in the module name, which no catalogue takes.
      {"carriage returns", {std::string(kMult) + "\r", "lappend c CONFIG.Depth {64}\r", "}\r"},
       {"tarvon.com:ip:dsp_mult:1.2 m1\r: Depth=64"}},
      {"nothing to read", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own message capture, so the empty-log check at the end covers only this
    // reading.
    MsgLogScope log;
    TempDir dir;
    dir.write("brindle/merrow_ip.tcl", join(c.lines));
    // The reading is done when the reader is built. The null arguments are enough for a reader
    // that only parses.
    const HDSDspQsMerrowCoreTclObject reader(dir.path(), "filt", nullptr, nullptr);
    EXPECT_EQ(summary(reader), c.ips);
    // getLines returns the script split at line breaks, without the breaks, so it equals the
    // case's lines.
    EXPECT_EQ(reader.getLines(), c.lines);
    // Read once: the script is put aside.
    EXPECT_FALSE(present(dir.file("brindle/merrow_ip.tcl")));
    EXPECT_EQ(readFileText(dir.file("brindle/merrow_ip.tcl_")), join(c.lines));
    EXPECT_TRUE(log.messages().empty());
  }
}

TEST(HDSDspScopedIPScript, ReadingStepByStep) {
  const std::vector<std::string> lines = {"x", kMult, "lappend c CONFIG.A {1}", "}", kFifo};
  HDSDspScopedIP ip;
  // readVlnv returns the index just after the start line. Here the start is found at index 1, so
  // it returns 2, and 2 + 3 = 5 for the FIFO start at index 4.
  EXPECT_EQ(ip.readVlnv(0, lines), 2);
  EXPECT_EQ(ip.getVlnvString(), "tarvon.com:ip:dsp_mult:1.2");
  EXPECT_EQ(ip.readVlnv(2, lines), 5);
  // Starting at 2, the next IP start is the FIFO at index 4, which is the last line, so readIP
  // gives -1.
  EXPECT_EQ(ip.readIP(2, lines), -1);  // the FIFO starts on the last line
  // The multiplier starts at 1 and its "}" is at 3, so readIP returns 4, the index after the end.
  // One property, A, was collected.
  EXPECT_EQ(ip.readIP(0, lines), 4);
  EXPECT_EQ(ip.getProperties().size(), 1u);
  int r = 2;
  // readProperties returns true when it reaches a closing line, leaving r just after it (3 + 1 =
  // 4). When the lines run out first, it returns false with r at the size of the lines (5).
  EXPECT_TRUE(ip.readProperties(r, lines));
  EXPECT_EQ(r, 4);
  r = 4;
  EXPECT_FALSE(ip.readProperties(r, lines));
  EXPECT_EQ(r, 5);
  // An IP that has read nothing has an empty VLNV string.
  EXPECT_EQ(HDSDspScopedIP().getVlnvString(), "");
}

// A project with a DSP source "filt" as the tool leaves it after a generation:
// the model, the composite file and the IP script.
class ScopedIPImport : public ::testing::Test {
protected:
  void SetUp() override {
    // The database is made current so that code reaching for the current database finds this
    // member. TearDown clears it again before the member is destroyed.
    HDDASrcDB::setCurrent(&db);
    db.setDefaultLibrary("dsp_lib");
    tmp.write("filt/filt.mdl", "model = fir\n");
    tmp.write("filt/filt.bxml", bxmlTemplate());
    // The path is resolved so that paths built from d equal the ones the code under test produces
    // for the same folder.
    d = canonical(tmp.file("filt"));
    // Adding the model as a DSP source gives it a composite file of the DSP kind, which the cast
    // checks.
    HDDASrcFile* src = sources->addSrcFile(d + "/filt.mdl", HDDATypeMgr::getGlobal()->getSFTForId(HDDATypes::SFT_DSP));
    ASSERT_NE(src, nullptr);
    file = dynamic_cast<HDSDspCompositeFile*>(src->getCompositeFile());
    ASSERT_NE(file, nullptr);
  }
  void TearDown() override { HDDASrcDB::setCurrent(nullptr); }

  void script(const std::vector<std::string>& lines) { tmp.write("filt/brindle/merrow_ip.tcl", join(lines)); }
  HACGIPInst* inst(const std::string& module) {
    // An IP instance is found by its .xci path under the source's ip folder:
    // <d>/ip/<module>/<module>.xci.
    return HACGIPMgr::getIPMgr(sources)->findIPInst(d + "/ip/" + module + "/" + module + ".xci");
  }
  // Returns "(none)" when there is no instance or no such parameter. A value that was not set by
  // the user gets " (default)" appended, as in "32 (default)".
  std::string value(const std::string& module, const std::string& param) {
    HACGIPInst* i = inst(module);
    const HRSBMoParamValue* v = i ? i->getComponentInstance()->getParameterValue(param) : nullptr;
    if (!v) return "(none)";
    return v->getValue() + (v->getValueSource() == HRSBMoParamValue::SOURCE_USER ? "" : " (default)");
  }

  MsgLogScope log;
  TempDir tmp;
  std::string d;
  HDDASrcDB db;
  // This uses db, so db must stay declared before sources. Members are initialized in declaration
  // order.
  HADAFileSet* sources = db.getFileMgr()->createFileSet("sources_1", 0, true);
  HDSDspCompositeFile* file = nullptr;
  HDGUIStatus status;
};

TEST_F(ScopedIPImport, IPsComeIntoTheCatalogueAndTheCompositeFile) {
  script({kMult, "set_property -name CONFIG.A_Width -value {12} -objects $ip_obj",
          "set_property -name CONFIG.No_Such -value {1} -objects $ip_obj",
          "set_property -name CONFIG.B_Width -value {7} -objects $ip_obj",
          "set_property -name CONFIG.B_Width -value {8} -objects $ip_obj", "}", kFifo,
          "lappend c CONFIG.Memory_Type {Block}", "}"});
  // The folder is given unresolved here; the instances are still found under the resolved d.
  EXPECT_TRUE(HDSDspUtils::createScopedIPs(tmp.file("filt"), "filt", file, &status));
  // An unknown key is passed over without a word; the later of two values wins.
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(value("m1", "A_Width"), "12");
  EXPECT_EQ(value("m1", "B_Width"), "8");
  // Parameters the script did not set keep the catalogue's defaults.
  EXPECT_EQ(value("m1", "Output_Width"), "32 (default)");
  EXPECT_EQ(value("f1", "Memory_Type"), "Block");
  EXPECT_TRUE(inst("m1")->isScoped());
  // The IP's scope is the model's path, which ties the IP to this source.
  EXPECT_EQ(inst("m1")->getScope(), d + "/filt.mdl");
  EXPECT_TRUE(file->getGenerateScopedIP());
  // The files as the catalogue wrote them, values included.
  EXPECT_NE(readFileText(d + "/ip/m1/m1.xci").find("\"12\""), std::string::npos);

  // The entries follow the script order and use paths relative to the .bxml. Their library is the
  // database's default, "dsp_lib".
  EXPECT_EQ(withoutTimes(readFileText(d + "/filt.bxml")),
            bxmlTemplate(entry("ip/m1/m1.xci", "dsp_lib") + entry("ip/f1/f1.xci", "dsp_lib")));
  // The composite file is refreshed to read the .bxml again, so the iteration sees the new
  // members.
  file->refresh(true, false);
  std::unique_ptr<HDDASrcFileIter> it(file->createSrcFileIter(nullptr, false));
  std::vector<std::string> members;
  while (it->isValid()) {
    const HDDASrcFile* f = it->next();
    members.push_back(f->getPath() + " " + f->getLibrary(false));
  }
  EXPECT_EQ(members, (std::vector<std::string>{d + "/ip/m1/m1.xci dsp_lib", d + "/ip/f1/f1.xci dsp_lib"}));
  std::string ips;
  task_manager::eval_in_tcl_throw("get_ips", &ips, false);
  EXPECT_EQ(ips, "f1 m1");

  // Read once; the script goes aside, over an older one.
  EXPECT_EQ(readFileText(d + "/brindle/merrow_ip.tcl_").substr(0, 9), "create_ip");
  // No script is left, so the second call reports false.
  EXPECT_FALSE(HDSDspUtils::createScopedIPs(d, "filt", file, &status));
  script({kMult, "}"});
  // A new script is read and put aside, replacing the older merrow_ip.tcl_.
  EXPECT_TRUE(HDSDspUtils::createScopedIPs(d, "filt", file, &status));
  EXPECT_EQ(readFileText(d + "/brindle/merrow_ip.tcl_"), join({kMult, "}"}));
  // Created again: back at the defaults, still listed once.
  EXPECT_EQ(value("m1", "A_Width"), "16 (default)");
  EXPECT_EQ(withoutTimes(readFileText(d + "/filt.bxml")),
            bxmlTemplate(entry("ip/m1/m1.xci", "dsp_lib") + entry("ip/f1/f1.xci", "dsp_lib")));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ScopedIPImport, AnIPTheCatalogueRefusesDoesNotStopTheOthers) {
  // Three IPs are refused by the catalogue: a module name that leaves the folder, one with a
  // blank, and an unknown IP name. The FIFO asks for a Depth the catalogue rejects. The last
  // multiplier is plain.
  script({"create_ip -name dsp_mult -version 1.2 -vendor tarvon.com -library ip -module_name ../evil", "}",
          "create_ip -name dsp_mult -version 1.2 -vendor tarvon.com -library ip -module_name a b", "}",
          "create_ip -name dsp_nope -version 1.0 -vendor tarvon.com -library ip -module_name n1", "}", kFifo,
          "lappend c CONFIG.Depth {5000}", "lappend c CONFIG.Data_Width {9}", "}", kMult, "}"});
  EXPECT_TRUE(HDSDspUtils::createScopedIPs(d, "filt", file, &status));
  // There is one 124/260 pair for each refused IP, then 240 and 242 for the FIFO's refused value.
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-124@%s", "@39-260@%s%s", "@39-124@%s", "@39-260@%s%s",
                                                 "@39-124@%s", "@39-260@%s%s", "@39-240@%s%s", "@39-242@%s"}));
  EXPECT_EQ(log.messages()[0].getArgs()[0], "../evil");
  EXPECT_EQ(log.messages()[6].getArgs()[0], "5000");
  // Refused values change nothing, not even the accepted ones; the IP is there all the same.
  EXPECT_EQ(value("f1", "Depth"), "512 (default)");
  EXPECT_EQ(value("f1", "Data_Width"), "16 (default)");
  EXPECT_EQ(value("m1", "A_Width"), "16 (default)");
  // Neither refused module name produced a folder.
  EXPECT_FALSE(present(d + "/evil"));
  EXPECT_FALSE(present(d + "/ip/a b"));
  EXPECT_EQ(withoutTimes(readFileText(d + "/filt.bxml")),
            bxmlTemplate(entry("ip/f1/f1.xci", "dsp_lib") + entry("ip/m1/m1.xci", "dsp_lib")));
}

TEST_F(ScopedIPImport, FoldersNotAsTheToolLeavesThem) {
  // Holds a script and a file that no case may change, as targets for the links the cases set up.
  TempDir outside;
  outside.write("merrow_ip.tcl", join({kMult, "}"}));
  outside.write("keep.txt", "keep");
  struct Case {
    const char* what;
    void (*prepare)(const std::string& d, const std::string& outside);
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"ip is a file", [](const std::string& d, const std::string&) { ::close(::creat((d + "/ip").c_str(), 0644)); },
       {"@39-120@%s"}},
      {"ip is a link out of the folder",
       [](const std::string& d, const std::string& o) { (void)::symlink(o.c_str(), (d + "/ip").c_str()); },
       {"@39-261@%s"}},
      {"no model", [](const std::string& d, const std::string&) { ::unlink((d + "/filt.mdl").c_str()); },
       {"@39-119@%s"}},
      {"the put-aside name is a link out",
       [](const std::string& d, const std::string& o) {
         (void)::symlink((o + "/keep.txt").c_str(), (d + "/brindle/merrow_ip.tcl_").c_str());
       },
       {}},
  };
  // Each case starts from the fixture's state. The ip folder is removed, and unlink handles an ip
  // that is a file or a link. The model is written again because one case deletes it, and a fresh
  // script is written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComMsgMgr::clearLog();
    std::error_code ec;
    std::filesystem::remove_all(d + "/ip", ec);
    ::unlink((d + "/ip").c_str());
    tmp.write("filt/filt.mdl", "model = fir\n");
    script({kMult, "}"});
    c.prepare(d, outside.path());
    // The import succeeds exactly when no message is expected. In the put-aside link case, the
    // import succeeds without any message, and keep.txt stays unchanged.
    EXPECT_EQ(HDSDspUtils::createScopedIPs(d, "filt", file, &status), c.ids.empty());
    EXPECT_EQ(log.ids(), c.ids);
    // Whatever a case points at outside the folder is neither written nor given an IP.
    EXPECT_EQ(readFileText(outside.file("keep.txt")), "keep");
    EXPECT_EQ(readFileText(outside.file("merrow_ip.tcl")), join({kMult, "}"}));
    EXPECT_FALSE(present(outside.file("m1")));
  }

  // A brindle folder that is a link out: the script there is someone else's.
  std::filesystem::remove_all(d + "/brindle");
  // With brindle itself a link out, the import refuses with 267. It neither reads nor renames the
  // script there.
  ASSERT_EQ(::symlink(outside.path().c_str(), (d + "/brindle").c_str()), 0);
  ComMsgMgr::clearLog();
  EXPECT_FALSE(HDSDspUtils::createScopedIPs(d, "filt", file, &status));
  EXPECT_EQ(log.ids(), std::vector<std::string>{"@39-267@%s"});
  EXPECT_TRUE(present(outside.file("merrow_ip.tcl")));
  EXPECT_FALSE(present(outside.file("merrow_ip.tcl_")));

  // A folder or a name the DSP source job refuses.
  ComMsgMgr::clearLog();
  // The root folder is refused (201), and so is a source name with "..".
  EXPECT_FALSE(HDSDspUtils::createScopedIPs("/", "filt", file, &status));
  EXPECT_FALSE(HDSDspUtils::createScopedIPs(d, "../filt", file, &status));
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-201@%s", "@39-204@%s"}));
}

TEST_F(ScopedIPImport, WhatEachIPNeedsOfItsSource) {
  HDSDspScopedIP ip;
  const std::vector<std::string> lines = {kMult, "}"};
  ASSERT_EQ(ip.readIP(0, lines), 2);
  ::mkdir((d + "/ip").c_str(), 0755);
  const std::string bxml = d + "/filt.bxml";
  const std::string model = d + "/filt.mdl";

  // A null composite file, a null status, and an IP that was never read are each refused before
  // anything is made.
  EXPECT_FALSE(ip.createScopedIP(bxml, d + "/ip", model, nullptr, &status));
  EXPECT_FALSE(ip.createScopedIP(bxml, d + "/ip", model, file, nullptr));
  EXPECT_FALSE(HDSDspScopedIP().createScopedIP(bxml, d + "/ip", model, file, &status));
  // A DSP source outside any file set, and one without a source file at all.
  HDDASrcFile loose(d + "/filt.mdl", HDDATypeMgr::getGlobal()->getSFTForId(HDDATypes::SFT_DSP), nullptr, nullptr);
  HDSDspCompositeFile looseFile(&loose);
  EXPECT_FALSE(ip.createScopedIP(bxml, d + "/ip", model, &looseFile, &status));
  // This composite file has no source file. The fifth message in the log carries the model path.
  HDSDspCompositeFile orphan(nullptr);
  EXPECT_FALSE(ip.createScopedIP(bxml, d + "/ip", model, &orphan, &status));
  EXPECT_EQ(log.ids(),
            (std::vector<std::string>{"@39-126@", "@39-126@", "@39-127@", "@39-123@", "@39-122@%s"}));
  EXPECT_EQ(log.messages()[4].getArgs()[0], model);
  // None of the refused calls made the IP's folder.
  EXPECT_FALSE(present(d + "/ip/m1"));

  // Before creation there is no instance to find. Afterwards the lookup returns the same instance
  // the fixture finds by path. A null manager gives null.
  EXPECT_EQ(ip.getScopedIPInst(d + "/ip", HACGIPMgr::getIPMgr(sources)), nullptr);
  EXPECT_TRUE(ip.createScopedIP(bxml, d + "/ip", model, file, &status));
  EXPECT_EQ(ip.getScopedIPInst(d + "/ip", HACGIPMgr::getIPMgr(sources)), inst("m1"));
  EXPECT_EQ(ip.getScopedIPInst(d + "/ip", nullptr), nullptr);
  EXPECT_FALSE(ip.setScopedIPProperties(nullptr));
  // The composite file is asked to create an IP through its file set.
  EXPECT_FALSE(HDSDspCompositeFile::createScopedIPs(nullptr, d + "/filt.mdl", status));
  EXPECT_FALSE(HDSDspCompositeFile::createScopedIPs(sources, d + "/other.mdl", status));
  script({kFifo, "}"});
  EXPECT_TRUE(HDSDspCompositeFile::createScopedIPs(sources, d + "/filt.mdl", status));
  EXPECT_NE(inst("f1"), nullptr);
}

TEST_F(ScopedIPImport, EntriesInTheCompositeFile) {
  const std::string bxml = d + "/filt.bxml";
  const std::string member = "<File Name=\"brindle/x.vhd\" Type=\"VHDL\">\n<Library Name=\"a\"/>\n</File>\n"
                             "<File Name=\"brindle/y.vhd\" Type=\"VHDL\">\n<Library Name=\"b&amp;c\"/>\n</File>\n";
  HDSDspScopedIP ip;

  // The last library the file names wins over the one given.
  tmp.write("filt/filt.bxml", bxmlTemplate(member));
  // The library given is overridden by the last Library name already in the file, and it is kept
  // in its escaped form "b&amp;c".
  ip.addScopedIPtoBxml(bxml, d + "/ip/m1/m1.xci", "given");
  EXPECT_EQ(withoutTimes(readFileText(bxml)), bxmlTemplate(member + entry("ip/m1/m1.xci", "b&amp;c")));
  // Listed already: left as it is.
  const std::string once = readFileText(bxml);
  // A path that is listed already leaves the file byte for byte as it was.
  ip.addScopedIPtoBxml(bxml, d + "/ip/m1/m1.xci", "given");
  EXPECT_EQ(readFileText(bxml), once);

  // Every closing tag of a file collection gets the entry.
  tmp.write("filt/filt.bxml", "<Root>\n</FileCollection>\n <  / FileCollection >\t\n</Root>");
  // An entry goes before every closing FileCollection tag, blanks inside the tag included. The
  // library is escaped for XML, and the rewritten file ends in a line break.
  ip.addScopedIPtoBxml(bxml, d + "/ip/m1/m1.xci", "l&b");
  EXPECT_EQ(withoutTimes(readFileText(bxml)), "<Root>\n" + entry("ip/m1/m1.xci", "l&amp;b") + "</FileCollection>\n" +
                                                  entry("ip/m1/m1.xci", "l&amp;b") + " <  / FileCollection >\t\n</Root>\n");

  // A composite file that is a link out of the source's folder is read through
  // it, and replaced by the new file: what it points to is never written.
  const std::string real = tmp.write("real/filt.bxml", bxmlTemplate());
  ::unlink(bxml.c_str());
  // Because the .bxml is a link, the new text replaces the link with a regular file. The target
  // keeps its old text, as the lstat check confirms.
  ASSERT_EQ(::symlink(real.c_str(), bxml.c_str()), 0);
  ip.addScopedIPtoBxml(bxml, d + "/ip/m1/m1.xci", "work");
  EXPECT_EQ(withoutTimes(readFileText(bxml)), bxmlTemplate(entry("ip/m1/m1.xci", "work")));
  EXPECT_EQ(readFileText(real), bxmlTemplate());
  struct stat st {};
  ASSERT_EQ(::lstat(bxml.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // Paths are relative as written, through links; what XML cannot hold is refused.
  ASSERT_EQ(::symlink(d.c_str(), tmp.file("via").c_str()), 0);
  tmp.write("filt/plain.bxml", bxmlTemplate());
  // Through the link "via", the path is still made relative to the .bxml's folder, giving
  // ip/q"1/q.xci. The quote is written as &quot;.
  ip.addScopedIPtoBxml(tmp.file("via/plain.bxml"), tmp.file("via/ip/q\"1/q.xci"), "work");
  EXPECT_EQ(withoutTimes(readFileText(d + "/plain.bxml")), bxmlTemplate(entry("ip/q&quot;1/q.xci", "work")));
  EXPECT_TRUE(log.messages().empty());
  tmp.write("filt/plain.bxml", bxmlTemplate());
  // A control character in the path and a library that is not UTF-8 are each refused with 264, and
  // the file is left unchanged.
  ip.addScopedIPtoBxml(d + "/plain.bxml", d + "/ip/bad\x01/q.xci", "work");
  ip.addScopedIPtoBxml(d + "/plain.bxml", d + "/ip/m2/m2.xci", "lib\xff");
  EXPECT_EQ(readFileText(d + "/plain.bxml"), bxmlTemplate());
  EXPECT_EQ(log.ids(), (std::vector<std::string>{"@39-264@%s%s", "@39-264@%s%s"}));
  // A missing .bxml is not created.
  ip.addScopedIPtoBxml(d + "/missing.bxml", d + "/ip/m2/m2.xci", "work");
  EXPECT_FALSE(present(d + "/missing.bxml"));
}

// A model added to the project as it was, with no composite file: its IPs are
// made and recorded in the template it gets, never made and recorded nowhere.
TEST_F(ScopedIPImport, ASourceWithoutACompositeFileGetsTheTemplateForItsIPs) {
  // Without a .bxml the source has no composite file text. The refresh makes the composite file
  // see that before the import.
  ASSERT_EQ(::unlink((d + "/filt.bxml").c_str()), 0);
  file->refresh(true, false);
  script({kMult, "}", kFifo, "}"});
  // The import writes the template for "filt" and then enters both IPs in script order.
  EXPECT_TRUE(HDSDspUtils::createScopedIPs(d, "filt", file, &status));
  EXPECT_TRUE(log.messages().empty());
  const std::string text = readFileText(d + "/filt.bxml");
  EXPECT_NE(text.find("CompositeFileTopName=\"filt\""), std::string::npos) << text;
  file->refresh(true, false);
  std::vector<std::string> members;
  std::unique_ptr<HDDASrcFileIter> it(file->createSrcFileIter(nullptr, false));
  while (it->isValid()) members.push_back(it->next()->getPath());
  EXPECT_EQ(members, (std::vector<std::string>{d + "/ip/m1/m1.xci", d + "/ip/f1/f1.xci"}));

  // Entering an IP in a composite file that cannot be read is an error, not a silent loss.
  HDSDspScopedIP ip;
  // A missing .bxml gives message 263, naming the file and why it cannot be read.
  ip.addScopedIPtoBxml(d + "/missing.bxml", d + "/ip/m1/m1.xci", "work");
  ASSERT_EQ(log.ids(), std::vector<std::string>{"@39-263@%s%s"});
  EXPECT_EQ(log.messages()[0].getArgs(), (std::vector<std::string>{d + "/missing.bxml", "it cannot be read (No such file or directory)"}));
}

TEST_F(ScopedIPImport, AProjectWideIPOfTheSameNameLeavesTheProject) {
  ::mkdir(tmp.file("ip").c_str(), 0755);
  HSTVector<std::string> reasons;
  HACGIPMgr* mgr = HACGIPMgr::getIPMgr(sources);
  // Two project-wide IPs are made outside the source's folder. One has the same module name as
  // kMult.
  for (const char* name : {"m1", "m2"}) {
    ASSERT_NE(mgr->createIP(HACGVersionedIdentifier("tarvon.com:ip:dsp_fifo:2.0"), name, tmp.file("ip"), sources,
                            reasons),
              nullptr);
  }
  std::string ips;
  task_manager::eval_in_tcl_throw("get_ips", &ips, false);
  EXPECT_EQ(ips, "m1 m2");
  HDSDspScopedIP ip;
  // A name that is a pattern matches only itself.
  const std::vector<std::string> star = {"create_ip -name a -version 1 -vendor v -library l -module_name *", "}"};
  // The module name "*" removes only an IP named "*", so both m1 and m2 stay.
  ASSERT_EQ(ip.readIP(0, star), 2);
  ip.cleanUpGlobalIP();
  task_manager::eval_in_tcl_throw("get_ips", &ips, false);
  EXPECT_EQ(ips, "m1 m2");
  const std::vector<std::string> m1 = {kMult, "}"};
  // Reading kMult gives the module name m1, and cleanUpGlobalIP takes the project-wide m1 out of
  // the project.
  ASSERT_EQ(ip.readIP(0, m1), 2);
  ip.cleanUpGlobalIP();
  task_manager::eval_in_tcl_throw("get_ips", &ips, false);
  EXPECT_EQ(ips, "m2");
  // Out of the project, not off the disk.
  EXPECT_TRUE(HUTFile(tmp.file("ip/m1/m1.xci")).isFile());
}

}  // namespace
