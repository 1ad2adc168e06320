// What a file named as wave data turns out to be, for the first line of a tool's
// message when it cannot be read as wave data: another kind of file is named as such
// before the reader's detail, so that a user who gave the wrong file learns that first.
#pragma once

#include <string>

// "a waveform database (VCD), not wave data" for a database given where wave data
// belongs; "not a wave data file: ..." for a file that begins with neither variant's
// header (the text one: a digit line and three number lines; the binary one: two flags
// of 0 or 1); empty when the file begins as wave data does (or cannot be opened), and a
// reading error lies further in.
std::string notWaveData(const std::string& path);
// Whether the file begins as a waveform database (a VCD file) does.
bool isWaveformDatabase(const std::string& path);

// `error` (the reader's message, with its place on the next lines), preceded by the
// line notWaveData gives for `path`, when it gives one.
std::string withWaveDataVerdict(const std::string& path, const std::string& error);
