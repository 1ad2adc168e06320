/*
 * Keeps a table of composite-file factories keyed by source-file type id, and hands reading and
 * writing of a composite's XML file to the parser and the writer.
 */
#include "platform/da/HDDAUtils.h"

#include <map>

#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDACompositeFileXMLParser.h"
#include "platform/da/HDDACompositeFileXMLWriter.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileType.h"

namespace {
// Filled by static initialisers of plug-ins, so it must exist before any of them runs.
std::map<unsigned, HDDAUtils::CompositeFileCtor>& ctors() {
  static std::map<unsigned, HDDAUtils::CompositeFileCtor> table;
  return table;
}
}  // namespace

void HDDAUtils::registerCompositeFileCtor(unsigned typeId, CompositeFileCtor ctor) {
  ctors()[typeId] = std::move(ctor);
}

std::unique_ptr<HDDACompositeFile> HDDAUtils::createCompositeFile(HDDASrcFile* src) {
  // A null file, or one without a type, gets no composite file.
  if (src == nullptr || src->getSrcFileType() == nullptr) return nullptr;
  const auto it = ctors().find(src->getSrcFileType()->getId());
  // An entry holding an empty function counts as no factory, so registering an empty ctor switches
  // a type off instead of later throwing bad_function_call.
  if (it == ctors().end() || !it->second) return nullptr;
  // The factory's raw pointer is wrapped at once, so the caller owns the composite from here on.
  return std::unique_ptr<HDDACompositeFile>(it->second(src));
}

void HDDAUtils::parseCompositeXmlFile(HDDACompositeFile& composite, const std::string& path) {
  HDDACompositeFileXMLParser::parse(composite, path);
}

void HDDAUtils::writeCompositeXmlFile(const HDDACompositeFile& composite, const std::string& path,
                                      const std::string& dir, bool absolutePaths) {
  HDDACompositeFileXMLWriter::write(composite, path, dir, absolutePaths);
}
