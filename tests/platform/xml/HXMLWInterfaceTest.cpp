#include "platform/xml/HXMLWInterface.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"

namespace {

std::string readError(const std::string& path) {
  try {
    HXMLWInterface::readFromFile(path);
  } catch (const HEXUserException& e) {
    return e.what();
  }
  return "";
}

TEST(HXMLWInterface, ReadsElementsAttributesAndOwnText) {
  TempDir dir;
  std::string path = dir.write("a.xml",
                               "<?xml version=\"1.0\"?>\n<!-- c -->\n<r b=\"2\" a=\"1\">head<x>&amp;&#65;</x>"
                               "<![CDATA[<raw>]]><y/>tail</r>\n");
  HXMLWElementPtr r = HXMLWInterface::readFromFile(path);
  EXPECT_STREQ(r->getTagName(), "r");
  EXPECT_STREQ(r->getAttrName(0), "b");
  EXPECT_STREQ(r->getAttrName(1), "a");
  EXPECT_EQ(r->getAttrName(2), nullptr);
  EXPECT_STREQ(r->getText(), "head<raw>tail");
  ASSERT_EQ(r->getChildList()->size(), 2u);
  EXPECT_STREQ((*r->getChildList())[0]->getText(), "&A");
}

TEST(HXMLWInterface, ErrorsNameTheFileAndTheProblem) {
  TempDir dir;
  struct Case {
    const char* content;
    const char* expected;
  } cases[] = {
      {"<a><b></a>\n", ":1: "},
      {"", "not well-formed"},
      {"<a>\n<b>\n", ":3: "},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "declares entities"},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/hostname\">]><a>&e;</a>", "declares entities"},
      {"<!DOCTYPE a [<!ENTITY % p SYSTEM \"http://192.0.2.1/p\"> %p;]><a/>", "declares entities"},
  };
  for (const Case& c : cases) {
    std::string path = dir.write("bad.xml", c.content);
    std::string error = readError(path);
    EXPECT_NE(error.find(path), std::string::npos) << c.content << " -> " << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.content << " -> " << error;
  }
  EXPECT_NE(readError(dir.file("missing.xml")).find("cannot be opened"), std::string::npos);

  // The place for a caller's message: the line of the parser's first error and its words.
  const std::string path = dir.write("ctx.xml", "<a>\n<b>\n</a>\n");
  try {
    HXMLWInterface::readFromFile(path);
    ADD_FAILURE() << "not well-formed";
  } catch (const HEXUserException& e) {
    ASSERT_TRUE(e.getContext());
    EXPECT_EQ(e.getContext()->file, path);
    EXPECT_EQ(e.getContext()->line, 3u);
    EXPECT_EQ(e.getContext()->detail, "Opening and ending tag mismatch: b line 2 and a");
  }
  EXPECT_NE(readError(dir.path()).find("not a regular file"), std::string::npos);
}

// A pipe at the name of a configuration (planted, or left by another program) is
// refused at once: the reader never waits for a writer to open it.
TEST(HXMLWInterface, PipeIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string pipe = dir.file("live.wcfg");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  bool readerWaited = false;
  // Should the reader wait after all, this lets it go on rather than hang the tests.
  std::thread writer([&] {
    const auto start = std::chrono::steady_clock::now();
    for (; !done; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) continue;
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        readerWaited = true;
        ::close(fd);
        return;
      }
    }
  });
  const std::string error = readError(pipe);
  done = true;
  writer.join();
  EXPECT_FALSE(readerWaited);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

// A DOCTYPE pointing at an outside DTD is neither fetched nor required.
TEST(HXMLWInterface, ExternalDtdIsNotLoaded) {
  TempDir dir;
  std::string path = dir.write("d.xml",
                               "<!DOCTYPE a SYSTEM \"http://192.0.2.1/x.dtd\"><a v=\"1\"/>");
  EXPECT_STREQ(HXMLWInterface::readFromFile(path)->getAttrValue("v"), "1");
}

}  // namespace
