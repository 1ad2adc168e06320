#include "platform/ut/HUTAtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ut/HUTFileUtils.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Only the named files are in the folder: no temporary is left behind.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(HUTAtomicFile, ReplacesKeepingModeAndCreatesWithUmask) {
  TempDir dir;
  const fs::path old = fs::path(dir.path()) / "old.txt";
  put(old, "before");
  ::chmod(old.c_str(), 0600);
  std::string err;
  ASSERT_TRUE(HUTAtomicFile::writeFile(old.string(), "after", err)) << err;
  EXPECT_EQ(slurp(old), "after");
  EXPECT_EQ(modeOf(old), 0600u);

  const mode_t mask = ::umask(027);
  const fs::path fresh = fs::path(dir.path()) / "new.txt";
  const bool ok = HUTAtomicFile::writeFile(fresh.string(), "x", err);
  ::umask(mask);
  ASSERT_TRUE(ok) << err;
  EXPECT_EQ(modeOf(fresh), 0640u);
  EXPECT_EQ(names(fs::path(dir.path())), (std::vector<std::string>{"new.txt", "old.txt"}));
}

TEST(HUTAtomicFile, LinkedTargetIsReplacedWhereItPoints) {
  TempDir dir;
  fs::create_directory(fs::path(dir.path()) / "real");
  put(fs::path(dir.path()) / "real" / "f.txt", "old");
  fs::create_symlink("real/f.txt", fs::path(dir.path()) / "link.txt");
  std::string err;
  ASSERT_TRUE(HUTAtomicFile::writeFile((fs::path(dir.path()) / "link.txt").string(), "new", err)) << err;
  EXPECT_TRUE(fs::is_symlink(fs::path(dir.path()) / "link.txt"));
  EXPECT_EQ(slurp(fs::path(dir.path()) / "real" / "f.txt"), "new");
}

TEST(HUTAtomicFile, ReplaceEntryReplacesALinkAndLeavesItsTarget) {
  TempDir dir;
  const fs::path real = fs::path(dir.path()) / "real.txt";
  const fs::path link = fs::path(dir.path()) / "link.txt";
  put(real, "precious");
  ::chmod(real.c_str(), 0600);
  fs::create_symlink(real, link);
  const mode_t mask = ::umask(022);
  std::string err;
  const bool ok = HUTAtomicFile::writeFile(link.string(), "new", err, HUTAtomicFile::Mode::ReplaceEntry);
  ::umask(mask);
  ASSERT_TRUE(ok) << err;
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(slurp(link), "new");
  EXPECT_EQ(modeOf(link), 0644u) << "a new file, not one with the mode of what the link pointed to";
  EXPECT_EQ(slurp(real), "precious");
  EXPECT_EQ(modeOf(real), 0600u);

  // A plain file is replaced as in Mode::Replace, keeping its mode.
  ASSERT_TRUE(HUTAtomicFile::writeFile(real.string(), "again", err, HUTAtomicFile::Mode::ReplaceEntry)) << err;
  EXPECT_EQ(slurp(real), "again");
  EXPECT_EQ(modeOf(real), 0600u);
  EXPECT_EQ(names(fs::path(dir.path())), (std::vector<std::string>{"link.txt", "real.txt"}));
}

TEST(HUTAtomicFile, UncommittedOrFailedWriteLeavesTheTargetAlone) {
  TempDir dir;
  const fs::path target = fs::path(dir.path()) / "keep.txt";
  put(target, "precious");
  {
    HUTAtomicFile file(target.string());
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("half"));
  }
  EXPECT_EQ(slurp(target), "precious");
  EXPECT_EQ(names(fs::path(dir.path())), std::vector<std::string>{"keep.txt"});

  std::string err;
  EXPECT_FALSE(HUTAtomicFile::writeFile((fs::path(dir.path()) / "missing" / "f.txt").string(), "x", err));
  EXPECT_NE(err.find("cannot create a file in"), std::string::npos) << err;
  EXPECT_FALSE(HUTAtomicFile::writeFile("", "x", err));
  EXPECT_FALSE(HUTAtomicFile::writeFile(fs::path(dir.path()).string(), "x", err)) << "a folder is not replaced by a file";
  EXPECT_TRUE(fs::is_directory(fs::path(dir.path())));
}

// A rename would leave a plain file in place of the pipe (or of /dev/null, for a writer
// run as root); so would one through a link to it. Nothing of the write is left behind.
TEST(HUTAtomicFile, PipeOrLinkToOneIsNeverReplaced) {
  TempDir dir;
  const fs::path pipe = fs::path(dir.path()) / "pipe";
  const fs::path link = fs::path(dir.path()) / "link";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink(pipe, link);
  for (const fs::path& target : {pipe, link}) {
    for (const auto mode : {HUTAtomicFile::Mode::Replace, HUTAtomicFile::Mode::CreateOnly}) {
      std::string err;
      EXPECT_FALSE(HUTAtomicFile::writeFile(target.string(), "x", err, mode)) << target;
      EXPECT_TRUE(fs::is_fifo(pipe));
    }
  }
  std::string err;
  EXPECT_FALSE(HUTAtomicFile::writeFile(link.string(), "x", err));
  EXPECT_NE(err.find("is not a regular file; it is not replaced"), std::string::npos) << err;
  // The link itself is the writer's to replace when it owns the name.
  EXPECT_TRUE(HUTAtomicFile::writeFile(link.string(), "x", err, HUTAtomicFile::Mode::ReplaceEntry)) << err;
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(slurp(link), "x");
  EXPECT_EQ(names(fs::path(dir.path())), (std::vector<std::string>{"link", "pipe"}));
}

TEST(HUTAtomicFile, CreateOnlyNeverReplaces) {
  TempDir dir;
  const fs::path target = fs::path(dir.path()) / "once.txt";
  std::string err;
  ASSERT_TRUE(HUTAtomicFile::writeFile(target.string(), "first", err, HUTAtomicFile::Mode::CreateOnly)) << err;
  HUTAtomicFile again(target.string(), HUTAtomicFile::Mode::CreateOnly);
  EXPECT_FALSE(again.open());
  EXPECT_TRUE(again.targetExisted());
  EXPECT_EQ(slurp(target), "first");

  // Made by someone else between open and commit: still kept.
  const fs::path raced = fs::path(dir.path()) / "raced.txt";
  HUTAtomicFile late(raced.string(), HUTAtomicFile::Mode::CreateOnly);
  ASSERT_TRUE(late.open());
  ASSERT_TRUE(late.write("mine"));
  put(raced, "theirs");
  EXPECT_FALSE(late.commit());
  EXPECT_TRUE(late.targetExisted());
  EXPECT_EQ(slurp(raced), "theirs");
  EXPECT_EQ(names(fs::path(dir.path())), (std::vector<std::string>{"once.txt", "raced.txt"}));
}

// A hold keeps every commit of its targets under the temporary name until it publishes
// them all, in commit order; unpublished, it removes them and the targets stay as they
// were. Files it does not name, and nested holds, behave as the comments say.
TEST(HUTAtomicFile, HoldPutsItsFilesInPlaceTogetherOrNotAtAll) {
  TempDir dir;
  const fs::path a = dir.file("a"), b = dir.file("b"), other = dir.file("other");
  put(a, "old a");
  fs::create_symlink("b.real", b);  // a link at a target: held where it points
  put(dir.file("b.real"), "old b");
  auto write = [](const fs::path& p, const std::string& text) {
    std::string error;
    EXPECT_TRUE(HUTAtomicFile::writeFile(p.string(), text, error)) << error;
  };
  {
    HUTAtomicFile::Hold hold({a.string(), b.string()});
    write(a, "new a");
    write(dir.path() + "/./b", "new b");  // another name of the same place
    write(other, "other");                // not held
    EXPECT_EQ(slurp(a), "old a");
    EXPECT_EQ(slurp(b), "old b");
    EXPECT_EQ(slurp(other), "other");
  }
  EXPECT_EQ(slurp(a), "old a");
  EXPECT_EQ(slurp(dir.file("b.real")), "old b");
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a", "b", "b.real", "other"}));
  {
    HUTAtomicFile::Hold outer({a.string(), b.string()});
    {
      HUTAtomicFile::Hold inner({a.string()});
      write(a, "first a");
      write(a, "second a");  // the later commit of one place wins
      ASSERT_TRUE(inner.publish());
      EXPECT_EQ(slurp(a), "old a") << "the outer hold took it over";
    }
    write(b, "new b");
    ASSERT_TRUE(outer.publish()) << outer.error();
  }
  EXPECT_EQ(slurp(a), "second a");
  EXPECT_EQ(slurp(dir.file("b.real")), "new b");
  EXPECT_TRUE(fs::is_symlink(b));
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a", "b", "b.real", "other"}));
}

// A name at the file system's limit leaves no room for the usual temporary name beside
// it: such a target gets a short hidden one in the same folder, in every mode and in a
// hold (the signal handler's listing of it: HUTSignalsTest). A name one byte longer is
// refused before anything is written.
TEST(HUTAtomicFile, NamesUpToTheFileSystemsLimitAreWritten) {
  TempDir dir;
  const long max = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(max, 20);
  const std::string longest(static_cast<std::size_t>(max), 'n');
  const std::string shorter(static_cast<std::size_t>(max) - 15, 's');  // the usual name would be 1 byte too long
  std::string err;
  for (const std::string& name : {longest, shorter}) {
    SCOPED_TRACE(name.size());
    const fs::path target = dir.file(name);
    ASSERT_TRUE(HUTAtomicFile::writeFile(target.string(), "first", err, HUTAtomicFile::Mode::CreateOnly)) << err;
    ::chmod(target.c_str(), 0600);
    ASSERT_TRUE(HUTAtomicFile::writeFile(target.string(), "second", err)) << err;
    EXPECT_EQ(modeOf(target), 0600u);
    {
      HUTAtomicFile::Hold hold({target.string()});
      ASSERT_TRUE(HUTAtomicFile::writeFile(target.string(), "third", err, HUTAtomicFile::Mode::ReplaceEntry)) << err;
      EXPECT_EQ(slurp(target), "second");
      ASSERT_TRUE(hold.publish()) << hold.error();
    }
    EXPECT_EQ(slurp(target), "third");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{name});
    fs::remove(target);
  }
  const std::string tooLong = dir.file(longest + "x");
  EXPECT_FALSE(HUTAtomicFile::writeFile(tooLong, "x", err));
  EXPECT_EQ(err, "cannot create '" + tooLong + "': File name too long");
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{});
}

// A hold that syncs its files together takes every file written below a folder it holds,
// whether named in advance or not, and puts them in place only when it publishes, after
// all are on disk. A temporary replaced meanwhile by a link is not taken for the file
// that was written, nor one that is gone: then nothing is put in place and no temporary
// is left.
TEST(HUTAtomicFile, HoldTogetherTakesAFoldersFilesAndPublishesThemAtOnce) {
  TempDir dir;
  fs::create_directories(dir.file("ip/a"));
  fs::create_directories(dir.file("ip/b"));
  put(dir.file("ip/a/x"), "old x");
  const auto write = [](const std::string& p, const std::string& text) {
    std::string error;
    EXPECT_TRUE(HUTAtomicFile::writeFile(p, text, error)) << error;
  };
  {
    HUTAtomicFile::Hold hold({dir.file("list")}, HUTAtomicFile::Hold::Sync::Together);
    hold.holdBelow(dir.file("ip"));
    write(dir.file("ip/a/x"), "new x");
    write(dir.file("ip/b/y"), "y");
    write(dir.file("list"), "x y");
    write(dir.file("other"), "other");  // not held
    EXPECT_EQ(slurp(dir.file("ip/a/x")), "old x");
    EXPECT_FALSE(fs::exists(dir.file("ip/b/y")));
    EXPECT_FALSE(fs::exists(dir.file("list")));
    EXPECT_EQ(slurp(dir.file("other")), "other");
    ASSERT_TRUE(hold.publish()) << hold.error();
  }
  EXPECT_EQ(slurp(dir.file("ip/a/x")), "new x");
  EXPECT_EQ(slurp(dir.file("ip/b/y")), "y");
  EXPECT_EQ(slurp(dir.file("list")), "x y");
  put(dir.file("elsewhere"), "elsewhere");
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link planted at a temporary" : "a temporary removed");
    HUTAtomicFile::Hold hold({}, HUTAtomicFile::Hold::Sync::Together);
    hold.holdBelow(dir.file("ip"));
    write(dir.file("ip/a/x"), "newer x");
    write(dir.file("ip/b/y"), "newer y");
    std::string temp;
    for (const std::string& name : names(dir.file("ip/b"))) {
      if (name != "y") temp = dir.file("ip/b/" + name);
    }
    ASSERT_FALSE(temp.empty());
    fs::remove(temp);
    if (link) fs::create_symlink(dir.file("elsewhere"), temp);
    EXPECT_FALSE(hold.publish());
    EXPECT_EQ(hold.failedTarget(), dir.file("ip/b/y"));
    EXPECT_EQ(hold.error(), "cannot write '" + dir.file("ip/b/y") + "': its temporary file '" + temp + "' " +
                                (link ? "was replaced" : "cannot be synced (No such file or directory)"));
  }
  EXPECT_EQ(slurp(dir.file("ip/a/x")), "new x");
  EXPECT_EQ(slurp(dir.file("ip/b/y")), "y");
  EXPECT_EQ(slurp(dir.file("elsewhere")), "elsewhere");
  EXPECT_EQ(names(dir.file("ip/a")), std::vector<std::string>{"x"});
  EXPECT_EQ(names(dir.file("ip/b")), std::vector<std::string>{"y"});
}

TEST(HUTFileUtils, IsInsideFolder) {
  TempDir dir;
  const fs::path root = fs::path(dir.path()) / "work";
  fs::create_directories(root / "sub");
  fs::create_directories(fs::path(dir.path()) / "outside");
  fs::create_symlink(fs::path(dir.path()) / "outside", root / "out_link");
  fs::create_symlink("/", root / "root_link");
  fs::create_symlink(root, fs::path(dir.path()) / "work_link");
  const std::string r = root.string();
  struct Case {
    std::string folder;
    std::string path;
    bool inside;
  };
  const Case cases[] = {
      {r, r + "/a.txt", true},
      {r, r + "/sub", true},
      {r, r + "/sub/", true},
      {r, r + "/sub/../a.txt", true},
      {r, r + "/missing/deeper/x", true},
      {r, r, false},
      {r, r + "/", false},
      {r, r + "/.", false},
      {r, r + "/sub/..", false},
      {r, r + "/../outside", false},
      {r, r + "/../work2/x", false},
      {r, fs::path(dir.path()).string(), false},
      {r, r + "/out_link", true},  // the link itself
      {r, r + "/out_link/x", false},
      {r, r + "/root_link", true},
      {r, r + "/root_link/etc", false},
      {r, r + "/out_link/../x", false},
      {(fs::path(dir.path()) / "work_link").string(), r + "/a.txt", true},
      {r, (fs::path(dir.path()) / "work_link" / "a.txt").string(), true},
      {"/", "/etc", false},
      {(root / "root_link").string(), "/etc", false},
      {"", r + "/a.txt", false},
      {r, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HUTFileUtils::isInsideFolder(c.folder, c.path), c.inside) << c.folder << " | " << c.path;
}

}  // namespace
