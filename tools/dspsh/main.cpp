// dspsh: a Tcl 8.6 shell with the DSP plug-in library loaded, on the suite's own
// interpreter, with project, simulation and wave data commands.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/dspsh/DspshShell.h"

namespace {

const char* const kUsage =
    "Usage: dspsh [-mode tcl|batch] [-source script.tcl] [-tclargs args...]\n"
    "\n"
    "A Tcl 8.6 shell with the DSP plug-in library loaded: the suite's project commands\n"
    "(create_project, open_project, save_project, close_project, current_project,\n"
    "set_project_property, get_project_property, get_filesets, create_fileset, add_files,\n"
    "get_files, remove_files, get_ips, source), write_sim_project and convert_wave_data.\n"
    "Every command answers -help.\n"
    "\n"
    "  -mode tcl       (the default) read commands from standard input: with a prompt, line\n"
    "                  editing, history and each result shown at a terminal; after the\n"
    "                  -source script when one is given\n"
    "  -mode batch     run the -source script and exit: status 1 when it fails (the error and\n"
    "                  where it happened on standard error), 0 otherwise; exit N ends with N\n"
    "  -source FILE    the script to run\n"
    "  -tclargs ...    every argument after it goes to the script as argv (argc their count)\n"
    "  -help, --help   show this text\n"
    "  --version       show the version\n"
    "\n"
    "Ctrl-C at the prompt drops the line. While a command runs it stops the DSP tool's run, or\n"
    "ends the running script with an error; the shell stays. Three presses during one\n"
    "command end dspsh itself.\n"
    "\n"
    "Exit status: 0 success, 1 a command failed, 2 usage error.\n";

struct Options {
  bool batch = false;
  std::string source;
  std::vector<std::string> tclargs;
};

// 0 to go on, 1 when the program is done (help, version), 2 on a usage error.
int parseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "-help" || a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 1;
    } else if (a == "--version" || a == "-version") {
      std::cout << "dspsh " << DSPSH_VERSION << "\n";
      return 1;
    } else if (a == "-mode" && hasValue) {
      const std::string mode = argv[++i];
      if (mode != "batch" && mode != "tcl") {
        std::cerr << "dspsh: the mode '" << mode << "' is not known; it is tcl or batch (see dspsh -help)\n";
        return 2;
      }
      o.batch = mode == "batch";
    } else if (a == "-source" && hasValue) {
      o.source = argv[++i];
    } else if (a == "-tclargs") {
      o.tclargs.assign(argv + i + 1, argv + argc);
      break;
    } else {
      std::cerr << "dspsh: " << (a == "-mode" || a == "-source" ? a + " needs a value" : "unknown argument '" + a + "'")
                << " (see dspsh -help)\n";
      return 2;
    }
  }
  if (o.batch && o.source.empty()) {
    std::cerr << "dspsh: -mode batch needs -source script.tcl (see dspsh -help)\n";
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = parseArgs(argc, argv, options);
  if (parsed != 0) return parsed == 1 ? 0 : 2;
  try {
    const bool interactive = !options.batch && ::isatty(STDIN_FILENO);
    dspsh::Shell shell(options.source.empty() ? std::string(argv[0]) : options.source, options.tclargs,
                       options.batch, interactive);
    bool ok = true;
    if (!options.source.empty()) ok = shell.sourceFile(options.source);
    if (!options.batch) ok = shell.readLoop() && ok;
    dspsh::exitShell(ok ? 0 : 1);
  } catch (const std::exception& e) {
    std::cerr << "dspsh: " << e.what() << std::endl;
  }
  return 1;
}
