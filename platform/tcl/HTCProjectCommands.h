// The suite's project commands in its Tcl interpreter, acting on the current
// project (HDDASrcDB::getCurrent): file sets, the files in them and the
// project's IPs; and the suite's "source", which also takes the -notrace and
// -quiet flags the suite's scripts pass.
#pragma once

struct Tcl_Interp;

class HTCProjectCommands {
public:
  // The types create_fileset gives a file set.
  enum FileSetType { SOURCE_SET = 0, CONSTRAINT_SET = 1, SIMULATION_SET = 3 };

  static void registerAll(Tcl_Interp* interp);
};
