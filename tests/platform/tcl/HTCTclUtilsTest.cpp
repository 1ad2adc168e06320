/*
 * Checks the shared Tcl interpreter wrapper through several behaviours. One interpreter, reached
 * through getInterp and task_manager::eval_in_tcl_throw, keeps global state across scripts,
 * reports failures as errors whose text is the interpreter's message, echoes results when asked,
 * and refuses calls from a thread other than the one that made it. toWord and toList must quote
 * any bytes so they read back unchanged. A command registered from an HTCCommandDef is driven
 * through its option parsing, argument limits, help text and the turning of C++ exceptions into
 * catchable Tcl errors.
 */
#include "platform/tcl/HTCTclUtils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/msg/HEX.h"
#include "platform/tcl/task_manager.h"
#include "tests/support/TclScripts.h"
#include "tests/support/TempDir.h"

namespace {

using hdi::tcltasks::task_manager;

TEST(HTCTclUtils, OneInterpreterEvaluatesAtTheGlobalLevel) {
  ASSERT_NE(HTCTclUtils::getInterp(), nullptr);
  EXPECT_EQ(HTCTclUtils::getInterp(), HTCTclUtils::getInterp());
  task_manager::eval_in_tcl_throw("set dspplugin_x 41", nullptr, false);
  // The proc's local dspplugin_x is 1 while ::dspplugin_x goes from 41 to 42, so the proc's own
  // variable does not touch the global one.
  EXPECT_EQ(tclEval("proc p {} { set dspplugin_x 1; return [incr ::dspplugin_x] }; p"), "42");
  EXPECT_EQ(tclEval("set dspplugin_x"), "42");
  // A top-level return ends the script with its value, so the later set to 0 never runs and the
  // variable stays 42.
  EXPECT_EQ(tclEval("return early; set dspplugin_x 0"), "early");
  EXPECT_EQ(tclEval("set dspplugin_x"), "42");
  // Commands of the script library are there too.
  EXPECT_EQ(tclEval("info exists auto_path"), "1");
}

TEST(HTCTclUtils, ATclErrorThrowsTheInterpretersText) {
  // Only the message is expected, with no stack trace, and the braces inside it come through as
  // written.
  EXPECT_EQ(tclError("error {the tool failed: {x}}"), "the tool failed: {x}");
  EXPECT_EQ(tclError("no_such_command a b"), "invalid command name \"no_such_command\"");
  EXPECT_EQ(tclError("set"), "wrong # args: should be \"set varName ?newValue?\"");
  EXPECT_EQ(tclError("break"), "invoked \"break\" outside of a loop");
  EXPECT_EQ(tclError("return -code error boom"), "boom");
  EXPECT_EQ(tclError("if {1} {"), "missing close-brace");
  // The interpreter is fine afterwards.
  EXPECT_EQ(tclEval("expr {6 * 7}"), "42");
}

TEST(HTCTclUtils, EchoShowsTheResultOnStandardOutput) {
  TempDir dir;
  const std::string out = dir.file("stdout");
  // Buffered output is flushed before descriptor 1 points at the file, so nothing written earlier
  // lands in it.
  std::fflush(stdout);
  // The original standard output is kept in a duplicate so it can be put back before the file is
  // read.
  const int saved = ::dup(1);
  const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 1);
  ::close(file);
  std::string result;
  task_manager::eval_in_tcl_throw("set dspplugin_echo {a b}", &result, true);
  task_manager::eval_in_tcl_throw("set dspplugin_quiet 1", nullptr, false);
  // An empty result with echo on adds nothing, and the quiet call prints nothing, so the file
  // holds only the first result and its newline.
  task_manager::eval_in_tcl_throw("set dspplugin_empty {}", nullptr, true);
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(result, "a b");
  EXPECT_EQ(readFileText(out), "a b\n");
}

TEST(HTCTclUtils, OnlyTheCreatingThreadMayUseTheInterpreter) {
  // Creates the interpreter on the test's own thread first, so the other thread is the one
  // refused, and its error text must mention the thread.
  HTCTclUtils::getInterp();
  std::string error;
  std::thread other([&] { error = tclError("set a 1"); });
  other.join();
  EXPECT_NE(error.find("thread"), std::string::npos) << error;
}

TEST(HTCTclUtils, BatchModeIsOffUntilSet) {
  // The off default holds only if no earlier test left batch mode on; this test switches it off
  // again at the end.
  EXPECT_FALSE(HTCTclUtils::isBatchMode());
  HTCTclUtils::setBatchMode(true);
  EXPECT_TRUE(HTCTclUtils::isBatchMode());
  HTCTclUtils::setBatchMode(false);
  EXPECT_FALSE(HTCTclUtils::isBatchMode());
}

TEST(HTCTclUtils, WordsAndListsReadBackUnchanged) {
  // Each entry would break naive quoting: braces, substitution characters, backslashes, newlines,
  // an empty string and bytes that are not valid UTF-8.
  const std::vector<std::string> hostile = {
      "plain", "with blank", "{", "}", "a}b{", "$HOME", "[exit 3]", "back\\slash\\", "\"q\"", "new\nline",
      "#hash", ";", "", "tab\there", "\xff\xfe bytes", "\\{",
  };
  for (const std::string& s : hostile) {
    EXPECT_EQ(tclEval("lindex [list " + HTCTclUtils::toWord(s) + "] 0"), s) << s;
    EXPECT_EQ(tclEval("set v " + HTCTclUtils::toWord(s)), s) << s;
  }
  // The whole list, quoted as one word, must still count one element per entry.
  EXPECT_EQ(tclEval("llength " + HTCTclUtils::toWord(HTCTclUtils::toList(hostile))),
            std::to_string(hostile.size()));
  const std::string list = HTCTclUtils::toList(hostile);
  for (std::size_t i = 0; i < hostile.size(); ++i)
    EXPECT_EQ(tclEval("lindex " + HTCTclUtils::toWord(list) + " " + std::to_string(i)), hostile[i]);
}

class RegisteredCommand : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    HTCCommandDef def;
    def.name = "dspplugin_probe";
    def.summary = "Throws what it is asked to, or echoes its words.";
    // -throw takes a value named kind, while -flag has an empty value name and takes none; both
    // appear in the usage line checked below.
    def.options = {{"-throw", "kind", "hex, std, int or interrupt."}, {"-flag", "", "A flag."}};
    def.argsSynopsis = "words...";
    // Words after the options must number 1 to 3, so a call with none or with four fails with
    // Tcl's wrong # args message.
    def.minArgs = 1;
    def.maxArgs = 3;
    def.details = "Returns its words as a list.";
    HTCTclUtils::registerCommand(def, [](HTCCall& call) {
      const std::string kind = call.value("-throw");
      if (kind == "hex") throw HEXUserException("bad input 'x'");
      if (kind == "interrupt") throw HEXUserInterrupt("stopped");
      if (kind == "std") throw std::runtime_error("standard");
      if (kind == "memory") throw std::bad_alloc();
      if (kind == "int") throw 7;
      // As the tests below expect, each word is read as a Tcl list and the elements are joined,
      // which is why {a b} c gives three words and an unbalanced brace is rejected.
      std::vector<std::string> words = call.listArgs();
      if (call.has("-flag")) words.insert(words.begin(), "flagged");
      call.setResultList(words);
    });
  }
};

TEST_F(RegisteredCommand, ExceptionsBecomeTclErrorsWithTheirText) {
  // User exceptions and interrupts keep their text alone. Other failures are prefixed with the
  // command name, with fixed texts for running out of memory and for a thrown value that is not an
  // exception.
  const struct {
    std::string script;
    std::string error;
  } cases[] = {
      {"dspplugin_probe -throw hex a", "bad input 'x'"},
      {"dspplugin_probe -throw interrupt a", "stopped"},
      {"dspplugin_probe -throw std a", "dspplugin_probe: standard"},
      {"dspplugin_probe -throw memory a", "dspplugin_probe: out of memory while running the command."},
      {"dspplugin_probe -throw int a", "dspplugin_probe: an unexpected error ended the command."},
      {"dspplugin_probe -bogus a", "dspplugin_probe: unknown option '-bogus': should be \"dspplugin_probe "
                                   "[-throw kind] [-flag] words...\"."},
      {"dspplugin_probe a -throw", "dspplugin_probe: the option -throw needs a value: should be \"dspplugin_probe "
                                   "[-throw kind] [-flag] words...\"."},
      {"dspplugin_probe -flag -flag a", "dspplugin_probe: the option -flag is given twice."},
      {"dspplugin_probe", "wrong # args: should be \"dspplugin_probe [-throw kind] [-flag] words...\""},
      {"dspplugin_probe a b c d", "wrong # args: should be \"dspplugin_probe [-throw kind] [-flag] words...\""},
      {"dspplugin_probe \\{a", "dspplugin_probe: '{a' is not a well-formed Tcl list."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tclError(c.script), c.error) << c.script;
    // Inside the interpreter it is an ordinary Tcl error that a script can catch.
    EXPECT_EQ(tclEval("list [catch {" + c.script + "} msg] $msg"), "1 " + HTCTclUtils::toWord(c.error)) << c.script;
  }
}

TEST_F(RegisteredCommand, OptionsArgumentsAndHelp) {
  EXPECT_EQ(tclEval("dspplugin_probe {a b} c"), "a b c");
  // -- ends the options, so the -throw after it is an ordinary word.
  EXPECT_EQ(tclEval("dspplugin_probe -flag -- -throw"), "flagged -throw");
  // One word holding a two-element list keeps both elements, and the $z inside it is not
  // substituted.
  EXPECT_EQ(tclEval("llength [dspplugin_probe [list {x y} \\$z]]"), "2");
  // -help is accepted with no words and returns text holding the usage line, the option
  // descriptions and the details.
  const std::string help = tclEval("dspplugin_probe -help");
  EXPECT_NE(help.find("Usage: dspplugin_probe [-throw kind] [-flag] words..."), std::string::npos) << help;
  EXPECT_NE(help.find("hex, std, int or interrupt."), std::string::npos) << help;
  EXPECT_NE(help.find("Returns its words as a list."), std::string::npos) << help;
}

}  // namespace
