// The buffered input reads a .wfv as it was when opened, so that what is left of it is
// always known and bounds every size the file claims; a file that changed meanwhile is
// refused by the reader, as the streaming conversion refuses it.
#include "waveviewer/HDSWaWfvInput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"
#include "waveviewer/HDSWaWfvReader.h"

namespace {

// A file still being written while it is read: the bytes that come after it was opened
// are not read, and what is left never counts more than it had.
TEST(HDSWaWfvInput, ReadsTheBytesTheFileHadWhenOpened) {
  TempDir dir;
  const std::string path = dir.write("run.wfv", "1\n0\n");
  HDSWaWfvInput in(path);
  ASSERT_TRUE(in.isOpen());
  std::ofstream(path, std::ios::app) << std::string(10000, '7') << "\n";
  std::string_view line;
  ASSERT_TRUE(in.readLine(line));
  EXPECT_EQ(line, "1");
  ASSERT_TRUE(in.readLine(line));
  EXPECT_EQ(line, "0");
  EXPECT_FALSE(in.readLine(line));
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(in.readBytes(1), nullptr);
  EXPECT_EQ(in.remaining(), 0u);
}

// A file that reports a size of 0 but has bytes (as under /proc) is read whole, and its
// size is then what it held.
TEST(HDSWaWfvInput, FileWithoutASizeIsMeasuredByReadingIt) {
  HDSWaWfvInput in("/proc/self/status");
  if (!in.isOpen()) GTEST_SKIP() << "no /proc here";
  EXPECT_GT(in.fileSize(), 0u);
  std::uint64_t lines = 0;
  for (std::string_view line; in.readLine(line);) ++lines;
  EXPECT_GT(lines, 1u);
  EXPECT_EQ(in.offset(), in.fileSize());
  EXPECT_EQ(in.remaining(), 0u);
}

// Another program cutting, rewriting or extending the file while the records are read
// from it: the reader refuses the file as changed, whatever it made of the bytes.
TEST(HDSWaWfvReader, AFileChangedWhileReadIsRefused) {
  const std::string wfv = "1\n0\n0\n2\n/r/a;1;0;0;0;0;0;0;0;1;1;3;1\n/r/b;4;0;0;0;0;0;0;0;1;1;3;1\n"
                          "0 0 1\n0 1 0101\n1 0 0\n1 1 1111\n2 0 1\n2 1 0000\n";
  const struct timespec longAgo[2] = {{1000, 0}, {1000, 0}};
  struct Case {
    const char* what;
    void (*change)(const std::string& path, std::size_t size);
    const char* words;  // empty: not refused
  } cases[] = {
      {"untouched", [](const std::string&, std::size_t) {}, ""},
      {"cut", [](const std::string& p, std::size_t size) { ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(size / 2)), 0); },
       "the file was cut short while it was being read"},
      {"rewritten in place",
       [](const std::string& p, std::size_t size) {
         const int fd = ::open(p.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, "0", 1, static_cast<off_t>(size - 2)), 1);
         ::close(fd);
       },
       "the file changed while it was being read"},
      {"still being written", [](const std::string& p, std::size_t) { std::ofstream(p, std::ios::app) << "3 0 0\n"; },
       "the file changed while it was being read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.write("run.wfv", wfv);
    // File times are kept in coarse ticks; dated back, any later write shows.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
    std::string error;
    int samples = 0;
    try {
      HDSWaWfvReader reader(path);
      const HDSWaWfvHeader header = reader.readHeader();
      std::vector<HDSWaWfvSignal> signals;
      for (long i = 0; i < header.count; ++i) signals.push_back(reader.readSignal(true));
      reader.prepareSamples(signals);
      HDSWaWfvSample sample;
      ASSERT_TRUE(reader.nextSample(sample));
      c.change(path, wfv.size());
      while (reader.nextSample(sample)) ++samples;
      reader.requireUnchanged();
    } catch (const HEXError& e) {
      error = e.what();
    }
    if (*c.words == '\0') {
      EXPECT_EQ(error, "");
      EXPECT_EQ(samples, 5);
      continue;
    }
    EXPECT_EQ(error.rfind("ERROR: [dsp 39-164]", 0), 0u) << error;
    EXPECT_NE(error.find(path + ": " + c.words), std::string::npos) << error;
  }
}

}  // namespace
