/*
 * Exercises three groups of file helpers: removal confined to a folder, lexical relative-path
 * helpers, and reading only regular files. Each removal case builds a fresh `Tree` and calls
 * `removeInsideFolder` with a folder, a path and a recursion flag. It then checks the returned
 * status, which paths went or stayed, and that nothing beside the folder changed. `FolderRemoval`
 * is driven across several calls with the tree altered between them, and mounts are tested inside
 * a private mount namespace. The relative-path tests compare the fast helpers against
 * `std::filesystem` for many spellings, normal and not.
 */
#include "platform/ut/HUTFileUtils.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ut/HUTFile.h"
#include "tests/support/MountJail.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using Removal = HUTFileUtils::Removal;

// A working folder `w` with files, folders and links, and a folder `outside` beside it
// whose content no removal inside `w` may touch.
struct Tree {
  // Declared first because `w` and `out` are initialised from it, and members are initialised in
  // declaration order.
  TempDir t;
  std::string w = t.file("w");
  std::string out = t.file("outside");
  Tree() {
    t.write("outside/victim.txt", "precious");
    t.write("outside/dir/deep.txt", "deep");
    t.write("w/file.txt", "f");
    t.write("w/sub/a.txt", "a");
    t.write("w/sub/deeper/b.txt", "b");
    t.write("w/full/x.txt", "x");
    fs::create_directories(t.file("w/empty"));
    // A link to `outside` inside `sub`: a recursive removal of `sub` must remove the link, not
    // walk into its target.
    fs::create_directory_symlink(out, t.file("w/sub/link_out"));
    fs::create_symlink(out + "/victim.txt", t.file("w/sub/deeper/link_file"));
    fs::create_directory_symlink(out, t.file("w/link_dir"));
    // Points at a name that is never created, so this link is dangling.
    fs::create_symlink(t.file("nothing"), t.file("w/dangling"));
    // Sits beside `w` and names `w` itself, so a folder can be given by a path through a link.
    fs::create_directory_symlink(w, t.file("wlink"));
  }
  // Joins with one slash, the spelling compared against `failedPath`.
  std::string at(const std::string& rel) const { return w + "/" + rel; }
  // Checked after every case; any removal that reached through a link or `..` would change one of
  // these two files.
  bool outsideIntact() const {
    return readFileText(out + "/victim.txt") == "precious" && readFileText(out + "/dir/deep.txt") == "deep";
  }
};

TEST(HUTFileUtilsRemove, OnlyStrictlyInsideNeverThroughALink) {
  struct Case {
    const char* what;
    std::string folder;  // relative to the tree's root; "w" unless said
    std::string path;    // relative to the tree's root
    bool recursive;
    Removal::Status status;
    std::vector<std::string> gone;  // relative to the tree's root
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"a file", "w", "w/file.txt", false, Removal::Removed, {"w/file.txt"}, {"w/sub"}},
      {"a tree with links in it", "w", "w/sub", true, Removal::Removed, {"w/sub"}, {"w/file.txt"}},
      {"a link to a folder, recursively", "w", "w/link_dir", true, Removal::Removed, {"w/link_dir"}, {}},
      {"through a link to a folder", "w", "w/link_dir/victim.txt", false, Removal::Outside, {}, {"w/link_dir"}},
      {"a tree through a link", "w", "w/link_dir/dir", true, Removal::Outside, {}, {}},
      {"a dangling link", "w", "w/dangling", false, Removal::Removed, {"w/dangling"}, {}},
      {"an empty folder", "w", "w/empty", false, Removal::Removed, {"w/empty"}, {}},
      {"a full folder without recursion", "w", "w/full", false, Removal::Failed, {}, {"w/full/x.txt"}},
      {"the folder itself", "w", "w", true, Removal::Outside, {}, {"w/file.txt"}},
      {"out by dots", "w", "w/../outside/victim.txt", false, Removal::Outside, {}, {}},
      {"in by dots", "w", "w/sub/../file.txt", false, Removal::Removed, {"w/file.txt"}, {"w/sub"}},
      {"nothing there", "w", "w/none.txt", false, Removal::Absent, {}, {"w/file.txt"}},
      {"under a missing folder", "w", "w/none/x", true, Removal::Absent, {}, {}},
      {"a folder named through a link", "wlink", "wlink/file.txt", false, Removal::Removed, {"w/file.txt"}, {}},
      {"a sibling of the folder", "w", "outside", true, Removal::Outside, {}, {}},
      {"an empty folder name", "", "w/file.txt", false, Removal::Outside, {}, {"w/file.txt"}},
      {"a NUL in the name", "w", std::string("w/file.txt\0/x", 14), false, Removal::Failed, {}, {"w/file.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    // An empty folder name stays empty instead of becoming the temporary root, so the function
    // itself sees "".
    const std::string folder = c.folder.empty() ? std::string() : tree.t.file(c.folder);
    const Removal r = HUTFileUtils::removeInsideFolder(folder, tree.t.file(c.path), c.recursive);
    // On a mismatch, prints which path failed and why.
    EXPECT_EQ(r.status, c.status) << r.failedPath << ": " << r.error;
    for (const auto& g : c.gone) EXPECT_FALSE(present(tree.t.file(g))) << g;
    for (const auto& k : c.kept) EXPECT_TRUE(present(tree.t.file(k))) << k;
    EXPECT_TRUE(tree.outsideIntact());
    // No case may remove the working folder itself; "the folder itself" expects `Outside`.
    EXPECT_TRUE(fs::is_directory(tree.w));
    // A non-recursive removal of a non-empty folder must name that folder, `w/full`, as the one
    // that failed.
    if (c.status == Removal::Failed && c.path == "w/full") {
      EXPECT_EQ(r.failedPath, tree.at("full"));
    }
  }
  // The root folder holds nothing that may be removed.
  Tree tree;
  // With "/" as the folder, even a file that lies below it is refused.
  EXPECT_EQ(HUTFileUtils::removeInsideFolder("/", tree.at("file.txt"), false).status, Removal::Outside);
  EXPECT_TRUE(present(tree.at("file.txt")));
}

// A step of many removals resolves each folder above an entry once; a folder
// swapped for a link out afterwards can only make a later removal keep its entry.
TEST(HUTFileUtilsRemove, AStepOfManyRemovalsIsNotLedOutByWhatItResolvedBefore) {
  Tree tree;
  // One removal step reused across calls, so anything it resolved earlier is still held when the
  // tree changes.
  HUTFileUtils::FolderRemoval step(tree.w);
  EXPECT_EQ(step.remove(tree.at("sub/a.txt"), false).status, Removal::Removed);
  // `sub` was resolved by the first removal; it is now replaced by a link to `outside`.
  fs::rename(tree.at("sub"), tree.at("sub_was"));
  fs::create_directory_symlink(tree.out, tree.at("sub"));
  // The earlier resolution of `sub` must not carry this removal into `outside`.
  EXPECT_EQ(step.remove(tree.at("sub/victim.txt"), false).status, Removal::Outside);
  EXPECT_EQ(step.remove(tree.at("sub/dir"), true).status, Removal::Outside);
  EXPECT_TRUE(tree.outsideIntact());
  // What is still inside goes as it would alone, and so does the link itself.
  EXPECT_EQ(step.remove(tree.at("sub_was/deeper"), true).status, Removal::Removed);
  // The new `sub` is a link, so a recursive removal deletes the link only.
  EXPECT_EQ(step.remove(tree.at("sub"), true).status, Removal::Removed);
  EXPECT_FALSE(present(tree.at("sub_was/deeper")));
  EXPECT_FALSE(present(tree.at("sub")));
  EXPECT_TRUE(tree.outsideIntact());
}

// Links to "/" and mounts need a namespace of their own: whatever goes wrong
// there can reach nothing but the sandbox.
TEST(HUTFileUtilsRemove, LinksToTheRootAndMountsAreNeverCrossed) {
  Tree tree;
  fs::create_directory_symlink("/", tree.at("sub/root_link"));
  fs::create_directory_symlink("/", tree.at("root_link"));
  tree.t.write("w/sub/mnt/.keep", "");
  tree.t.write("w/sub/tmp/.keep", "");
  // The lambda returns "" on success or a reason on failure; the reason ends up in
  // `outcome.detail`.
  const MountJailOutcome outcome = runInMountNamespace(tree.t.path(), true, [&]() -> std::string {
    // Bind-mounts `outside` under `sub`, so its files are reachable inside `w` on another mount.
    if (::mount(tree.out.c_str(), tree.at("sub/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0) return "bind failed";
    if (::mount("tmpfs", tree.at("sub/tmp").c_str(), "tmpfs", 0, "size=64k") != 0) return "tmpfs failed";
    // Written after the mount, so this file exists only on the tmpfs and must survive.
    tree.t.write("w/sub/tmp/on_tmpfs.txt", "t");

    Removal r = HUTFileUtils::removeInsideFolder(tree.w, tree.at("root_link/etc"), true);
    if (r.status != Removal::Outside) return "a path through a link to / was not refused";
    r = HUTFileUtils::removeInsideFolder(tree.w, tree.at("sub/mnt/victim.txt"), false);
    if (r.status != Removal::OtherFileSystem || !tree.outsideIntact()) return "a file on a bind mount was touched";
    r = HUTFileUtils::removeInsideFolder(tree.w, tree.at("root_link"), true);
    if (r.status != Removal::Removed || present(tree.at("root_link"))) return "the link to / was not removed";
    r = HUTFileUtils::removeInsideFolder(tree.w, tree.at("sub"), true);
    // Sorted so that the comparison below does not depend on the order in which mounts were met.
    std::sort(r.kept.begin(), r.kept.end());
    if (r.status != Removal::OtherFileSystem) return "the tree with mounts was not reported as kept in part";
    if (r.kept != std::vector<std::string>{tree.at("sub/mnt"), tree.at("sub/tmp")}) return "wrong kept list";
    if (!tree.outsideIntact() || readFileText(tree.at("sub/tmp/on_tmpfs.txt")) != "t") return "a mount was emptied";
    for (const char* goneName : {"sub/a.txt", "sub/deeper", "sub/link_out", "sub/root_link"}) {
      if (present(tree.at(goneName))) return std::string(goneName) + " was kept";
    }
    // `sub` still holds the two mount points, so it must remain as a folder.
    if (!fs::is_directory(tree.at("sub"))) return "the folder above the mounts went";
    return std::string();
  });
  // Where no mount namespace could be set up, the test is skipped rather than failed.
  if (!outcome.ran) GTEST_SKIP() << outcome.detail;
  EXPECT_EQ(outcome.detail, "");
  EXPECT_TRUE(tree.outsideIntact());
}

// Relative paths are worked out from their spelling and are never resolved through links.
TEST(HUTFileUtilsRelative, LexicalSoThatLinksSurviveAReload) {
  TempDir t;
  t.write("deep/real/brindle/x.v", "x");
  t.write("user/keep.v", "keep");
  fs::create_directory_symlink(t.file("deep/real"), t.file("wlink"));
  // A relative link whose target is valid only from where it physically sits.
  fs::create_symlink("../../user/keep.v", t.file("deep/real/brindle/gen.v"));
  struct Case {
    std::string base;
    std::string path;
    std::string relative;
  };
  const Case cases[] = {
      {"/proj/dsp", "/proj/dsp/ip/fir/fir.xci", "ip/fir/fir.xci"},
      {"/proj/dsp/", "/proj/other/a.xci", "../other/a.xci"},
      {"/proj", "already/relative", "already/relative"},
      {"/proj", "/proj", "/proj"},
      {t.file("wlink"), t.file("wlink/brindle/gen.v"), "brindle/gen.v"},
      {t.file("wlink"), t.file("brindle/y.v"), "../brindle/y.v"},
      {t.file("wlink"), t.file("deep/real/brindle/x.v"), "../deep/real/brindle/x.v"},
  };
  for (const Case& c : cases) {
    std::string p = c.path;
    HUTFileUtils::makeRelativeToPath(c.base, p);
    EXPECT_EQ(p, c.relative) << c.base << " | " << c.path;
    // Read back against the same folder, lexically, it is the path that went in.
    if (p[0] != '/' && c.path[0] == '/') {
      EXPECT_EQ((fs::path(c.base) / p).lexically_normal(), fs::path(c.path).lexically_normal());
    }
  }
}

// A path already absolute and normal is taken as it is, without std::filesystem; every
// helper must still give what std::filesystem gives for each spelling, normal or not.
TEST(HUTFileUtilsRelative, NormalPathsTakenAsTheyAreGiveWhatTheLibraryGives) {
  // A single trailing slash still counts as normal ("/a/b/"), a doubled one does not. Names such
  // as ".a", "..b", "c." and "..." are normal because they are not "." or "..".
  const std::vector<std::pair<std::string, bool>> paths = {
      {"/", true},        {"/a", true},       {"/a/b/", true},     {"/.a/..b/c.", true},  {"/a/...", true},
      {"//a", false},     {"/a//b", false},   {"/a/./b", false},   {"/a/b/.", false},     {"/a/..", false},
      {"/a/../b", false}, {"a/b", false},     {"", false},         {"/a/b//", false},     {"/./", false},
  };
  for (const auto& [path, normal] : paths) {
    EXPECT_EQ(HUTFileUtils::isNormalAbsolute(path), normal) << path;
    // `lexicallyNormal` and `getFullPath` are compared for absolute spellings only.
    if (path.empty() || path[0] != '/') continue;
    EXPECT_EQ(HUTFileUtils::lexicallyNormal(path), fs::path(path).lexically_normal().string()) << path;
    std::string full;
    HUTFile(path).getFullPath(full);
    EXPECT_EQ(full, fs::path(path).lexically_normal().string()) << path;
  }
  for (const std::string base : {"/", "/a", "/a/", "/a/b", "/ab", "//a", "/a/./b"}) {
    for (const std::string path : {"/a/b/c", "/a/b/c/", "/ab/c", "/a", "/a/", "/x"}) {
      std::string fast = path;
      HUTFileUtils::makeRelativeToPath(base, fast);
      // The reference folder is normalised and its trailing slashes dropped, keeping "/" itself.
      // For example, "/a/" becomes "/a", and then "/a/b/c" gives "b/c".
      std::string folder = fs::path(base).lexically_normal().string();
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      const std::string rel = fs::path(path).lexically_normal().lexically_relative(folder).string();
      // Where the library would give "" or ".", the path comes back as it was. For example, base
      // "/a" with "/a/" stays "/a/".
      EXPECT_EQ(fast, rel.empty() || rel == "." ? path : rel) << base << " | " << path;
    }
  }
}

}  // namespace

// Only a regular file is read, and what a name is, is found out without blocking:
// a pipe nobody writes to is refused at once instead of holding the reader.
TEST(HUTFileUtilsRead, OnlyARegularFileIsReadAndAPipeNeverBlocks) {
  TempDir t;
  // The explicit length keeps the embedded NUL and the bytes after it, so the read must be
  // byte-exact.
  const std::string text = std::string("line one\n\0binary\xff", 18);
  t.write("file.txt", text);
  fs::create_symlink(t.file("file.txt"), t.file("link.txt"));
  fs::create_symlink(t.file("nothing"), t.file("dangling"));
  fs::create_directories(t.file("folder"));
  ASSERT_EQ(::mkfifo(t.file("pipe").c_str(), 0600), 0);
  // A second pipe, reached only through `link_to_pipe`, so the link-following case never touches
  // the first one.
  ASSERT_EQ(::mkfifo(t.file("pipe2").c_str(), 0600), 0);
  fs::create_symlink(t.file("pipe2"), t.file("link_to_pipe"));
  struct Case {
    std::string path;
    bool read;
    std::string why;  // the start of the reason, when refused
  };
  // A pipe with no writer would block an ordinary open; here it must be refused at once.
  const std::vector<Case> cases = {
      {t.file("file.txt"), true, ""},
      {t.file("link.txt"), true, ""},
      {t.file("pipe"), false, "it is a pipe (FIFO), not a regular file"},
      {t.file("link_to_pipe"), false, "it is a pipe (FIFO), not a regular file"},
      {t.file("folder"), false, "it is a folder, not a regular file"},
      {"/dev/null", false, "it is a device, not a regular file"},
      {t.file("missing"), false, "No such file or directory"},
      {t.file("dangling"), false, "No such file or directory"},
      {"", false, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Both outputs start as "stale", so each case shows that `got` and `why` are overwritten on
    // success and on refusal alike.
    std::string got = "stale";
    std::string why = "stale";
    EXPECT_EQ(HUTFileUtils::readRegularFile(c.path, got, why), c.read);
    EXPECT_EQ(got, c.read ? text : "");
    EXPECT_EQ(why, c.why);
  }
}
