// Names, folders and settings come from users. Each value below goes through
// every builder of command lines and scripts, and the result is run for real:
// the command line by /bin/sh (a recording launcher checks the words it got),
// the MATLAB code by Octave (recording entry points check the values they got),
// the Tcl by the suite's interpreter. The value must arrive unchanged, and none
// of the commands hidden in the values may run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/HDSDspQuote.h"
#include "dsp/HDSDspScopedIP.h"
#include "dsp/HDSDspUtils.h"
#include "platform/acg/HACGIPMgr.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/HEX.h"
#include "platform/st/HSTStringUtils.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/tcl/task_manager.h"
#include "platform/ut/HUTEnv.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFork.h"
#include "platform/xml/HXMLText.h"
#include "tests/dsp/ToolFixture.h"
#include "tests/support/MsgLogScope.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedFolder.h"
#include "tests/support/TclScripts.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

using hdi::tcltasks::task_manager;

struct Hostile {
  const char* what;
  std::string value;
  // A back slash is a folder separator to the DSP source job and no part of a
  // source name: such values go only where any text may go.
  bool pathPart;
};

const std::vector<Hostile>& hostile() {
  static const std::vector<Hostile> values = {
      {"single quote", "it's", true},
      {"double quotes", "say \"hi\"", true},
      {"dollar", "$HOME ${PATH} $", true},
      {"back quotes", "`touch pwned`", true},
      {"command substitution", "$(touch pwned)", true},
      {"MATLAB string end", "'); system('touch pwned'); ('", true},
      {"MATLAB comment", "a % b # c ... d", true},
      {"Tcl command", "[set ::pwned 1]", true},
      {"Tcl exec", "[exec touch pwned]", true},
      {"braces", "{a} {b}", true},
      {"unbalanced open brace", "un{balanced", true},
      {"unbalanced close brace", "un}balanced", true},
      {"closing the word", "} ; set ::pwned 1 ; {", true},
      {"back slashes", "back\\slash \\n \\", false},
      {"escaped brace", "x\\}", false},
      {"shell operators", "a;b && touch pwned | cat > pwned &", true},
      {"line break", "new\nline", true},
      {"tab and carriage return", "tab\there\rcr", true},
      {"control characters", "bell\x07 esc\x1b del\x7f", true},
      {"percent", "%s %d %%", true},
      {"leading dash", "-r", true},
      {"globs", "~ * ? [!a]", true},
      {"blanks", "  a   b  ", true},
      {"Tcl expansion", "{*}x", true},
      {"UTF-8", "caf\xc3\xa9 \xe2\x82\xac", true},
      {"not UTF-8", "\xff\xfe\x80", true},
  };
  return values;
}

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

const char* const kRecorder =
    "#!/bin/sh\n"
    ": > launcher.args\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\" >> launcher.args; done\n";

// The MATLAB side: entry points that record what they were called with, and
// what the recording looks like when it is written out, one line per call,
// every text as hex so that any byte can be compared.
const char* const kGenerateFake =
    "function tvGenerateForPA(model, s)\n"
    "  global RECORDS\n"
    "  RECORDS{end+1} = {'G', pwd, model, s};\n"
    "end\n";
const char* const kStructFake =
    "function recordStruct(s)\n"
    "  global RECORDS\n"
    "  RECORDS{end+1} = {'S', '', '', s};\n"
    "end\n";
const char* const kRunFake =
    "function recordRun(text)\n"
    "  global RECORDS\n"
    "  RECORDS{end+1} = {'R', '', text, struct()};\n"
    "end\n";
const char* const kDump =
    "global RECORDS\n"
    "out = fopen(outFile, 'w');\n"
    "for i = 1:numel(RECORDS)\n"
    "  r = RECORDS{i};\n"
    "  fprintf(out, '%s %s %s', r{1}, sprintf('%02x', double(r{2})), sprintf('%02x', double(r{3})));\n"
    "  names = fieldnames(r{4});\n"
    "  for k = 1:numel(names)\n"
    "    fprintf(out, ' %s=%s', names{k}, sprintf('%02x', double(r{4}.(names{k}))));\n"
    "  end\n"
    "  fprintf(out, '\\n');\n"
    "end\n"
    "fclose(out);\n";

std::string structRecord(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& f : fields) out += " " + f.first + "=" + hex(f.second);
  return out;
}

// The values go through the DSP tool's command line and scripts; the tests set a launcher of their own.
class Safety : public tooltest::ToolFixture {
protected:
  void SetUp() override {
    tooltest::ToolFixture::SetUp();
    tclEval("unset -nocomplain ::pwned");
  }

  // Nothing hidden in a value ran anywhere.
  void expectNothingRan(const std::vector<std::string>& folders) {
    for (const std::string& f : folders) EXPECT_FALSE(present(f + "/pwned")) << f;
    EXPECT_EQ(tclEval("info exists ::pwned"), "0");
  }
};

TEST_F(Safety, CommandLinesAndMatlabCodeCarryEveryValueUnchanged) {
  // The installation's own MATLAB commands run first, whatever the shell would make of them.
  const std::string run = "recordRun('$HOME `x` \"q\" \\ %s');";
  tmp.write("tool/startupparams", "-r " + run + "\n");
  ScopedEnv toolRoot("TARVON_BRINDLE", tmp.file("tool").c_str());
  const std::string defaults[] = {"Lumera7", "qd7l585t", "-3", "bga1157", "KVS", "VHDL", "Calder Synthesis Defaults",
                                  "Calder Implementation Defaults"};

  std::string script = "addpath('" + tmp.file("fakes") + "');\n";
  std::vector<std::string> expected;
  std::vector<std::string> folders = {cwd_};
  int n = 0;
  for (const Hostile& h : hostile()) {
    SCOPED_TRACE(h.what);
    const std::string tag = std::to_string(++n);
    const std::string v = h.value;
    // The settings structure with every value hostile; the target too.
    script += "recordStruct(" + HDSDspUtils::getDSPSubModuleSettingStruct(v, v, v, v, v, v, v, v, v, true) + ");\n";
    expected.push_back("S  " + structRecord({{"Family", v}, {"Device", v}, {"Speed", v}, {"Package", v},
                                             {"SynthesisTool", v}, {"SynthesisLanguage", HSTStringUtils::to_upper(v)},
                                             {"SynthesisStrategy", v}, {"ImplementationStrategy", v},
                                             {"TargetDirectory", v}, {"testbench", "1"}, {"BrindleSubModule", "1"}}));
    if (!h.pathPart) continue;

    // The launcher in a folder of that name, a working folder and a source of that name.
    const std::string bin = tmp.file("bin" + tag + v);
    const std::string launcher = tmp.write("bin" + tag + v + "/brindle", kRecorder);
    ASSERT_EQ(::chmod(launcher.c_str(), 0755), 0);
    ScopedEnv binRoot("KVB_BINROOT", bin.c_str());
    tmp.write("w" + tag + v + "/" + v + ".mdl", "model");
    const std::string dir = canonical(tmp.file("w" + tag + v));
    folders.push_back(dir);
    folders.push_back(bin);
    ASSERT_TRUE(HDSDspUtils::generateBrindle(nullptr, v, dir, status, true));
    // The shell gave the launcher exactly two words: -r and the MATLAB code.
    const std::vector<std::string> args = nulSeparated(readFileText(dir + "/launcher.args"));
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], "-r");
    // Run as MATLAB, the code goes into the folder and calls the entry point with the values.
    ASSERT_EQ(args[1].find('\n'), std::string::npos);
    script += args[1] + "\n";
    expected.push_back("R  " + hex(run.substr(11, run.size() - 14)));
    expected.push_back("G " + hex(dir) + " " + hex(v + ".mdl") +
                       structRecord({{"Family", defaults[0]}, {"Device", defaults[1]}, {"Speed", defaults[2]},
                                     {"Package", defaults[3]}, {"SynthesisTool", defaults[4]},
                                     {"SynthesisLanguage", defaults[5]}, {"SynthesisStrategy", defaults[6]},
                                     {"ImplementationStrategy", defaults[7]}, {"TargetDirectory", dir},
                                     {"testbench", "1"}, {"BrindleSubModule", "1"}}));
  }

  tmp.write("fakes/tvGenerateForPA.m", kGenerateFake);
  tmp.write("fakes/recordStruct.m", kStructFake);
  tmp.write("fakes/recordRun.m", kRunFake);
  // Given to Octave as --eval gives it (a script file would be read as UTF-8 and changed).
  ScopedEnv cases("SAFETY_CASES", (script + "outFile = '" + tmp.file("records.txt") + "';\n" + kDump).c_str());
  HUTFork octave;
  octave.setLaunchDir(tmp.path());
  octave.setCmdLine("octave-cli --quiet --norc --no-window-system --eval \"eval(getenv('SAFETY_CASES'))\"", true);
  ASSERT_EQ(octave.launch(true, status, true, false, true), 0);

  std::vector<std::string> records;
  std::istringstream in(readFileText(tmp.file("records.txt")));
  for (std::string line; std::getline(in, line);) records.push_back(line);
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i], expected[i]) << "record " << i;
  expectNothingRan(folders);
}

TEST_F(Safety, TclScriptsCarryEveryValueAsOneWord) {
  ::mkdir(tmp.file("ip").c_str(), 0755);
  HSTVector<std::string> reasons;
  ASSERT_NE(HACGIPMgr::getIPMgr(sources)->createIP(HACGVersionedIdentifier("tarvon.com:ip:dsp_fifo:2.0"), "keep1",
                                                    tmp.file("ip"), sources, reasons),
            nullptr);
  int n = 0;
  for (const Hostile& h : hostile()) {
    SCOPED_TRACE(h.what);
    const std::string v = h.value;
    const std::string tag = std::to_string(++n);
    const std::string dir = tmp.file("t" + tag + (h.pathPart ? v : std::string()));
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);

    // An error text of the tool becomes the Tcl error, not code.
    ComMsgMgr::clearLog();
    const std::string callback = tmp.write(dir.substr(tmp.path().size() + 1) + "/qspaintcallback.tcl",
                                           "error {" + v + "}\n");
    std::string raised;
    try {
      HDSDspUtils::printBrindleRunTimeErrMsg(callback);
    } catch (const HEXAll& e) {
      raised = e.getText();
    }
    ASSERT_FALSE(log.messages().empty());
    EXPECT_EQ(raised, log.messages().back().getArgs()[0]);
    EXPECT_FALSE(raised.empty());

    // A project-wide IP of that name is looked for; nothing else leaves the project.
    HDSDspScopedIP ip;
    const std::vector<std::string> lines = {
        "create_ip -name dsp_fifo -version 2.0 -vendor tarvon.com -library ip -module_name " + v, "}"};
    if (ip.readIP(0, lines) == 2 && ip.getModuleName() == v) {
      ip.cleanUpGlobalIP();
      EXPECT_EQ(tclEval("get_ips"), "keep1");
    }

    // A file of a folder of that name added to a file set through a list word.
    const std::string vhd = tmp.write(dir.substr(tmp.path().size() + 1) + "/a.vhd", "");
    EXPECT_EQ(tclEval("add_files -fileset sources_1 -norecurse " + HDSDspQuote::tclListWord(vhd)),
              HTCTclUtils::toWord(vhd));
    tclEval("remove_files " + HDSDspQuote::tclListWord(vhd));
    if (!h.pathPart) continue;

    // The submodule script names the source as one word.
    HDSDspUtils::createBrindleSubModuleTcl(v, dir);
    std::string text = readFileText(dir + "/BrindleSubModule.tcl");
    text.erase(text.rfind("source ProjectGeneration.tcl -notrace\n"));
    tclEval(text);
    EXPECT_EQ(hex(tclEval("set ::tarvon::dsp::brindlesubmodule::submodule_name")), hex(v));

    // The callback in a folder of that name is sourced: that very file, or none.
    const std::string path = tmp.write(dir.substr(tmp.path().size() + 1) + "/qspaintcallback.tcl",
                                       "set ::sourced " + tag + "\n");
    tclEval("set ::sourced none");
    std::string name;
    if (HTCTclUtils::toFileNameText(path, name)) {
      HDSDspUtils::runCallbackTcl(path);
      EXPECT_EQ(tclEval("set ::sourced"), tag);
    } else {
      EXPECT_THROW(HDSDspUtils::runCallbackTcl(path), HEXAll);
      EXPECT_EQ(tclEval("set ::sourced"), "none");
    }
    expectNothingRan({dir, tmp.path(), cwd_});
  }
  expectNothingRan({tmp.path(), cwd_});
}

}  // namespace
