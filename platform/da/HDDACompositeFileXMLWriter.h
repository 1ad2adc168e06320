// Writes a composite file's XML file, one element per line in the layout of a
// freshly created file, so that line-based readers of the generation entries
// keep working; the file is replaced atomically.
#pragma once

#include <string>

class HDDACompositeFile;

class HDDACompositeFileXMLWriter {
public:
  // The whole text of the file.
  static std::string toText(const HDDACompositeFile& composite, const std::string& dir, bool absolutePaths);
  // Throws HEXDataException naming the file when it cannot be written.
  static void write(const HDDACompositeFile& composite, const std::string& path, const std::string& dir,
                    bool absolutePaths);
};
