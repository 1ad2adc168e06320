#include "tools/dspsh/DspshShell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <tcl.h>
#include <unistd.h>
// The line editor's interface in the form of the common readline functions.
#include <editline/readline.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/msg/HEX.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/tcl/task_manager.h"
#include "platform/ut/HUTSignals.h"
#include "tools/common/CommandLine.h"
#include "tools/dspsh/DspshCommands.h"
#include "tools/dspsh/DspshPackage.h"

namespace dspsh {
namespace {

// Ctrl-C presses while one command runs; the third ends the shell itself.
constexpr int kPressesToQuit = 3;

volatile sig_atomic_t s_promptInterrupted = 0;
std::atomic<int> s_presses{0};
// Set when a Ctrl-C is to end the running script; cleared when it has, or when the command is over.
std::atomic<bool> s_interruptPending{false};
int s_relay[2] = {-1, -1};
Tcl_AsyncHandler s_async = nullptr;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

// Woken by a Ctrl-C at the prompt, whichever thread the signal was delivered to:
// only the thread waiting at the prompt would see its wait interrupted.
int s_promptWake[2] = {-1, -1};

void onInterruptAtPrompt(int) {
  const int savedErrno = errno;
  s_promptInterrupted = 1;
  const char byte = 1;
  if (s_promptWake[1] >= 0 && ::write(s_promptWake[1], &byte, 1) < 0) {
    // Full: a wake-up is on its way already.
  }
  errno = savedErrno;
}

void onInterruptWhileRunning(int) {
  const int savedErrno = errno;
  // A running task that can stop (a DSP tool run, a conversion) is asked to;
  // otherwise the script itself is ended at its next command.
  if (!HUTSignals::requestStop()) {
    s_interruptPending = true;
    const char byte = 1;
    if (::write(s_relay[1], &byte, 1) < 0) {
      // The relay is full: an interrupt is on its way already.
    }
  }
  // The shell ends as on any other end signal: the DSP tool's group stopped, no temporary left.
  if (++s_presses >= kPressesToQuit) HUTSignals::endProcess(SIGINT);
  errno = savedErrno;
}

int endScriptOnInterrupt(ClientData, Tcl_Interp* interp, int code) {
  if (!interp || !s_interruptPending.exchange(false)) return code;
  Tcl_SetObjResult(interp, Tcl_NewStringObj("interrupted (Ctrl-C)", -1));
  return TCL_ERROR;
}

// Marking an asynchronous handler takes a lock inside Tcl, which a signal
// handler must not; the handler only writes a byte, and this thread marks.
void startInterruptRelay() {
  if (::pipe2(s_relay, O_CLOEXEC) != 0) return;
  // The handler must never block on a full pipe.
  ::fcntl(s_relay[1], F_SETFL, O_NONBLOCK);
  s_async = Tcl_AsyncCreate(endScriptOnInterrupt, nullptr);
  if (::pipe2(s_promptWake, O_CLOEXEC | O_NONBLOCK) != 0) s_promptWake[0] = s_promptWake[1] = -1;
  // The relay never takes a signal meant for the shell: it starts with them blocked.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread([] {
    char byte = 0;
    while (true) {
      const ssize_t n = ::read(s_relay[0], &byte, 1);
      if (n == 1) {
        Tcl_AsyncMark(s_async);
      } else if (n == 0 || errno != EINTR) {
        return;
      }
    }
  }).detach();
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void setHandler(void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a wait at the prompt is to end when Ctrl-C is pressed.
  sa.sa_flags = 0;
  ::sigaction(SIGINT, &sa, old);
}

// Ctrl-C while a command runs.
class RunningCommand {
public:
  RunningCommand() {
    s_presses = 0;
    s_interruptPending = false;
    setHandler(onInterruptWhileRunning, &old_);
  }
  ~RunningCommand() {
    ::sigaction(SIGINT, &old_, nullptr);
    s_interruptPending = false;
  }

private:
  struct sigaction old_ {};
};

void writeOut(const std::string& text) {
  if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) {
    Tcl_WriteChars(out, text.data(), static_cast<int>(text.size()));
    Tcl_Flush(out);
  }
}

std::string globalVar(const char* name) {
  const char* value = Tcl_GetVar2(HTCTclUtils::getInterp(), name, nullptr, TCL_GLOBAL_ONLY);
  return value ? value : "";
}

enum class ReadResult { Line, Interrupted, End };

// Waits until standard input can be read; false when Ctrl-C was pressed first.
// SIGINT is blocked except inside ppoll, so a press is never lost between the
// check and the wait.
bool waitForInput() {
  sigset_t block, waitMask;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  ::sigprocmask(SIG_BLOCK, &block, &waitMask);
  sigdelset(&waitMask, SIGINT);
  struct pollfd pfd[2] = {{STDIN_FILENO, POLLIN, 0}, {s_promptWake[0], POLLIN, 0}};
  if (!s_promptInterrupted) ::ppoll(pfd, s_promptWake[0] >= 0 ? 2 : 1, nullptr, &waitMask);
  ::sigprocmask(SIG_UNBLOCK, &block, nullptr);
  if (!s_promptInterrupted) return true;
  s_promptInterrupted = 0;
  char drained[16];
  while (s_promptWake[0] >= 0 && ::read(s_promptWake[0], drained, sizeof drained) > 0) {
  }
  return false;
}

// Lines of standard input that is not a terminal.
class PipeReader {
public:
  ReadResult read(std::string& line) {
    for (;;) {
      const std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return ReadResult::Line;
      }
      if (end_) {
        if (buffer_.empty()) return ReadResult::End;
        line.swap(buffer_);
        buffer_.clear();
        return ReadResult::Line;
      }
      char chunk[4096];
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        end_ = true;
      }
    }
  }

private:
  std::string buffer_;
  bool end_ = false;
};

bool s_editInterrupted = false;

// The line editor's one way of reading a key: it waits the way the prompt waits,
// and a Ctrl-C (as a signal, or as a key when the editor turned signals off)
// ends the line being edited as if the input had ended there.
int readKey(FILE*) {
  for (;;) {
    if (!waitForInput()) {
      s_editInterrupted = true;
      return EOF;
    }
    unsigned char key = 0;
    const ssize_t n = ::read(STDIN_FILENO, &key, 1);
    if (n == 1 && key == 0x03) {
      s_editInterrupted = true;
      return EOF;
    }
    if (n == 1) return key;
    if (n == 0 || errno != EINTR) return EOF;
  }
}

// Lines typed at a terminal, with line editing and history.
class TerminalReader {
public:
  TerminalReader() {
    rl_catch_signals = 0;
    rl_getc_function = readKey;
  }

  ReadResult read(const char* prompt, std::string& line) {
    s_editInterrupted = false;
    char* typed = ::readline(prompt);
    const bool interrupted = s_editInterrupted;
    if (typed) line = typed;
    std::free(typed);
    if (interrupted) return ReadResult::Interrupted;
    if (!typed) return ReadResult::End;
    if (line.find_first_not_of(" \t") != std::string::npos) ::add_history(line.c_str());
    return ReadResult::Line;
  }
};

// The elements of a Tcl list; empty when the text is no list.
std::vector<std::string> listElements(const std::string& list) {
  int count = 0;
  const char** elements = nullptr;
  std::vector<std::string> out;
  if (Tcl_SplitList(nullptr, list.c_str(), &count, &elements) != TCL_OK) return out;
  out.assign(elements, elements + count);
  Tcl_Free(reinterpret_cast<char*>(elements));
  return out;
}

// The edits (a letter inserted, removed, changed, or two neighbours swapped) that
// turn one name into the other, letter case aside.
std::size_t editDistance(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The commands of the interpreter nearest a name it does not know: those the fewest
// edits away, if that is few for the name's length, else those the name begins; at
// most three.
std::vector<std::string> closestCommands(const std::string& name) {
  Tcl_Interp* interp = HTCTclUtils::getInterp();
  // Asking for the commands must leave the error being reported as it is.
  Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
  std::vector<std::string> commands;
  if (Tcl_EvalEx(interp, "info commands", -1, TCL_EVAL_GLOBAL) == TCL_OK)
    commands = listElements(Tcl_GetStringResult(interp));
  Tcl_RestoreInterpState(interp, state);
  std::sort(commands.begin(), commands.end());
  const std::size_t most = std::max<std::size_t>(1, std::min<std::size_t>(3, name.size() / 3));
  std::size_t best = most + 1;
  std::vector<std::string> nearest;
  for (const std::string& c : commands) {
    // At least as many edits as the lengths differ: a long name is never compared letter by letter.
    if ((name.size() > c.size() ? name.size() - c.size() : c.size() - name.size()) > most) continue;
    const std::size_t d = editDistance(name, c);
    if (d > most) continue;
    if (d < best) {
      best = d;
      nearest.clear();
    }
    if (d == best) nearest.push_back(c);
  }
  if (nearest.empty() && name.size() >= 3) {
    for (const std::string& c : commands)
      if (c.size() > name.size() && editDistance(name, c.substr(0, name.size())) == 0) nearest.push_back(c);
  }
  if (nearest.size() > 3) nearest.clear();
  return nearest;
}

// An error's text, and for a command the interpreter does not know, the names it
// may have been meant to be, after the first line.
std::string withClosestCommands(std::string text) {
  const std::vector<std::string> code = listElements(globalVar("errorCode"));
  if (code.size() != 4 || code[0] != "TCL" || code[1] != "LOOKUP" || code[2] != "COMMAND") return text;
  const std::string plain = "invalid command name \"" + code[3] + "\"";
  if (text.compare(0, plain.size(), plain) != 0 || (text.size() > plain.size() && text[plain.size()] != '\n'))
    return text;
  const std::vector<std::string> nearest = closestCommands(code[3]);
  if (nearest.empty()) return text;
  std::string hint = "; did you mean ";
  for (std::size_t i = 0; i < nearest.size(); ++i)
    hint += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
  return text.insert(plain.size(), hint + "?");
}

// Why a script cannot be sourced: it is missing, a folder or unreadable; empty when
// it can be. A pipe or device is read as it comes.
std::string scriptProblem(const std::string& path) {
  struct stat st {};
  if (path.empty()) return "No such file or directory";
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  return "";
}

void warnUnsaved(ClientData) {
  if (hasUnsavedChanges()) {
    std::cerr << "dspsh: the project '" << currentProjectFile()
              << "' has changes that were not saved (save_project or close_project saves them)." << std::endl;
  }
}

}  // namespace

Shell::Shell(const char* program, const std::string& argv0, const std::vector<std::string>& tclargs, bool batch,
             bool interactive)
    : interactive_(interactive) {
  HTCTclUtils::setBatchMode(batch);
  Tcl_FindExecutable(program);
  Tcl_Interp* interp = Tcl_CreateInterp();
  // The script library adds what tclsh users expect (auto-loading, clock, ...);
  // without it the built-in commands still work, so a missing library is no failure.
  if (Tcl_Init(interp) != TCL_OK) Tcl_ResetResult(interp);
  // Listed as a package linked into the program, so that `info loaded` shows it.
  Tcl_StaticPackage(interp, "Dspplugin", Dspplugin_Init, nullptr);
  if (Dspplugin_Init(interp) != TCL_OK) throw HEXAll(Tcl_GetStringResult(interp));
  Tcl_SetVar2Ex(interp, "argv0", nullptr, Tcl_NewStringObj(argv0.data(), static_cast<int>(argv0.size())),
                TCL_GLOBAL_ONLY);
  const std::string list = HTCTclUtils::toList(tclargs);
  Tcl_SetVar2Ex(interp, "argv", nullptr, Tcl_NewStringObj(list.data(), static_cast<int>(list.size())),
                TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(interp, "argc", nullptr, Tcl_NewIntObj(static_cast<int>(tclargs.size())), TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(interp, "tcl_interactive", nullptr, Tcl_NewIntObj(interactive ? 1 : 0), TCL_GLOBAL_ONLY);
  Tcl_CreateExitHandler(warnUnsaved, nullptr);
  startInterruptRelay();
}

bool Shell::evaluate_(const std::string& script, bool echo) {
  RunningCommand running;
  try {
    hdi::tcltasks::task_manager::eval_in_tcl_throw(script, nullptr, echo);
    return true;
  } catch (const HEXAll& e) {
    // What the script printed comes before its error.
    writeOut("");
    // At the prompt the message is enough; a script's error also says where it happened.
    std::cerr << "ERROR: " << withClosestCommands(interactive_ ? e.getText() : globalVar("errorInfo")) << std::endl;
  }
  return false;
}

bool Shell::sourceFile(const std::string& script) {
  // A script that is not there is one line, not an error with the stack of the source command.
  const std::string problem = scriptProblem(script);
  if (!problem.empty()) {
    std::cerr << "dspsh: " << printable(script) << ": cannot read the script: " << problem << std::endl;
    return false;
  }
  return evaluate_("source -- " + HTCTclUtils::toWord(script), false);
}

bool Shell::readLoop() {
  bool ok = true;
  PipeReader pipe;
  TerminalReader terminal;
  struct sigaction old {};
  if (interactive_) setHandler(onInterruptAtPrompt, &old);
  std::string command;
  std::string line;
  for (;;) {
    ReadResult r;
    if (interactive_) {
      writeOut("");
      r = terminal.read(command.empty() ? "dspsh% " : "> ", line);
    } else {
      r = pipe.read(line);
    }
    if (r == ReadResult::End) break;
    if (r == ReadResult::Interrupted) {
      command.clear();
      writeOut("\n");
      continue;
    }
    command += line;
    command += '\n';
    if (!Tcl_CommandComplete(command.c_str())) continue;
    // Each result is shown, typed or piped, as at the suite's own prompt; only a batch
    // script keeps them to itself. A mistake typed at the prompt has been shown; only
    // piped commands decide the exit status.
    const bool done = evaluate_(command, true);
    ok = (done || interactive_) && ok;
    command.clear();
  }
  if (interactive_) {
    writeOut("\n");
    ::sigaction(SIGINT, &old, nullptr);
  }
  if (!command.empty()) {
    std::cerr << "ERROR: the input ended inside a command: " << command << std::flush;
    ok = false;
  }
  return ok;
}

void exitShell(int status) { Tcl_Exit(status); }

}  // namespace dspsh
