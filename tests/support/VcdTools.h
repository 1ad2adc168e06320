// Runs the external VCD tools on a written database: the converter to FST must
// accept it, and the FST read back to VCD gives an independent reading of it.
#pragma once

#include <string>
#include <vector>

// Runs `argv` (no shell), collecting standard output, and standard error too unless
// `withStderr` is false; then standard error goes to `stderrPath` (discarded when empty).
// Returns the exit status, -1 when it could not run or did not exit.
int runProgram(const std::vector<std::string>& argv, std::string& output, bool withStderr = true,
               const std::string& stderrPath = "");

// Converts `vcdPath` to FST in `workDir` and back to VCD text. Records a test failure
// (with the tool's output) and returns an empty string when either tool refuses.
std::string roundTripThroughFst(const std::string& vcdPath, const std::string& workDir);
