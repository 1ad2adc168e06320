/*
 * Renders a composite file's XML text in memory and then either returns it (toText) or hands it to
 * HUTAtomicFile (write). render writes the root line, the CompositeFile element with its
 * description, one Generation element per generation target, and a FileCollection holding one File
 * element per source the iterator yields. Each user text goes through checked, which throws
 * Unwritable before any text leaves render. toText and write turn that into HEXDataException, so a
 * refused text never reaches the disk.
 */
#include "platform/da/HDDACompositeFileXMLWriter.h"

#include <memory>
#include <sstream>

#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFileUtils.h"
#include "platform/xml/HXMLText.h"

namespace {
const char* const kRootLine =
    "<Root MajorVersion=\"0\" MinorVersion=\"18\" xmlns=\"\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:noNamespaceSchemaLocation=\"Compositefile.xsd\">";
// Written in place of an empty description, so the Description element never comes out empty.
const char* const kDefaultDescription = "A description of the composite file";

const char* flag(bool v) { return v ? "true" : "false"; }

// Why a text cannot go into the file; thrown before anything is written.
struct Unwritable {
  // Only the reason; toText and write each put their own prefix and the closing full stop around
  // it.
  std::string why;
};

// A value as it goes into the file, refused when XML cannot carry it: the
// file's own reader would refuse the whole file, and the source with it.
std::string checked(const std::string& value, const std::string& what) {
  // The position of the first byte XML cannot carry, or npos; only a value with no such byte is
  // escaped and returned.
  const std::size_t bad = HXMLText::findInvalid(value);
  if (bad == std::string::npos) return HXMLText::escape(value);
  throw Unwritable{what + " '" + HXMLText::shown(value) + "' holds a control character or a byte that is not "
                   "UTF-8 (at byte " + std::to_string(bad) + "), which the file cannot carry; nothing was written"};
}

// The path is made relative to `dir` unless `absolutePaths` is set, and it is checked after that,
// so an error names the text as it would be written. The four Properties flags are always written;
// IsEnabled and each UsedIn element appear only for the case the code tests for.
void writeMember(std::ostream& out, const HDDASrcFile& f, const std::string& dir, bool absolutePaths) {
  std::string path = f.getPath();
  if (!absolutePaths) HUTFileUtils::makeRelativeToPath(dir, path);
  const std::string name = checked(path, "the member name");
  const HDDASrcAttrs* a = f.getAttrs();
  out << "<File Name=\"" << name << "\" Type=\"" << HXMLText::escape(f.getSrcFileType()->getToken()) << "\">\n";
  out << "<Properties IsEditable=\"" << flag(a->isEditable()) << "\" IsVisible=\"" << flag(a->isVisible())
      << "\" Timestamp=\"" << checked(a->getTimestamp(), "the time stamp of the member '" + name + "'")
      << "\" IsTrackable=\"" << flag(a->isTracked()) << "\"";
  // Only a disabled member gets the attribute.
  if (!a->isEnabled()) out << " IsEnabled=\"false\"";
  out << "/>\n";
  // The Library element is left out entirely when the library is empty.
  const std::string library = f.getLibrary(false);
  if (!library.empty()) {
    out << "<Library Name=\"" << checked(library, "the library of the member '" + name + "'") << "\"/>\n";
  }
  if (a->isUsedInSynthesis()) out << "<UsedIn Val=\"SYNTHESIS\"/>\n";
  if (a->isUsedInImplementation()) out << "<UsedIn Val=\"IMPLEMENTATION\"/>\n";
  if (a->isUsedInSimulation()) out << "<UsedIn Val=\"SIMULATION\"/>\n";
  out << "</File>\n";
}

// Marked noreturn so that write's control flow can end on it.
[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw HEXDataException("Cannot write the composite file '" + path + "': " + why);
}

std::string render(const HDDACompositeFile& composite, const std::string& dir, bool absolutePaths) {
  std::ostringstream out;
  out << kRootLine << "\n";
  out << "<CompositeFile CompositeFileTopName=\"" << checked(composite.getCompositeFileTopName(), "the top name")
      << "\" CanBeSetAsTop=\"" << flag(composite.canBeSetAsTop()) << "\" CanDisplayChildGraph=\"true\"";
  if (!composite.getOwnSubDesignPart().empty()) {
    out << " Part=\"" << checked(composite.getOwnSubDesignPart(), "the part") << "\"";
  }
  out << ">\n";
  const std::string& description = composite.getDescription();
  out << "<Description>" << checked(description.empty() ? kDefaultDescription : description, "the description")
      << "</Description>\n";
  for (const auto& t : composite.getGenerationTargets()) {
    // The generation name comes from HDDATypes and is not checked, but it is used in the error
    // text for its time stamp.
    const std::string name = HDDATypes::getGenerationTargetName(t->getTarget());
    out << "<Generation Name=\"" << name << "\" State=\"" << HDDATypes::getGenerationStateName(t->getState())
        << "\" Timestamp=\"" << checked(t->getTimestamp(), "the time stamp of " + name) << "\"/>\n";
  }
  out << "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n";
  // The iterator is owned here and freed when render returns or throws; next() is called while
  // isValid() holds.
  std::unique_ptr<HDDASrcFileIter> it(composite.createSrcFileIter(nullptr, false));
  while (it->isValid()) writeMember(out, *it->next(), dir, absolutePaths);
  out << "</FileCollection>\n";
  out << "</CompositeFile>\n";
  out << "</Root>\n";
  return out.str();
}

}  // namespace

std::string HDDACompositeFileXMLWriter::toText(const HDDACompositeFile& composite, const std::string& dir,
                                               bool absolutePaths) {
  try {
    return render(composite, dir, absolutePaths);
  } catch (const Unwritable& u) {
    throw HEXDataException("Cannot write a composite file: " + u.why + ".");
  }
}

void HDDACompositeFileXMLWriter::write(const HDDACompositeFile& composite, const std::string& path,
                                       const std::string& dir, bool absolutePaths, HUTAtomicFile::Mode mode) {
  // An empty path is refused before anything is rendered.
  if (path.empty()) fail(path, "no path was given");
  std::string text;
  try {
    // The whole text is built before writeFile is called, so a refused value leaves the file on
    // disk as it was.
    text = render(composite, dir, absolutePaths);
  } catch (const Unwritable& u) {
    fail(path, u.why + ".");
  }
  std::string error;
  // writeFile puts its reason into `error`, and that reason becomes the end of the message.
  if (!HUTAtomicFile::writeFile(path, text, error, mode)) fail(path, error);
}
