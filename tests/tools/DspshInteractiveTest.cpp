// dspsh at a terminal: the prompt, a continued command, history, Ctrl-C dropping
// the line at the prompt, Ctrl-C ending a running script or stopping the DSP
// tool while the shell stays.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

class Terminal {
public:
  Terminal() {
    pid_ = ::forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::setenv("TERM", "xterm", 1);
      ::execl(DSPSH_PATH, DSPSH_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }

  bool started() const { return pid_ > 0; }
  void type(const std::string& keys) { ASSERT_EQ(::write(fd_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Everything shown until `text` appears (within a few seconds); the rest stays for the next wait.
  ::testing::AssertionResult waitFor(const std::string& text, std::string* shown = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      struct pollfd p {fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
        return ::testing::AssertionFailure() << "'" << text << "' did not appear; shown: " << seen_;
      char buf[4096];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return ::testing::AssertionFailure() << "the terminal closed; shown: " << seen_;
      seen_.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t upTo = seen_.find(text) + text.size();
    if (shown) *shown = seen_.substr(0, upTo);
    seen_.erase(0, upTo);
    return ::testing::AssertionSuccess();
  }

  int exitStatus() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  int fd_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string seen_;
};

TEST(DspshInteractive, CtrlCDropsTheLineOrEndsTheScriptAndTheShellStays) {
  Terminal term;
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.waitFor("dspsh% "));
  term.type("set a {not finished\n");
  ASSERT_TRUE(term.waitFor("> "));
  term.type("\x03");
  ASSERT_TRUE(term.waitFor("dspsh% "));
  term.type("info exists a\n");
  std::string shown;
  ASSERT_TRUE(term.waitFor("dspsh% ", &shown));
  EXPECT_NE(shown.find("0"), std::string::npos) << shown;

  // A misspelt command is told the nearest names, at the prompt as in a script.
  term.type("opne_project x\n");
  ASSERT_TRUE(term.waitFor("invalid command name \"opne_project\"; did you mean open_project?"));
  ASSERT_TRUE(term.waitFor("dspsh% "));

  // The line editor keeps a history: the up arrow brings the last line back.
  term.type("puts \"from [info level]\"\n");
  ASSERT_TRUE(term.waitFor("from 0"));
  term.type("\x1b[A\n");
  ASSERT_TRUE(term.waitFor("from 0"));
  ASSERT_TRUE(term.waitFor("dspsh% "));

  term.type("set i 0; while 1 {incr i}\n");
  ::usleep(300 * 1000);
  term.type("\x03");
  ASSERT_TRUE(term.waitFor("interrupted (Ctrl-C)"));
  ASSERT_TRUE(term.waitFor("dspsh% "));
  term.type("expr {$i > 0 ? \"counted\" : \"none\"}\n");
  ASSERT_TRUE(term.waitFor("counted"));
  term.type("exit 4\n");
  EXPECT_EQ(term.exitStatus(), 4);
}

// The DSP tool stand-in sleeps before it generates; Ctrl-C stops it through the
// launcher, the command fails with that reason, and the shell goes on.
TEST(DspshInteractive, CtrlCStopsTheDspToolAndTheShellStays) {
  TempDir t;
  const std::string tool = std::string(DSPPLUGIN_SOURCE_DIR) + "/tests/tool";
  const char* path = ::getenv("PATH");
  ScopedEnv binRoot("KVB_BINROOT", tool.c_str());
  ScopedEnv matlab("PATH", (tool + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str());
  ScopedEnv sleep("BRINDLE_STANDIN_SLEEP", nullptr);
  Terminal term;
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.waitFor("dspsh% "));
  term.type("create_project p " + t.path() + "/proj; create_dsp_source filt\n");
  ASSERT_TRUE(term.waitFor("/proj/filt/filt.mdl"));
  ASSERT_TRUE(term.waitFor("dspsh% "));

  term.type("set ::env(BRINDLE_STANDIN_SLEEP) 60; generate_dsp_source filt\n");
  ASSERT_TRUE(term.waitFor("STATUS: Generating Tarvon Brindle sub module for the DSP source 'filt'..."));
  ::usleep(300 * 1000);
  const auto pressed = std::chrono::steady_clock::now();
  term.type("\x03");
  std::string shown;
  ASSERT_TRUE(term.waitFor("dspsh% ", &shown));
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(8));
  EXPECT_NE(shown.find("Generating the DSP source 'filt' was interrupted."), std::string::npos) << shown;
  EXPECT_NE(shown.find("generate_dsp_source: the generation of the DSP source 'filt' was stopped (Ctrl-C)"),
            std::string::npos)
      << shown;

  term.type("unset ::env(BRINDLE_STANDIN_SLEEP); llength [generate_dsp_source filt]\n");
  ASSERT_TRUE(term.waitFor("\n2"));
  ASSERT_TRUE(term.waitFor("dspsh% "));
  term.type("close_project; exit 3\n");
  EXPECT_EQ(term.exitStatus(), 3);
}

}  // namespace
