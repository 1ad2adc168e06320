/*
 * Holds the fixed message texts keyed by their number and answers two queries: the text for one
 * number, or every number known. Each text is a printf-style template, and the count of "%s" slots
 * in it is the number of arguments that message takes. For example, "39-281" has two slots, which
 * matches the "@39-281@%s%s" form carried by the exception raised for a library that cannot be
 * written. The table is const once built, so both queries only read it.
 */
#include "platform/msg/ComMsgCatalog.h"

#include <map>

namespace {
// Catalogue group 39: the DSP sources and the wave data conversion.
// "%s" marks where an argument goes, in order.
const std::map<std::string, const char*>& catalogue() {
  // This is a function-local static, built once on the first call to catalogue(), and C++11 runs
  // that initialisation only once even when threads call at the same time. Keys are strings, so
  // the map orders them as text rather than as numbers: "39-102" sorts before "39-29" because '1'
  // comes before '2' at the fourth character. Building a map from an initializer list keeps only
  // the first text of a repeated key, so a number added twice would silently lose its second text.
  // An entry such as "39-168", whose whole text is "%s", passes its one argument through
  // unchanged.
  static const std::map<std::string, const char*> texts = {
      {"39-29", "Constraint file '%s' copied to '%s'."},
      {"39-30", "Could not remove the existing folder '%s'; copying over it."},
      {"39-31", "Creating the DSP source '%s' in Tarvon Brindle."},
      {"39-33", "Cannot open the DSP source: neither the model '%s' nor its .slx counterpart exists."},
      {"39-35", "Tarvon Brindle finished successfully."},
      {"39-36", "Deleting the generated data of the DSP source '%s'."},
      {"39-37", "The DSP source has no file path."},
      {"39-38", "Could not copy the constraint file '%s' to '%s'."},
      {"39-39", "Could not create the folder '%s'."},
      {"39-40", "Could not remove the file '%s'."},
      {"39-41", "Could not remove the folder '%s'."},
      {"39-42", "Could not update the constraint file '%s' from '%s'."},
      {"39-47", "The DSP source has no source file."},
      {"39-49", "Constraint file '%s' updated from '%s'."},
      {"39-50", "The folder '%s' does not exist and is not copied."},
      {"39-57", "Could not reset the DSP source: its model could not be found or preserved."},
      {"39-58", "The generated data of the DSP source has been deleted."},
      {"39-59", "Copying the model to '%s'."},
      {"39-60", "The model of the DSP source '%s' has been imported."},
      {"39-61", "Importing the model '%s'."},
      {"39-62", "DSP source name: '%s'."},
      {"39-63", "DSP source working folder: '%s'."},
      {"39-68", "Cannot update the simulation files: no DSP source was given."},
      {"39-73", "Could not remove the generated folder '%s'."},
      {"39-74", "Could not remove the generated file '%s'."},
      {"39-79", "Generating the Tarvon Brindle sub module for the DSP source '%s'."},
      {"39-80", "Opening the DSP source '%s' in Tarvon Brindle."},
      {"39-82", "Could not reset the DSP source."},
      {"39-83", "Could not import the DSP source: Tarvon Brindle failed to open the model."},
      {"39-84", "Could not open the DSP source: Tarvon Brindle failed to open the model."},
      {"39-102", "A model named '%s' already exists in the working folder; it is not overwritten."},
      {"39-105", "Tarvon Brindle could not be launched."},
      {"39-108", "Creating the DSP source '%s' was interrupted."},
      {"39-109", "Generating the DSP source '%s' was interrupted. %s"},
      {"39-110", "Editing the DSP source '%s' was interrupted. %s"},
      {"39-119", "The model '%s' of the scoped IP does not exist."},
      {"39-120", "The IP folder '%s' exists but is not a folder."},
      {"39-122", "The DSP source of the model '%s' is not part of a project."},
      {"39-123", "The DSP source is not in a file set."},
      {"39-124", "Could not create the scoped IP '%s'."},
      {"39-126", "Cannot import scoped IPs: no DSP source or status was given."},
      {"39-127", "Cannot import a scoped IP without a VLNV identifier."},
      {"39-156", "The part of a DSP source cannot be changed on its own; it follows the project (%s)."},
      {"39-161", "The wave data file '%s' does not exist or is not a regular file."},
      {"39-164", "The wave data file is not valid and cannot be read."},
      {"39-167", "Cannot write the waveform database: the folder '%s' does not exist."},
      {"39-168", "%s"},
      {"39-171", "MATLAB ended with an error while running Tarvon Brindle."},
      {"39-200", "The working folder '%s' of the DSP source is empty or cannot be resolved; nothing was touched."},
      {"39-201", "The working folder '%s' of the DSP source is the file-system root; nothing was touched."},
      {"39-202", "The working folder '%s' of the DSP source is the home folder or holds it; nothing was touched."},
      {"39-203",
       "The working folder '%s' of the DSP source is the project's folder or holds it; nothing was touched."},
      {"39-204",
       "The DSP source name '%s' is not a single file name (it is empty, '.' or '..', or holds '/', '\\' or a NUL "
       "byte)."},
      {"39-205", "The folder '%s' is not empty and holds no composite file '%s' of the DSP source; it is not emptied."},
      {"39-206", "Kept '%s': it lies outside the DSP source's folder '%s'."},
      {"39-207", "Kept the model '%s' of the DSP source."},
      {"39-208", "Kept '%s': it is on another file system than the DSP source's folder."},
      {"39-209", "Kept in the DSP source's folder '%s' what the DSP tool did not make there: %s."},
      {"39-211", "Could not reset the DSP source: its composite file '%s' could not be replaced."},
      {"39-212", "Kept the DSP source's folder '%s' itself: only what lies inside it is removed."},
      {"39-213",
       "The top name '%s' holds a line break, a control character or bytes that are not UTF-8; the composite file "
       "is not written."},
      {"39-220", "The wave data file '%s' ends inside a sample record at byte %s; the samples before it are kept "
                 "and the incomplete record is dropped."},
      {"39-221", "The existing wave configuration '%s' cannot be read; it is left as it is and no new one is "
                 "written."},
      {"39-240", "The value '%s' is not accepted for %s."},
      {"39-241", "'%s' is not a parameter of the IP '%s'."},
      {"39-242", "No parameter of the IP '%s' was changed."},
      {"39-243", "Could not write the files of the IP '%s': %s"},
      {"39-244", "The IP file '%s' cannot be used: %s"},
      {"39-245", "No %s matched '%s'."},
      {"39-260", "The IP catalogue did not create the scoped IP '%s': %s"},
      {"39-261", "The IP folder '%s' is a symbolic link; no scoped IP is written through it."},
      {"39-262", "The DSP tool's IP script '%s' could not be moved aside after it was read: %s."},
      {"39-263", "Could not enter the scoped IP in the composite file '%s': %s"},
      {"39-264",
       "The scoped IP file '%s' is not entered in the composite file '%s': its path or library holds a control "
       "character or bytes that are not UTF-8."},
      {"39-265",
       "The DSP tool's callback script '%s' was not run: its name cannot be given to the Tcl interpreter in the "
       "system's character encoding."},
      {"39-266", "Starting Tarvon Brindle failed: %s"},
      {"39-267", "The DSP tool's IP script '%s' lies behind a link out of the DSP source's folder; it is not read."},
      {"39-268", "Could not write the script '%s': %s"},
      {"39-269", "The scoped IPs of the composite file '%s' could not all be put in place: %s. Those not in place "
                 "are not listed in it; generate the DSP source again."},
      {"39-280",
       "The simulation source '%s' cannot be written into the simulation project file: its path holds a double "
       "quote or a line break, which a project line cannot carry."},
      {"39-281",
       "The library '%s' of the simulation source '%s' cannot be written into the simulation project file: a "
       "library must be one word without blanks, quotes or control characters."},
      {"39-282", "The file '%s' listed in the project file '%s' does not exist; it stays in the project."},
      {"39-283",
       "The model '%s' to import lies inside the DSP source's folder '%s' (or is a link to a file there), which is "
       "emptied first; import it from another folder."},
      {"39-320", "The display properties of the wave configuration could not be set from '%s': %s"},
      {"39-390", "Could not write the composite file '%s': %s."},
      {"39-400", "The DSP tool's launcher '%s' cannot be run: %s. KVB_BINROOT names the folder that holds the launcher "
                 "'brindle'."},
      {"39-401", "The DSP tool's output '%s' leads to a file outside the DSP source's folder '%s', or is a hard "
                 "link to a file of another name; it is neither read nor run."},
      {"39-402", "Could not read the DSP tool's output '%s': %s."},
      {"39-403", "The working folder '%s' lies inside the folder of the DSP source '%s' or holds it: the housekeeping "
                 "of one would remove the other's files. Give each DSP source a folder of its own."},
      {"39-404", "The DSP source '%s' was not created; what was made for it in '%s' has been removed, so the same "
                 "command can be run again."},
      {"39-405", "The DSP tool reported an error without saying what it was (callback script '%s')."},
      {"39-406", "The DSP source '%s' was not created, and not everything made for it could be removed (%s); remove "
                 "it before the source is created again."},
      {"39-407", "The composite file '%s' is not read: %s."},
      {"39-430", "The wave file '%s' does not exist or is not a regular file."},
      {"39-431", "The VCD file is not valid and cannot be read."},
      {"39-432", "The signal '%s' named as %s is not in '%s'."},
      {"39-433",
       "The name '%s' named as %s matches several signals of '%s' equally near the top: %s; give more of its "
       "path."},
      {"39-434",
       "The wave data file '%s' has time tags: it is compared by time, not cycle by cycle (cycles count the "
       "sample steps of a wave data file without time tags, or the rising edges of a VCD file's clock)."},
      {"39-435", "The comparison's wave file '%s' is one of the files compared; nothing was written."},
      {"39-437", "The clock '%s' of '%s' is not a one-bit signal."},
      {"39-438", "A latency counts clock cycles: it needs a clock to compare by."},
      {"39-439", "The time %s lies beyond what the comparison's wave file '%s' can hold (picoseconds below 2^63); "
                 "it is not written."},
      {"39-440",
       "The source '%s' stays in the project, but its composite file cannot be read, so it holds none of its "
       "generated files until that file is mended or the source is reset: %s"},
      {"39-441",
       "The DSP source '%s' is not worked on: its composite file cannot be read, so what it generated is not known "
       "(%s). Mend the file, or reset the DSP source, which rebuilds it."},
      {"39-443",
       "A job on the DSP source '%s' is running; the DSP source cannot be generated, opened or reset again until it "
       "has ended."},
  };
  // Returned by reference, so callers share the one table. The texts it points at are string
  // literals, which stay valid for the rest of the program.
  return texts;
}
}  // namespace

// Finds a number's text by exact string match; for example, "39-280" gives the text for a path
// that a project line cannot carry. Nothing is normalised, so "39-0280" or " 39-280" find nothing.
// The pointer needs no freeing, and a caller that formats the text must pass as many arguments as
// it has "%s" slots.
const char* ComMsgCatalog::lookup(const std::string& number) {
  // Going through catalogue() rather than a namespace-scope map means a lookup made from another
  // file's static initialiser still finds the table already built.
  const auto& texts = catalogue();
  // find, not operator[], so a miss cannot insert into the const table.
  const auto it = texts.find(number);
  // Null rather than an empty text signals an unknown number to the caller.
  return it == texts.end() ? nullptr : it->second;
}

// Lists every number in the map's text order. The first is "39-102" and the last is "39-84", not
// the numerically largest "39-443", because the comparison stops at the first differing character.
std::vector<std::string> ComMsgCatalog::numbers() {
  // A fresh vector on each call, so the caller may keep or change it without touching the table.
  std::vector<std::string> out;
  // Copies each key once; the map holds no repeated keys, so the result holds none either.
  for (const auto& entry : catalogue()) out.push_back(entry.first);
  return out;
}
