// The read-evaluate loop of dspsh on the suite's one interpreter (the one that
// eval_in_tcl_throw uses, so the library's scripts and the user's commands see
// the same state), and Ctrl-C: at the prompt it discards the line; while a
// command runs it stops the DSP tool's run through the launcher, or ends the
// running script with an error, and the shell stays. The shell creates the
// interpreter and loads the library's Tcl package into it, as a tclsh does
// with `package require dspplugin`: the commands are the package's.
#pragma once

#include <string>
#include <vector>

namespace dspsh {

class Shell {
public:
  // Prepares the interpreter: created for `program` (the path dspsh was started
  // as), the package's commands, argv, argc and argv0, tcl_interactive, batch
  // mode, the interrupt handling.
  Shell(const char* program, const std::string& argv0, const std::vector<std::string>& tclargs, bool batch,
        bool interactive);

  // Sources `script`; false (with the error and where it happened on standard
  // error, or one line when the script cannot be read) when it fails.
  bool sourceFile(const std::string& script);
  // Reads commands from standard input until its end, evaluating each complete
  // command and showing its result; with `interactive`, with a prompt, line
  // editing and history. False when a command read from a pipe failed.
  bool readLoop();

private:
  bool evaluate_(const std::string& script, bool echo);

  bool interactive_;
};

// Ends the process through the interpreter (its exit handlers run, its output
// is flushed), as the Tcl command exit does.
[[noreturn]] void exitShell(int status);

}  // namespace dspsh
