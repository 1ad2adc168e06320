// Checks on the files a tool is named, worded the same way in every tool.
#pragma once

#include <string>

// Why `path` cannot be read as an input file ("No such file or directory", "is a
// folder, not a file"); empty when it is a regular file that opens for reading.
std::string inputFileProblem(const std::string& path);

// True when `path` reaches a device, pipe or socket: something that is not a file or folder.
bool isSpecialFile(const std::string& path);

// Where a file written at `path` ends up: the path with every symbolic link on the way
// followed, whether or not what it leads to exists yet, made absolute.
std::string landsAt(const std::string& path);
