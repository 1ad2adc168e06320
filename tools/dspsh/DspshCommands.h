// The commands dspsh adds to the suite's interpreter, in groups. Each group is a
// function that registers its commands with HTCTclUtils::registerCommand (so
// every command answers -help and turns exceptions into Tcl errors); a new group
// is one more file with one more function, called from registerAll.
#pragma once

#include <string>

class HDDASrcDB;
class HTCCall;

namespace dspsh {

void registerProjectCommands();
void registerDspSourceCommands();
void registerSimulationCommands();
void registerWaveCommands();
void registerCompareCommands();

// Every group, in the order above.
void registerAll();

// The open project the commands act on; throws HEXUserException naming the
// command when no project is open.
HDDASrcDB& currentProject(const HTCCall& call);
// The project file of the open project; empty when none is open.
std::string currentProjectFile();
// Whether the open project has changes that were not saved.
bool hasUnsavedChanges();

// A path made absolute from the current folder, lexically.
std::string fullPath(const std::string& path);
// Whether both paths name one file: the same spelling once made absolute (the file
// need not exist yet), or one existing file reached through links or hard links.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace dspsh
