// The project file: a project's source database (its settings, file sets and
// source files) saved as a small XML file beside its sources, one element per
// line. Paths are written relative to the project's folder, lexically, so that
// saving and reopening gives back exactly the paths that went in; composite
// sources (DSP sources, for instance) are rebuilt from their own files by the
// registered factories when the project is read.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Project Version="1">
//   <Settings Part="qd7l585tbga1157-3" TargetLanguage="VHDL" DefaultLibrary="work"/>
//   <FileSet Name="sources_1" Type="0">
//   <File Path="src/top.vhd" Type="VHDL"/>
//   <File Path="dsp/filt/filt.mdl" Type="DSP"/>
//   </FileSet>
//   <FileSet Name="sim_1" Type="3">
//   </FileSet>
//   </Project>
//
// A File element may also carry Library="name" (a library of its own),
// Enabled, Synthesis, Implementation or Simulation="false" (the flags that differ
// from a new file's) and AddedBy="dsp/filt/filt.mdl" (the source whose generation
// added the file, relative like Path; absent for a file the user added).
#pragma once

#include <memory>
#include <string>

class HDDASrcDB;

class HDDAProjectFile {
public:
  // The extension of project files, without the dot.
  static std::string getExtension() { return "dspproj"; }

  // The whole text of the file for `db`, paths relative to its project folder.
  // Throws HEXDataException naming the text when a name, path or setting holds
  // what XML cannot carry (a control character, bytes that are not UTF-8).
  static std::string toText(const HDDASrcDB& db);

  // Reads `path` into a new database whose project folder is the file's folder.
  // Throws HEXDataException naming the file, and the line where it applies, when
  // the file cannot be read, is not a project file of this version, names an
  // unknown part, file type or setting, lists a file or file set twice, or holds
  // a composite source whose own file cannot be read. A listed file that does
  // not exist is kept, with a warning.
  static std::unique_ptr<HDDASrcDB> read(const std::string& path);
};
