// Reads a composite file's XML file into a composite file, with the safe
// reader options: no network, no entity expansion, no document type.
#pragma once

#include <string>

class HDDACompositeFile;
struct _xmlNode;

class HDDACompositeFileXMLParser {
public:
  // The extension of composite files, without the dot.
  static std::string getCompExtension() { return "bxml"; }

  // Throws HEXDataException naming the file on any failure; `composite` is then
  // left empty, as resetComposite_ made it.
  static void parse(HDDACompositeFile& composite, const std::string& path);

private:
  static void readTop_(HDDACompositeFile& composite, const _xmlNode* top, const std::string& path);
  static void readGeneration_(HDDACompositeFile& composite, const _xmlNode* node, const std::string& path);
  static void readFile_(HDDACompositeFile& composite, const _xmlNode* node, const std::string& path);
};
