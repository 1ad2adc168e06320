// The waveform design manager: object names, the .xws selection export, and
// the watch of the parent process, which ends a process of its own.
#include "waveviewer/HDSWaDesignManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/ut/HUTFile.h"
#include "platform/wvd/SimBridgeObject.h"
#include "platform/wvd/WVDWaveDatabase.h"
#include "platform/wvd/WVDWdbReader.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using Selection = std::set<QS_Model::IDesignManager::SelectedObject>;

// A database that is only a file name, for the export.
struct NamedDatabase : QS_Model::IDatabase {
  explicit NamedDatabase(std::string p) : path(std::move(p)) {}
  std::string getFileName() const override { return path; }
  SimBridge::IObject* findObject(const std::string&) const override { return nullptr; }
  std::vector<SimBridge::IObject*> getObjects() const override { return {}; }
  std::string path;
};

std::unique_ptr<WVDAppInterface::WVDWaveDatabase> smallDatabase() {
  std::istringstream in(
      "$scope module r $end\n$var wire 1 ! clk $end\n$scope module top $end\n$var wire 8 \" x [7:0] $end\n"
      "$upscope $end\n$upscope $end\n$enddefinitions $end\n");
  return std::make_unique<WVDAppInterface::WVDWaveDatabase>("r.wdb",
                                                            WVDAppInterface::WVDWdbReader::readHeader(in, "r.wdb"));
}

// An instance of its own, so that a test can destroy it.
struct OwnDesignManager : HDSWaDesignManager {};

// What handleSelection writes to standard output.
std::string exportOutput(const QS_Model::IDatabase& db, const Selection& selection) {
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  HDSWaDesignManager::getInstance()->handleSelection(&db, selection);
  std::cout.rdbuf(old);
  return out.str();
}

int threadCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

const char* const kWatchVariable = "DSPPLUGIN_TEST_WATCH_PID";
const char* const kReadyVariable = "DSPPLUGIN_TEST_WATCH_READY";

// The watcher's side of ParentWatch: watch this process, then the given one, and wait to be ended.
void runAsWatcher(const char* pid, const char* ready) {
  HDSWaDesignManager* dm = HDSWaDesignManager::getInstance();
  dm->setPPid(static_cast<int>(::getpid()));
  dm->setPPid(std::atoi(pid));
  if (FILE* f = std::fopen(ready, "w")) std::fclose(f);
  for (int i = 0; i < 300; ++i) ::usleep(100 * 1000);
  ::_exit(3);  // never ended by the monitor
}

}  // namespace

TEST(HDSWaDesignManager, NamesObjectsForTheViewer) {
  auto db = smallDatabase();
  HDSWaDesignManager* dm = HDSWaDesignManager::getInstance();
  EXPECT_EQ(HDSWaDesignManager::getInstance(), dm);
  EXPECT_EQ(dm->getCapabilities(), 0xFFFFu);
  SimBridge::IObject* x = db->findObject("/r/top/x");
  SimBridge::IObject* top = db->findObject("/r/top");
  EXPECT_EQ(dm->getObjectName(db.get(), x), "/r/top/x");
  EXPECT_EQ(dm->getObjectName(db.get(), x, true, true), "x[7:0]");
  EXPECT_EQ(dm->getObjectName(db.get(), x, false, true), "/r/top/x[7:0]");
  EXPECT_EQ(dm->getObjectName(db.get(), top, true, true), "/r/top");
  EXPECT_EQ(dm->getObjectText(db.get(), x, false), "wire /r/top/x");
  EXPECT_EQ(dm->getObjectText(db.get(), x, true), "wire /r/top/x [7:0]");
  EXPECT_EQ(dm->getObjectText(db.get(), top, false), "module /r/top");
  EXPECT_EQ(dm->getObjectName(db.get(), nullptr), "");
  // What the base manager resolves is inherited.
  QS_Model::DbRefList refs{QS_Model::DbRef{1, db.get(), {"r"}}};
  EXPECT_EQ(dm->getObject(refs, "/r/clk"), db->findObject("/r/clk"));
}

TEST(HDSWaDesignManager, SelectionFileNamesReplaceTheFirstDatabaseExtensionOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"/p/sim.wdb", "/p/sim.xws"},
      {"/a/b.wdb.d/c.wdb", "/a/b.xws.d/c.wdb"},
      {"/p/sim.vcd", "/p/sim.vcd.xws"},  // never the database itself
      {"sim", "sim.xws"},
  };
  for (const auto& c : cases) EXPECT_EQ(HDSWaDesignManager::getSelectionFilePath(c.first), c.second) << c.first;
}

TEST(HDSWaDesignManager, ExportsTheSelectionInSetOrderWithoutBusRanges) {
  TempDir dir;
  auto signals = smallDatabase();
  NamedDatabase db(dir.file("sim.wdb"));
  const std::string xws = dir.file("sim.xws");

  EXPECT_EQ(exportOutput(db, {}), "");
  EXPECT_EQ(readFileText(xws), "{\n\t'selections' => [\n\t],\n}\n");

  // The object's own name wins over the entry's; an entry without an object gives its own.
  const Selection two = {{signals->findObject("/r/top/x"), "b shown"}, {nullptr, "a/y[3:0]"}};
  EXPECT_EQ(exportOutput(db, two), "");
  EXPECT_EQ(readFileText(xws),
            "{\n\t'selections' => [\n"
            "\t\t{\n\t\t\t'name' => 'a/y'\n\t\t},\n"
            "\t\t{\n\t\t\t'name' => '/r/top/x'\n\t\t},\n"
            "\t],\n}\n");

  // A quote or backslash cannot end the name's string early.
  exportOutput(db, {{nullptr, "top/it's\\"}});
  EXPECT_NE(readFileText(xws).find("'name' => 'top/it\\'s\\\\'\n"), std::string::npos) << readFileText(xws);

  // First occurrence only: the folder named like the database's folder gets the file.
  ASSERT_EQ(::mkdir(dir.file("b.xws.d").c_str(), 0755), 0);
  NamedDatabase nested(dir.file("b.wdb.d/c.wdb"));
  EXPECT_EQ(exportOutput(nested, {}), "");
  EXPECT_EQ(readFileText(dir.file("b.xws.d/c.wdb")), "{\n\t'selections' => [\n\t],\n}\n");
}

TEST(HDSWaDesignManager, AnExportThatCannotBeWrittenSaysSoAndNeverReachesTheDatabase) {
  TempDir dir;
  const std::string wdb = dir.write("sim.wdb", "database");
  const std::string plain = dir.write("plain", "database");
  ASSERT_EQ(::symlink(wdb.c_str(), dir.file("sim.xws").c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {wdb, dir.file("sim.xws")},                            // the selection file is a link to the database
      {dir.file("none/sim.wdb"), dir.file("none/sim.xws")},  // no such folder
      {"", ".xws"},                                          // a database without a name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exportOutput(NamedDatabase(c.first), {}), "Error: Couldn't open file " + c.second + " for writing.\n\n");
  }
  EXPECT_EQ(readFileText(wdb), "database");
  EXPECT_EQ(exportOutput(NamedDatabase(plain), {}), "");
  EXPECT_EQ(readFileText(plain), "database");
  EXPECT_TRUE(HUTFile(plain + ".xws").isFile());
}

TEST(HDSWaDesignManager, DeletionChangesNothing) {
  TempDir dir;
  NamedDatabase db(dir.file("sim.wdb"));
  HDSWaDesignManager::getInstance()->handleDeletion(&db, {{nullptr, "a"}});
  EXPECT_FALSE(HUTFile(dir.file("sim.xws")).exists());
}

TEST(HDSWaDesignManager, OneMonitorThreadThatStopsBeforeItsObjectGoes) {
  EXPECT_TRUE(HDSWaDesignManager::getInstance()->isRunningProcess(static_cast<int>(::getpid())));
  const int before = threadCount();
  {
    OwnDesignManager dm;
    dm.setPPid(static_cast<int>(::getpid()));
    EXPECT_EQ(threadCount(), before + 1);
    dm.setPPid(static_cast<int>(::getppid()));
    EXPECT_EQ(threadCount(), before + 1);
  }
  // Joined, not left running on a destroyed object.
  EXPECT_EQ(threadCount(), before);

  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  EXPECT_FALSE(HDSWaDesignManager::getInstance()->isRunningProcess(static_cast<int>(gone)));
}

// This test binary is started again as the watcher: it watches a sleeping
// sibling, which the test then ends; the watcher must exit with 0 soon after.
TEST(HDSWaDesignManager, EndsItsProcessWithStatusZeroOnceTheWatchedProcessHasGone) {
  if (const char* pid = std::getenv(kWatchVariable)) runAsWatcher(pid, std::getenv(kReadyVariable));

  TempDir dir;
  const pid_t sleeper = ::fork();
  if (sleeper == 0) {
    for (;;) ::pause();
  }
  ASSERT_GT(sleeper, 0);
  const std::string ready = dir.file("ready");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kWatchVariable) + "=" + std::to_string(sleeper));
  env.push_back(std::string(kReadyVariable) + "=" + ready);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=HDSWaDesignManager.EndsItsProcessWithStatusZeroOnceTheWatchedProcessHasGone";
  char* argv[] = {self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t watcher = 0;
  const int spawned = posix_spawn(&watcher, self.c_str(), &quiet, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) ::kill(sleeper, SIGKILL);
  ASSERT_EQ(spawned, 0);

  using Clock = std::chrono::steady_clock;
  auto waitFor = [](pid_t pid, Clock::duration limit, int& status) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  int status = 0;
  const auto startLimit = Clock::now() + std::chrono::seconds(30);
  while (!HUTFile(ready).exists() && Clock::now() < startLimit && ::waitpid(watcher, &status, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // While the watched process lives, the watcher lives too.
  EXPECT_FALSE(waitFor(watcher, std::chrono::seconds(1), status)) << "the watcher ended early";
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
  const bool ended = waitFor(watcher, std::chrono::seconds(7), status);
  if (!ended) {
    ::kill(watcher, SIGKILL);
    ::waitpid(watcher, nullptr, 0);
  }
  ASSERT_TRUE(ended) << "the watcher did not end within 7 seconds of the watched process";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
