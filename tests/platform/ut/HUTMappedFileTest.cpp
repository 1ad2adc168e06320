#include "platform/ut/HUTMappedFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/TempDir.h"

namespace {

// A file another program shortens while it is mapped: the bytes past its new end read
// as zeros instead of ending the process, and the map says it was cut. Pages read
// before the cut keep what they held.
TEST(HUTMappedFile, AFileShortenedWhileMappedReadsZerosAndSaysSo) {
  TempDir dir;
  const long page = ::sysconf(_SC_PAGESIZE);
  std::string content(static_cast<std::size_t>(page) * 4, 'a');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  const std::string path = dir.write("big.wfv", content);
  HUTMappedFile map(path);
  ASSERT_TRUE(map.open()) << map.error();
  ASSERT_EQ(map.size(), content.size());
  EXPECT_EQ(std::memcmp(map.data(), content.data(), content.size()), 0);
  EXPECT_FALSE(map.wasCut());
  EXPECT_FALSE(map.hasChanged());
  // Pages given back are read again from the file.
  map.release(1, content.size() - 1);
  EXPECT_EQ(std::memcmp(map.data(), content.data(), content.size()), 0);

  ASSERT_EQ(::truncate(path.c_str(), page), 0);
  EXPECT_TRUE(map.hasChanged()) << "a different size is a change";
  EXPECT_EQ(map.data()[page - 1], content[static_cast<std::size_t>(page) - 1]);
  unsigned sum = 0;
  for (std::size_t i = static_cast<std::size_t>(page); i < content.size(); ++i) {
    sum += static_cast<unsigned char>(map.data()[i]);
  }
  EXPECT_EQ(sum, 0u);
  EXPECT_TRUE(map.wasCut());
}

// A bus error that is none of ours still ends the process as it would have.
TEST(HUTMappedFileDeathTest, OtherBusErrorsStillEndTheProcess) {
  TempDir dir;
  const std::string path = dir.write("other.wfv", std::string(100, 'x'));
  HUTMappedFile map(path);
  ASSERT_TRUE(map.open());
  EXPECT_DEATH(::raise(SIGBUS), "");
}

TEST(HUTMappedFile, OnlyRegularFilesAreMapped) {
  TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* why;
  } cases[] = {
      {fifo, "not a regular file"},  // opened without waiting for a writer
      {"/dev/zero", "not a regular file"},
      {dir.path(), "not a regular file"},
      {dir.file("missing"), "No such file"},
  };
  for (const Case& c : cases) {
    HUTMappedFile map(c.path);
    EXPECT_FALSE(map.open()) << c.path;
    EXPECT_NE(map.error().find(c.why), std::string::npos) << map.error();
  }
  HUTMappedFile empty(dir.write("empty", ""));
  ASSERT_TRUE(empty.open()) << empty.error();
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_NE(empty.data(), nullptr);
}

}  // namespace
