// Entry points of the project source database for composite files: the
// factories that build a composite file per source-file kind, and reading and
// writing a composite file's own XML file.
#pragma once

#include <functional>
#include <memory>
#include <string>

class HDDACompositeFile;
class HDDASrcFile;

class HDDAUtils {
public:
  using CompositeFileCtor = std::function<HDDACompositeFile*(HDDASrcFile*)>;

  // From then on every source file of type `typeId` gets its composite file
  // through `ctor`; the database owns what it returns. A later registration for
  // the same type replaces the earlier one.
  static void registerCompositeFileCtor(unsigned typeId, CompositeFileCtor ctor);
  // The composite file for `src` from the factory of its type; null when none is registered.
  static std::unique_ptr<HDDACompositeFile> createCompositeFile(HDDASrcFile* src);

  // Loads targets, states, members and names from the file into `composite`.
  // Throws HEXDataException naming the file when it cannot be read or is not a
  // composite file.
  static void parseCompositeXmlFile(HDDACompositeFile& composite, const std::string& path);
  // Writes the composite's state to `path`, replacing the file atomically.
  // Member paths are written relative to `dir` unless `absolutePaths`.
  // Throws HEXDataException naming the file when it cannot be written.
  static void writeCompositeXmlFile(const HDDACompositeFile& composite, const std::string& path,
                                    const std::string& dir, bool absolutePaths);
};
