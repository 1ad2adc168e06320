// Memory and output are bounded by what the input holds, for inputs made to blow them
// up: times that go back all the time beside a long clock, binary values much shorter
// than their signals' width, a clock bought with padding. wfv2wdb runs each in a
// process of its own, whose peak resident memory the kernel reports when it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>

#include "tests/support/WfvCases.h"
#include "tests/tools/ToolSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using wfvcases::Bin;

// Runs `argv` with its output discarded; its exit status and peak resident memory in bytes.
std::pair<int, std::uint64_t> peakOf(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {-1, 0};
  int status = 0;
  struct rusage ru {};
  if (::wait4(pid, &status, 0, &ru) != pid) return {-1, 0};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<std::uint64_t>(ru.ru_maxrss) * 1024};
}

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kToolOverhead = std::uint64_t(512) << 20;  // the sanitizer's own memory
#else
constexpr std::uint64_t kToolOverhead = 0;
#endif

TEST(ConversionBounds, MemoryAndOutputFollowWhatTheInputHolds) {
  // Times that go back 87000 times (more than runs are merged side by side) beside a
  // clock of a million samples: the records held every clock sample, 200 bytes each.
  std::string back = wfvcases::kTextHeader + "2\nclk;1;0;0;0;0;0;0;1;Inf;1;500000;1\nd;1;0;0;0;0;0;0;0;1;1;500000;1\n";
  for (int i = 0; i < 87000; ++i) back += std::to_string(2 * i + 1) + " 1 1\n" + std::to_string(2 * i) + " 1 0\n";
  // 20000 values of one 65535-bit signal in a byte count each: written at full width,
  // 1.3 GB of database.
  Bin wide;
  wide.header(1, 0, 1).signal("/w/v", 65535, false, 100000);
  for (int t = 0; t < 20000; ++t) wide.sample(t, 0, {});
  // 32767 such signals with one value each: 2.1 GB of memory, and as much database.
  Bin many;
  many.header(1, 0, 32767);
  for (int i = 0; i < 32767; ++i) many.signal("/m/s" + std::to_string(i), 65535, false, 10);
  for (int i = 0; i < 32767; ++i) many.sample(1, static_cast<std::uint16_t>(i), {});
  // A clock of 64 million samples bought with a megabyte of blank lines: refused.
  const std::string padded =
      wfvcases::kTextHeader + "1\nclk;1;0;0;0;0;0;0;1;Inf;1;32000000;1\n" + std::string(std::size_t(1) << 20, '\n');
  struct Case {
    const char* what;
    std::string name;
    std::string content;
    bool records;  // through records too: only for inputs whose samples records hold in bounds
    int status;
  } cases[] = {
      {"times that go back all the time, and a long clock", "back.wfv", back, true, 0},
      {"one wide signal of short binary values", "wide.wfv", wide.bytes, false, 0},
      {"32767 wide signals of short binary values", "many.wfv", many.bytes, false, 0},
      {"a clock bought with blank lines", "padded.wfv", padded, true, 1},
  };
  for (const Case& c : cases) {
    for (bool records : {false, true}) {
      if (records && !c.records) continue;
      SCOPED_TRACE(std::string(c.what) + (records ? ", through records" : ", streamed"));
      TempDir dir;
      const std::string input = dir.write(c.name, c.content);
      std::vector<std::string> args = {toolPath("wfv2wdb"), "-q", input};
      if (records) args.insert(args.begin() + 1, "--no-stream");
      const auto [status, peak] = peakOf(args);
      EXPECT_EQ(status, c.status);
      const std::uint64_t bound = c.content.size() + (std::uint64_t(64) << 20) + kToolOverhead;
      EXPECT_LE(peak, bound) << "peak resident memory " << (peak >> 20) << " MB";
      const fs::path wdb = fs::path(input).replace_extension(".wdb");
      if (c.status == 0) {
        ASSERT_TRUE(fs::exists(wdb));
        EXPECT_LE(fs::file_size(wdb), 16 * c.content.size() + (std::uint64_t(1) << 20));
      } else {
        EXPECT_FALSE(fs::exists(wdb));
      }
    }
  }
}

}  // namespace
