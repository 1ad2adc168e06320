// What every fuzz target shares: a scratch folder of its own for the files the
// readers take by path, a message manager reset for each input, and the one way a
// target reports a finding. A target refuses nothing quietly: an input the library
// refuses with its own error family is fine, anything else is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/msg/HEX.h"

namespace fuzz {

// This process's own folder, made at first use and removed at exit.
const std::string& scratch();
// scratch() + "/" + name
std::string path(const std::string& name);
// Writes `size` bytes to path(name), making its folder; returns the full path.
std::string writeInput(const std::string& name, const std::uint8_t* data, std::size_t size);
// Removes path(name) and everything below it, so that an input finds none of the files
// an earlier one left, and makes it again as an empty folder; returns the full path.
std::string emptyFolder(const std::string& name);

// Called at the start of every input: the message log is emptied (it would otherwise
// grow with every input) and messages, like the converter's lines on standard error,
// are kept off the terminal.
void beginInput();

// Reports a finding the sanitizers cannot see (a wrong result, a file the library wrote
// and cannot read back) and stops, so that the fuzzer keeps the input.
[[noreturn]] void finding(const std::string& what);

// Runs `f`: true when it ran through, false when it refused the input with the
// library's error for bad input. An internal inconsistency (HEXAlgException) is a
// finding; exceptions of other kinds are left to end the run.
template <typename F>
bool accepted(F&& f) {
  try {
    f();
    return true;
  } catch (const HEXAlgException& e) {
    finding(std::string("internal inconsistency: ") + e.what());
  } catch (const HEXAll&) {
    return false;
  }
}

}  // namespace fuzz
