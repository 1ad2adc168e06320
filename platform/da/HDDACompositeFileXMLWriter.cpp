#include "platform/da/HDDACompositeFileXMLWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFileUtils.h"

namespace fs = std::filesystem;

namespace {
const char* const kRootLine =
    "<Root MajorVersion=\"0\" MinorVersion=\"18\" xmlns=\"\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:noNamespaceSchemaLocation=\"Compositefile.xsd\">";
const char* const kDefaultDescription = "A description of the composite file";

// Attribute and text values; line ends are escaped too, so every element stays on one line.
std::string esc(const std::string& s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default: out += c;
    }
  }
  return out;
}

const char* flag(bool v) { return v ? "true" : "false"; }

void writeMember(std::ostream& out, const HDDASrcFile& f, const std::string& dir, bool absolutePaths) {
  std::string path = f.getPath();
  if (!absolutePaths) HUTFileUtils::makeRelativeToPath(dir, path);
  const HDDASrcAttrs* a = f.getAttrs();
  out << "<File Name=\"" << esc(path) << "\" Type=\"" << esc(f.getSrcFileType()->getToken()) << "\">\n";
  out << "<Properties IsEditable=\"" << flag(a->isEditable()) << "\" IsVisible=\"" << flag(a->isVisible())
      << "\" Timestamp=\"" << esc(a->getTimestamp()) << "\" IsTrackable=\"" << flag(a->isTracked()) << "\"";
  if (!a->isEnabled()) out << " IsEnabled=\"false\"";
  out << "/>\n";
  const std::string library = f.getLibrary(false);
  if (!library.empty()) out << "<Library Name=\"" << esc(library) << "\"/>\n";
  if (a->isUsedInSynthesis()) out << "<UsedIn Val=\"SYNTHESIS\"/>\n";
  if (a->isUsedInImplementation()) out << "<UsedIn Val=\"IMPLEMENTATION\"/>\n";
  if (a->isUsedInSimulation()) out << "<UsedIn Val=\"SIMULATION\"/>\n";
  out << "</File>\n";
}

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw HEXDataException("Cannot write the composite file '" + path + "': " + why);
}

}  // namespace

std::string HDDACompositeFileXMLWriter::toText(const HDDACompositeFile& composite, const std::string& dir,
                                               bool absolutePaths) {
  std::ostringstream out;
  out << kRootLine << "\n";
  out << "<CompositeFile CompositeFileTopName=\"" << esc(composite.getCompositeFileTopName())
      << "\" CanBeSetAsTop=\"" << flag(composite.canBeSetAsTop()) << "\" CanDisplayChildGraph=\"true\"";
  if (!composite.getOwnSubDesignPart().empty()) out << " Part=\"" << esc(composite.getOwnSubDesignPart()) << "\"";
  out << ">\n";
  const std::string& description = composite.getDescription();
  out << "<Description>" << esc(description.empty() ? kDefaultDescription : description) << "</Description>\n";
  for (const auto& t : composite.getGenerationTargets()) {
    out << "<Generation Name=\"" << HDDATypes::getGenerationTargetName(t->getTarget()) << "\" State=\""
        << HDDATypes::getGenerationStateName(t->getState()) << "\" Timestamp=\"" << esc(t->getTimestamp())
        << "\"/>\n";
  }
  out << "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n";
  std::unique_ptr<HDDASrcFileIter> it(composite.createSrcFileIter(nullptr, false));
  while (it->isValid()) writeMember(out, *it->next(), dir, absolutePaths);
  out << "</FileCollection>\n";
  out << "</CompositeFile>\n";
  out << "</Root>\n";
  return out.str();
}

void HDDACompositeFileXMLWriter::write(const HDDACompositeFile& composite, const std::string& path,
                                       const std::string& dir, bool absolutePaths) {
  if (path.empty()) fail(path, "no path was given");
  std::string error;
  if (!HUTAtomicFile::writeFile(path, toText(composite, dir, absolutePaths), error)) fail(path, error);
}
