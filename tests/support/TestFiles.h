// Small checks on files that many tests make: whether a name is there (a link
// included, wherever it points), a path as the library resolves it, a file's
// modification time, and the project's source-file kinds by identifier.
#pragma once

#include <string>
#include <vector>

class HADAFileSet;
class HDDASrcFileType;

// Whether anything has this name; a link counts, even one that leads nowhere.
bool present(const std::string& path);
// The path as HUTFile::getCanonicalName resolves it.
std::string canonical(const std::string& path);
// Sets the modification (and access) time of `path` to `seconds`; a failure fails the test.
void setMTime(const std::string& path, long seconds);
// The source-file type of that identifier (HDDATypes::SFT_...).
const HDDASrcFileType* sft(unsigned id);
// The NUL-terminated words of a record a test program wrote (its arguments, say).
std::vector<std::string> nulSeparated(const std::string& text);
// The paths of the set's files in the set's order; none for a null set.
std::vector<std::string> filesOf(const HADAFileSet* set);
