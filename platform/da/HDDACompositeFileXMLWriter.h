// Writes a composite file's XML file, one element per line in the layout of a
// freshly created file, so that line-based readers of the generation entries
// keep working; the file is replaced atomically.
#pragma once

#include <string>

#include "platform/ut/HUTAtomicFile.h"

class HDDACompositeFile;

class HDDACompositeFileXMLWriter {
public:
  // The whole text of the file. A name, part, description, library or time stamp
  // that XML cannot carry (a control character, bytes that are not UTF-8) is
  // refused with HEXDataException naming it.
  static std::string toText(const HDDACompositeFile& composite, const std::string& dir, bool absolutePaths);
  // Throws HEXDataException naming the file when it cannot be written or holds a
  // text XML cannot carry; the file on disk is then left as it was. `mode` says
  // what becomes of a link at `path` (see HUTAtomicFile).
  static void write(const HDDACompositeFile& composite, const std::string& path, const std::string& dir,
                    bool absolutePaths, HUTAtomicFile::Mode mode = HUTAtomicFile::Mode::Replace);
};
