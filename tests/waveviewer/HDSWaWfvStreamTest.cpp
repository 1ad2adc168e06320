#include "waveviewer/HDSWaWfvStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/msg/HEX.h"
#include "tests/support/TempDir.h"
#include "tools/wfvgen/WfvGenerator.h"
#include "waveviewer/HDSWaConverter.h"

namespace {

namespace fs = std::filesystem;

// A generated text file of about a megabyte; `bySignal` writes it signal by signal,
// so that its times go back and the stream merges its runs in a second pass.
std::string writeInput(const TempDir& dir, bool bySignal) {
  WfvGenConfig cfg;
  cfg.signals = 6;
  cfg.samples = 40000;
  cfg.base = "run";
  const std::string path = dir.file("run.wfv");
  EXPECT_TRUE(WfvGenerator(cfg).write(path));
  if (!bySignal) return path;
  std::string text = readFileText(path);
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(text.substr(at, nl - at));
  }
  const auto data = lines.begin() + 4 + std::stol(lines[3]);
  std::stable_sort(data, lines.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(a.find(' ') + 1)) < std::stoi(b.substr(b.find(' ') + 1));
  });
  text.clear();
  for (const std::string& l : lines) text += l + "\n";
  return dir.write("run.wfv", text);
}

// File times are kept in coarse ticks: a file rewritten within the tick it was written
// in would look unchanged. Dated back, any later write shows.
void dateBack(const std::string& path) {
  const struct timespec times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const HEXError& e) {
    return e.what();
  }
  return "";
}

// Another program cutting the file or writing into it while it is streamed: the
// stream refuses the file as changed, in either pass, instead of crashing on the
// missing bytes or trusting what it read.
TEST(HDSWaWfvStream, AFileChangedWhileStreamedIsRefused) {
  struct Case {
    const char* what;
    bool bySignal;
    bool inMerge;
    bool cut;  // else the same bytes rewritten in place
    const char* words;
  } cases[] = {
      {"cut in the first pass", false, false, true, "the file was cut short while it was being read"},
      {"cut while merging", true, true, true, "the file was cut short while it was being read"},
      {"rewritten while merging", true, true, false, "the file changed while it was being read"},
      {"rewritten in the first pass", false, false, false, "the file changed while it was being read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = writeInput(dir, c.bySignal);
    const std::string original = readFileText(path);
    dateBack(path);
    HDSWaWfvStream stream(path);
    ASSERT_TRUE(stream.open()) << stream.reason();
    HDDspWaveRecords records;
    bool tags = false, full = false;
    stream.readDescriptions(records.list, tags, full);
    bool changed = false;
    auto change = [&](std::uint64_t done, std::uint64_t total) {
      if (changed || done >= total) return;
      changed = true;
      if (c.cut) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(total / 2)), 0);
      } else {
        std::string other = original;
        std::replace(other.begin() + static_cast<long>(total / 2), other.end(), '1', '0');
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
        ::close(fd);
      }
    };
    if (!c.inMerge) stream.setProgress(change);
    std::string error = refusal([&] {
      if (stream.readSamples(nullptr) != HDSWaWfvStream::Pass::NeedsMerge) return;
      stream.setProgress(change);
      stream.merge(nullptr);
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(error.rfind("ERROR: [dsp 39-164]", 0), 0u) << error;
    EXPECT_NE(error.find(path + ": " + c.words), std::string::npos) << error;
  }
}

// The conversion of a file cut while it is read leaves no database and no temporary
// file behind.
TEST(HDSWaConverter, AFileCutWhileStreamedLeavesNothing) {
  TempDir dir;
  const std::string path = writeInput(dir, false);
  HDSWaConverter conv(path, dir.file("run.wdb"));
  bool cut = false;
  conv.setByteProgress([&](std::uint64_t done, std::uint64_t total) {
    if (!cut && done < total) cut = ::truncate(path.c_str(), static_cast<off_t>(total / 3)) == 0;
  });
  const std::string error = refusal([&] { conv.convert(true); });
  EXPECT_TRUE(cut);
  EXPECT_NE(error.find("cut short"), std::string::npos) << error;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"run.wfv"});
}

}  // namespace
