// dspsh: a Tcl 8.6 shell with the DSP plug-in library loaded, on the suite's own
// interpreter, with project, simulation and wave data commands: the library's Tcl
// package (the one `package require dspplugin` loads) in a shell of its own.
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "platform/ut/HUTSignals.h"
#include "tools/common/CommandLine.h"
#include "tools/dspsh/DspshShell.h"

namespace {

const char* const kAbout =
    "A Tcl 8.6 shell with the DSP plug-in library loaded: the suite's project commands\n"
    "(create_project, open_project, save_project, close_project, current_project,\n"
    "set_project_property, get_project_property, get_filesets, create_fileset, add_files,\n"
    "get_files, remove_files, get_ips, source), the DSP source commands (create_dsp_source,\n"
    "open_dsp_source, generate_dsp_source, reset_dsp_source, report_dsp_sources),\n"
    "write_sim_project, convert_wave_data and compare_waves. Every command answers -help.\n"
    "\n"
    "Without -mode batch it reads commands from standard input and shows each result, at a\n"
    "terminal with a prompt, line editing and history; after the -source script when one is given.\n"
    "With -mode batch a failing script ends dspsh with status 1, its error and where it happened\n"
    "(file and line) on standard error.";

const char* const kEpilogue =
    "Ctrl-C at the prompt drops the line. While a command runs it stops the DSP tool's run, or\n"
    "ends the running script with an error; the shell stays. Three presses during one\n"
    "command end dspsh itself.\n"
    "\n"
    "Exit status: 0 success, 1 a command failed, 2 usage error.";

// Filled by the option callbacks during parse. tclargs holds every argument after -tclargs.
struct Options {
  bool batch = false;
  std::string source;
  std::vector<std::string> tclargs;
};

}  // namespace

int main(int argc, char** argv) {
  HUTSignals::install();
  Options options;
  CommandLine cl("dspsh", "[-mode tcl|batch] [-source script.tcl] [-tclargs args...]", kAbout);
  cl.custom("-mode", "tcl|batch",
            "batch: run the -source script and exit; tcl (the default): read commands after it",
            [&](const std::string& mode) {
              // Only the exact words are accepted, so "Batch" or "" is a usage error.
              if (mode != "batch" && mode != "tcl") throw UsageError("'" + printable(mode) + "' is not known; it is tcl or batch");
              options.batch = mode == "batch";
            });
  cl.text("-source", "FILE", "the script to run; in it, exit N ends dspsh with status N", options.source);
  cl.rest("-tclargs", "ARGS...", "every argument after it goes to the script as argv (argc their count)",
          options.tclargs);
  cl.alias("--help", "-help");
  cl.alias("--version", "-version");
  cl.operands(0, 0, "");
  cl.epilogue(kEpilogue);
  // False after help, version or a usage error; the status CommandLine chose is returned
  // unchanged.
  if (!cl.parse(argc, argv)) return cl.exitStatus();
  // A batch run with no script would have nothing to run.
  if (options.batch && options.source.empty()) return cl.usageError("-mode batch needs -source script.tcl");
  try {
    // In tcl mode with piped input, commands are still read but the shell is not interactive.
    const bool interactive = !options.batch && ::isatty(STDIN_FILENO);
    // Without -source, the program path is passed in the script-name position.
    dspsh::Shell shell(argv[0], options.source.empty() ? std::string(argv[0]) : options.source, options.tclargs,
                       options.batch, interactive);
    bool ok = true;
    // readLoop is called before ok is tested, so it runs after a failed script too. A failure in
    // either one leaves ok false: a failing script followed by a clean loop exits with 1.
    if (!options.source.empty()) ok = shell.sourceFile(options.source);
    if (!options.batch) ok = shell.readLoop() && ok;
    dspsh::exitShell(ok ? 0 : 1);
  } catch (const std::bad_alloc&) {
    // bad_alloc is caught before std::exception, which it derives from; in the other order this
    // branch would never be reached.
    std::cerr << "dspsh: out of memory while running " << (options.source.empty() ? "the shell" : printable(options.source))
              << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "dspsh: " << e.what() << std::endl;
  }
  // Reached after either caught exception, ending with status 1.
  return 1;
}
