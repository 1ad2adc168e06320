/*
 * ComMsgMgr sends catalogue messages: an id "@39-N@" followed by %s placeholders, which the
 * arguments fill. Each message is recorded in the log with its number, category, severity, source
 * file and line, and format() puts the severity and "[category number]" before the text. The tests
 * also check the HEX exception family and scan the library sources, so that every catalogue id
 * written in them has a text.
 */
#include "platform/msg/ComMsgMgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/msg/ComMsgCatalog.h"
#include "platform/msg/HEX.h"
#include "tests/support/MsgLogScope.h"

namespace {

TEST(ComMsgMgr, SendMsgRecordsEverythingAndReturns) {
  MsgLogScope log;
  // The first argument to eval matches the number of trailing arguments in every call here: 2 with
  // two strings, 0 with none.
  ComMsgMgr::sendMsg::eval(2, "dsp/HDSDspMgr.cpp", 42, "dsp", ComMsgMgr::MSG_INFO, "@39-29@%s%s", "a.ucf", "/impl/a.ucf");
  ComMsgMgr::sendMsg::eval(0, "x.cpp", 7, "dsp", ComMsgMgr::MSG_ERROR, "@39-164@");

  const auto msgs = log.messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].getId(), "@39-29@%s%s");
  // The number is the part of the id between the @ signs, and the text is the catalogue sentence
  // with the arguments put in.
  EXPECT_EQ(msgs[0].getNumber(), "39-29");
  EXPECT_EQ(msgs[0].getCategory(), "dsp");
  EXPECT_EQ(msgs[0].getSeverity(), ComMsgMgr::MSG_INFO);
  EXPECT_EQ(msgs[0].getFile(), "dsp/HDSDspMgr.cpp");
  EXPECT_EQ(msgs[0].getLine(), 42);
  EXPECT_EQ(msgs[0].getText(), "Constraint file 'a.ucf' copied to '/impl/a.ucf'.");
  EXPECT_EQ(msgs[0].format(), "INFO: [dsp 39-29] Constraint file 'a.ucf' copied to '/impl/a.ucf'.");
  EXPECT_EQ(msgs[1].format(), "ERROR: [dsp 39-164] The wave data file is not valid and cannot be read.");

  // clearLog empties the same log the scope reads.
  ComMsgMgr::clearLog();
  EXPECT_TRUE(log.messages().empty());
}

TEST(ComMsgMgr, PercentInArgumentIsNeverAPlaceholder) {
  MsgLogScope log;
  // Arguments are put in literally: "%s", "%n" and "%d" inside them are not expanded and cannot
  // consume further arguments.
  ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_WARNING, "@39-38@%s%s", "/d/%s%n%d.ucf",
                           "100%s");
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].getText(), "Could not copy the constraint file '/d/%s%n%d.ucf' to '100%s'.");
  // A composed sentence passed whole keeps its percent signs too.
  const auto m = ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR,
                                                         "@39-168@%s", "50% done %s");
  EXPECT_EQ(m.getText(), "50% done %s");
}

TEST(ComMsgMgr, SeverityNames) {
  EXPECT_STREQ(ComMsgMgr::severityName(ComMsgMgr::MSG_INFO), "INFO");
  EXPECT_STREQ(ComMsgMgr::severityName(ComMsgMgr::MSG_WARNING), "WARNING");
  EXPECT_STREQ(ComMsgMgr::severityName(ComMsgMgr::MSG_CRITICAL_WARNING), "CRITICAL WARNING");
  EXPECT_STREQ(ComMsgMgr::severityName(ComMsgMgr::MSG_ERROR), "ERROR");
}

// An HEXError made from a message prints it as what(), and the HEXAll base exposes the message.
// HEXAlgException is caught as an HEXError and, made from a plain string, has no message. The last
// three lines check the hierarchy: HEXDataException is an HEXError, HEXUserException an HEXAll,
// HEXUserInterrupt a std::exception.
TEST(HEX, FamilyDerivesFromStdExceptionAndCarriesTheMessage) {
  const auto msg = ComMsgMgrInstance::createInstance::eval(1, "f.cpp", 3, "dsp", ComMsgMgr::MSG_ERROR,
                                                           "@39-161@%s", "/no/such.wfv");
  try {
    throw HEXError(msg);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "ERROR: [dsp 39-161] The wave data file '/no/such.wfv' does not exist or is not a regular file.");
    const auto* hex = dynamic_cast<const HEXAll*>(&e);
    ASSERT_NE(hex, nullptr);
    ASSERT_TRUE(hex->getMessage().has_value());
    EXPECT_EQ(hex->getMessage()->getId(), "@39-161@%s");
  }
  try {
    throw HEXAlgException("Invalid core passed to getCoreIndex");
  } catch (const HEXError& e) {
    EXPECT_STREQ(e.what(), "Invalid core passed to getCoreIndex");
    EXPECT_FALSE(e.getMessage().has_value());
  }
  EXPECT_THROW(throw HEXDataException("x"), HEXError);
  EXPECT_THROW(throw HEXUserException("x"), HEXAll);
  EXPECT_THROW(throw HEXUserInterrupt("x"), std::exception);
}

// Every catalogue identifier written anywhere in the library must have a text.
TEST(ComMsgCatalog, EveryIdentifierInTheSourcesHasAText) {
  namespace fs = std::filesystem;
  // The capture group keeps only "39-N". It is gathered from every .cpp and .h file under the four
  // folders of DSPPLUGIN_SOURCE_DIR, and a folder that is absent is skipped.
  const std::regex idPattern("@(39-[0-9]+)@");
  std::set<std::string> used;
  for (const char* folder : {"platform", "waveviewer", "dsp", "tools"}) {
    const fs::path root = fs::path(DSPPLUGIN_SOURCE_DIR) / folder;
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream ss;
      ss << in.rdbuf();
      const std::string text = ss.str();
      for (std::sregex_iterator it(text.begin(), text.end(), idPattern), end; it != end; ++it) {
        used.insert((*it)[1]);
      }
    }
  }
  // An empty scan, for example from a wrong root, would otherwise pass without checking anything.
  EXPECT_FALSE(used.empty());
  for (const auto& number : used) {
    EXPECT_NE(ComMsgCatalog::lookup(number), nullptr) << "no catalogue text for @" << number << "@";
  }
}

}  // namespace
