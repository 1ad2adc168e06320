/*
 * Exercises HUTFile's path splitting, file system queries and changes, directory listing and
 * canonical names, plus HUTFileUtils::makeRelativeToPath, each against real files in a temporary
 * folder.
 */
#include "platform/ut/HUTFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "platform/ut/HUTFileUtils.h"
#include "tests/support/TempDir.h"

namespace {

// Calls a const getter that fills an out string through a member pointer, so each name part can be
// compared in one expression.
std::string get(const HUTFile& f, void (HUTFile::*op)(std::string&) const) {
  std::string out;
  (f.*op)(out);
  return out;
}

TEST(HUTFile, NameParts) {
  struct Case {
    const char* path;
    const char* name;
    const char* base;
    const char* ext;
    const char* parent;
  };
  // The extension is what follows the last dot, so a.b.bxml has base a.b; no dot gives an empty
  // extension, and a bare name has parent ".".
  const Case cases[] = {
      {"/d/run1.wfv", "run1.wfv", "run1", "wfv", "/d"},
      {"/d/a.b.bxml", "a.b.bxml", "a.b", "bxml", "/d"},
      {"/d/noext", "noext", "noext", "", "/d"},
      {"run1.wdb", "run1.wdb", "run1", "wdb", "."},
  };
  for (const auto& c : cases) {
    HUTFile f(c.path);
    EXPECT_EQ(get(f, &HUTFile::getName), c.name) << c.path;
    EXPECT_EQ(get(f, &HUTFile::getBaseName), c.base) << c.path;
    EXPECT_EQ(get(f, &HUTFile::getExt), c.ext) << c.path;
    EXPECT_EQ(get(f, &HUTFile::getParent), c.parent) << c.path;
  }
  EXPECT_EQ(HUTFile::getDirSeparator(), "/");
}

TEST(HUTFile, FileSystemOperations) {
  TempDir tmp;
  const std::string file = tmp.write("a/x.txt", "hello");
  HUTFile f(file);
  EXPECT_TRUE(f.exists());
  EXPECT_TRUE(f.isFile());
  EXPECT_FALSE(f.isDir());
  EXPECT_TRUE(HUTFile(tmp.file("a")).isDir());
  EXPECT_FALSE(HUTFile(tmp.file("missing")).exists());
  EXPECT_FALSE(HUTFile("").exists());

  // Modification time in whole seconds.
  struct utimbuf times {1000, 1700000000};
  // utime sets access time 1000 and modification time 1700000000; getLastMod must return the
  // latter and fail for a missing file.
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
  long t = 0;
  EXPECT_TRUE(f.getLastMod(t));
  EXPECT_EQ(t, 1700000000);
  EXPECT_FALSE(HUTFile(tmp.file("missing")).getLastMod(t));

  // Copies: mode 1 replaces, mode 0 keeps.
  const std::string other = tmp.write("b.txt", "old");
  // COPY_KEEP_EXISTING refuses an existing target and leaves its text, while COPY_OVERWRITE
  // replaces it.
  EXPECT_FALSE(f.copyTo(other, HUTFile::COPY_KEEP_EXISTING));
  EXPECT_EQ(readFileText(other), "old");
  EXPECT_TRUE(f.copyTo(other, HUTFile::COPY_OVERWRITE));
  EXPECT_EQ(readFileText(other), "hello");

  EXPECT_TRUE(HUTFile(tmp.file("deep/er/dir")).mkDirRecursive());
  // deep exists from the line above, so the copy lands at deep/a with x.txt inside.
  EXPECT_TRUE(HUTFile(tmp.file("a")).copyToRecursive(tmp.file("deep/a"), 1));
  EXPECT_EQ(readFileText(tmp.file("deep/a/x.txt")), "hello");

  EXPECT_TRUE(HUTFile(other).mv(tmp.file("c.txt")));
  EXPECT_FALSE(HUTFile(other).exists());
  EXPECT_TRUE(HUTFile(tmp.file("c.txt")).rm());
  EXPECT_FALSE(HUTFile(tmp.file("c.txt")).exists());
  EXPECT_TRUE(HUTFile(tmp.file("deep")).rmRecursive());
  EXPECT_FALSE(HUTFile(tmp.file("deep")).exists());

  // By now b.txt was moved to c.txt and removed, and deep is gone, so the listing holds only
  // folder a; a plain file gives no iterator.
  auto it = HUTFile(tmp.path()).createFileIter();
  ASSERT_NE(it, nullptr);
  std::vector<std::string> entries;
  for (; it->isValid(); it->next()) entries.push_back(it->getPath());
  EXPECT_EQ(entries, (std::vector<std::string>{tmp.file("a")}));
  EXPECT_EQ(HUTFile(file).createFileIter(), nullptr);
}

TEST(HUTFile, CanonicalNameResolvesDotsAndLinks) {
  TempDir tmp;
  tmp.write("real/f.txt", "x");
  ASSERT_EQ(::symlink(tmp.file("real").c_str(), tmp.file("link").c_str()), 0);
  // The temporary folder's own canonical name is the base, since its path may itself pass through
  // links.
  std::string canonTmp;
  HUTFile(tmp.path()).getCanonicalName(canonTmp);
  // The link and the .. are resolved and the trailing slash is dropped.
  EXPECT_EQ(get(HUTFile(tmp.file("link/../real/")), &HUTFile::getCanonicalName), canonTmp + "/real");
  EXPECT_EQ(get(HUTFile(tmp.file("link/f.txt")), &HUTFile::getCanonicalName), canonTmp + "/real/f.txt");
  // A path that does not exist yet is still made canonical as far as it exists.
  EXPECT_EQ(get(HUTFile(tmp.file("link/new/dir")), &HUTFile::getCanonicalName), canonTmp + "/real/new/dir");
}

TEST(HUTFileUtils, MakeRelativeToPath) {
  // A path under the base loses the base prefix, one beside it climbs with .., and a relative one
  // is left as it is.
  std::string p = "/proj/dsp/ip/fir/fir.xci";
  HUTFileUtils::makeRelativeToPath("/proj/dsp", p);
  EXPECT_EQ(p, "ip/fir/fir.xci");
  p = "/proj/other/a.xci";
  HUTFileUtils::makeRelativeToPath("/proj/dsp", p);
  EXPECT_EQ(p, "../other/a.xci");
  p = "already/relative";
  HUTFileUtils::makeRelativeToPath("/proj", p);
  EXPECT_EQ(p, "already/relative");
}

}  // namespace
