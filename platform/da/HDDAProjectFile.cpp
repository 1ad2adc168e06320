/*
 * Saves a source database as the project XML file and reads it back. toText writes the Project
 * root with the version, one Settings element, and one FileSet element per file set with its File
 * elements; attr checks and escapes every free-form value. read hands the path to Reader. Reader
 * loads the bytes itself, lets libxml2 parse them without network access, and refuses document
 * types. It then walks the tree, failing on any unexpected element or attribute and naming the
 * line. File sets are created through the database's file manager, and each file is added under
 * its path made absolute from the project folder.
 */
#include "platform/da/HDDAProjectFile.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <filesystem>
#include <sstream>

#include "platform/ar/HARPartMgr.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"
#include "platform/xml/HXMLText.h"

namespace fs = std::filesystem;

namespace {

// toText writes this version, and it is the only one read accepts.
const char* const kVersion = "1";

// ` Name="value"`, refused when XML cannot carry the value.
std::string attr(const char* name, const std::string& value, const std::string& what) {
  // A refused value throws at once, so toText never returns a partial text.
  const std::size_t bad = HXMLText::findInvalid(value);
  if (bad != std::string::npos) {
    throw HEXDataException("Cannot write the project file: " + what + " '" + HXMLText::shown(value) +
                           "' holds a control character or a byte that is not UTF-8 (at byte " +
                           std::to_string(bad) + "), which the file cannot carry; nothing was written.");
  }
  return std::string(" ") + name + "=\"" + HXMLText::escape(value) + "\"";
}

// Each flag is written only when it is false. flag_ reads a missing attribute as true, so a save
// followed by a read gives back the same four flags.
void writeFile(std::ostream& out, const HDDASrcFile& f, const std::string& dir) {
  std::string path = f.getPath();
  HUTFileUtils::makeRelativeToPath(dir, path);
  out << "<File" << attr("Path", path, "the file") << attr("Type", f.getSrcFileType()->getToken(), "the type");
  const std::string library = f.getLibrary(false);
  // The error text names the absolute path from getPath, not the relative one being written.
  if (!library.empty()) out << attr("Library", library, "the library of '" + f.getPath() + "'");
  const HDDASrcAttrs* a = f.getAttrs();
  if (!a->isEnabled()) out << " Enabled=\"false\"";
  if (!a->isUsedInSynthesis()) out << " Synthesis=\"false\"";
  if (!a->isUsedInImplementation()) out << " Implementation=\"false\"";
  if (!a->isUsedInSimulation()) out << " Simulation=\"false\"";
  // AddedBy is made relative like Path, and readFile_ turns it back into an absolute path with
  // fromProjectDir.
  if (!f.getAddedBy().empty()) {
    std::string source = f.getAddedBy();
    HUTFileUtils::makeRelativeToPath(dir, source);
    out << attr("AddedBy", source, "the source that added '" + f.getPath() + "'");
  }
  out << "/>\n";
}

// Reading.

struct DocFree {
  // Deleters for unique_ptr, so the document and parser context are freed even when fail throws
  // partway through reading.
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Holds only the file's path, which every error message names.
class Reader {
public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  std::unique_ptr<HDDASrcDB> read();

private:
  [[noreturn]] void fail(const std::string& why, const xmlNode* at = nullptr) const {
    throw HEXDataException("Cannot read the project file '" + path_ + "': " + why +
                           (at ? " (line " + std::to_string(xmlGetLineNo(at)) + ")" : std::string()) + ".");
  }
  DocPtr parse_() const;
  void readSettings_(const xmlNode* n, HDDASrcDB& db) const;
  void readFileSet_(const xmlNode* n, HDDASrcDB& db) const;
  void readFile_(const xmlNode* n, HADAFileSet& set, const std::string& dir) const;
  bool flag_(const xmlNode* n, const char* name) const;
  void onlyAttrs_(const xmlNode* n, std::initializer_list<const char*> names) const;

  std::string path_;
};

// Comment and text nodes never match, whatever their name.
bool isElement(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool hasAttr(const xmlNode* n, const char* name) {
  return xmlHasProp(n, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

// An absent attribute and an empty one both give ""; hasAttr tells them apart where that matters.
std::string attrOf(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  if (v == nullptr) return std::string();
  std::string out(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

std::string nameOf(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

// A path of the file, made absolute from the project's folder as written (no link resolved).
std::string fromProjectDir(const std::string& given, const std::string& dir) {
  // A relative path is joined as text and returned as it stands when isNormalAbsolute accepts the
  // result. Otherwise std::filesystem normalizes it lexically; for example, dir "/p/q" and
  // "../lib/a.vhd" give "/p/lib/a.vhd".
  if (!given.empty() && given[0] != '/') {
    const std::string joined = dir + "/" + given;
    if (HUTFileUtils::isNormalAbsolute(joined)) return joined;
  }
  // An absolute path is only normalized lexically; links are not resolved.
  fs::path path(given);
  if (path.is_relative()) path = fs::path(dir) / path;
  return path.lexically_normal().string();
}

DocPtr Reader::parse_() const {
  // Read here, not by the parser: only a regular file is read, and what the name is
  // is told without blocking (a pipe at the name would hold the reader for ever).
  std::string text;
  std::string why;
  if (!HUTFileUtils::readRegularFile(path_, text, why)) fail(why);
  // xmlCtxtReadMemory takes the size as an int, hence the limit.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) fail("the file is larger than 2 GB");
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) fail("out of memory");
  // No network, no entity substitution, no external DTD: the file is outside input.
  DocPtr doc(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), path_.c_str(), nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  // libxml2's message is trimmed of trailing newlines and spaces, and its own line number is
  // appended, because no node exists to give one.
  if (!doc) {
    const xmlError& err = ctxt->lastError;
    std::string why = err.message ? err.message : "not well-formed XML";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    fail(why + " (line " + std::to_string(err.line) + ")");
  }
  // Even a well-formed file is refused when it declares any internal or external subset.
  if (doc->intSubset != nullptr || doc->extSubset != nullptr) fail("a document type declaration is not allowed");
  return doc;
}

// Each attribute is compared against every allowed name, and the first unknown one fails naming
// the element and its line.
void Reader::onlyAttrs_(const xmlNode* n, std::initializer_list<const char*> names) const {
  for (const xmlAttr* a = n->properties; a; a = a->next) {
    bool known = false;
    for (const char* name : names) known = known || xmlStrcmp(a->name, reinterpret_cast<const xmlChar*>(name)) == 0;
    if (!known) fail("the element " + nameOf(n) + " has an unknown attribute '" +
                     reinterpret_cast<const char*>(a->name) + "'", n);
  }
}

// A missing attribute means true. Only the exact texts "true" and "false" are accepted, so "TRUE"
// or "1" fails.
bool Reader::flag_(const xmlNode* n, const char* name) const {
  if (!hasAttr(n, name)) return true;
  const std::string v = attrOf(n, name);
  if (v == "true") return true;
  if (v == "false") return false;
  fail(std::string("the attribute ") + name + " is '" + v + "', expected true or false", n);
}

std::unique_ptr<HDDASrcDB> Reader::read() {
  DocPtr doc = parse_();
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  // An empty document has no root and fails here as well.
  if (root == nullptr || !isElement(root, "Project")) fail("the root element is not Project");
  onlyAttrs_(root, {"Version"});
  // A missing Version reads as "" and fails as version ''.
  if (attrOf(root, "Version") != kVersion) {
    fail("the version '" + attrOf(root, "Version") + "' is not known (this program reads version " + kVersion + ")",
         root);
  }
  auto db = std::make_unique<HDDASrcDB>();
  std::string dir;
  // The project folder is the parent of the file's full path; readFile_ resolves relative paths
  // against it.
  HUTFile(path_).getFullPath(dir);
  HUTFile(dir).getParent(dir);
  db->setProjectDir(dir);
  bool settings = false;
  for (const xmlNode* n = root->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    // Settings is optional and read once at most; a second Settings falls through to the last
    // branch and fails. FileSets may come before or after it.
    if (isElement(n, "Settings") && !settings) {
      settings = true;
      readSettings_(n, *db);
    } else if (isElement(n, "FileSet")) {
      readFileSet_(n, *db);
    } else {
      fail("unexpected element " + nameOf(n), n);
    }
  }
  return db;
}

void Reader::readSettings_(const xmlNode* n, HDDASrcDB& db) const {
  onlyAttrs_(n, {"Part", "TargetLanguage", "DefaultLibrary"});
  if (hasAttr(n, "Part")) {
    // The part is looked up by name in the global part manager.
    const HDARPart* part = HARPartMgr::getGlobal()->getPart(attrOf(n, "Part"));
    if (!part) fail("the part '" + attrOf(n, "Part") + "' is not known", n);
    db.setCurrentPart(part);
  }
  // TargetLanguage is required: when it is absent it reads as "" and fails.
  const std::string language = attrOf(n, "TargetLanguage");
  if (language != "VHDL" && language != "Verilog") {
    fail("the target language is '" + language + "', expected VHDL or Verilog", n);
  }
  db.setTargetLangVerilog(language == "Verilog");
  if (hasAttr(n, "DefaultLibrary")) db.setDefaultLibrary(attrOf(n, "DefaultLibrary"));
}

void Reader::readFileSet_(const xmlNode* n, HDDASrcDB& db) const {
  onlyAttrs_(n, {"Name", "Type"});
  const std::string name = attrOf(n, "Name");
  const std::string typeText = attrOf(n, "Type");
  int type = -1;
  // The whole text must be a non-negative integer: "3" is read, "3x" fails the eof test, and "-1"
  // and "" fail too.
  std::istringstream in(typeText);
  if (!(in >> type) || !in.eof() || type < 0) fail("the file set type '" + typeText + "' is not a number", n);
  if (name.empty()) fail("a file set has no name", n);
  // A null result is reported as a set listed twice.
  HADAFileSet* set = db.getFileMgr()->createFileSet(name, type, false);
  if (!set) fail("the file set '" + name + "' is listed twice", n);
  for (const xmlNode* f = n->children; f; f = f->next) {
    if (f->type != XML_ELEMENT_NODE) continue;
    if (!isElement(f, "File")) fail("unexpected element " + nameOf(f) + " in a file set", f);
    readFile_(f, *set, db.getProjectDir());
  }
}

// The path and type are checked before the file is added; the library, flags and AddedBy are
// applied after, to the file addSrcFile returned.
void Reader::readFile_(const xmlNode* n, HADAFileSet& set, const std::string& dir) const {
  onlyAttrs_(n, {"Path", "Type", "Library", "Enabled", "Synthesis", "Implementation", "Simulation", "AddedBy"});
  const std::string given = attrOf(n, "Path");
  if (given.empty()) fail("a file has no path", n);
  const HDDASrcFileType* type = HDDATypeMgr::getGlobal()->getSFTForToken(attrOf(n, "Type"));
  if (!type) fail("the file type '" + attrOf(n, "Type") + "' is not known", n);
  const std::string full = fromProjectDir(given, dir);
  // The check uses the absolute path, so two spellings that fromProjectDir turns into the same
  // path count as a duplicate.
  if (set.getSrcFile(full)) fail("the file '" + given + "' is listed twice in the file set '" + set.getName() + "'", n);
  HDDASrcFile* file = nullptr;
  try {
    // A source that cannot be loaded throws HEXAll; it is thrown again as a read failure that
    // names the line.
    file = set.addSrcFile(full, type);
  } catch (const HEXAll& e) {
    fail("the source '" + given + "' cannot be loaded: " + e.getText(), n);
  }
  if (!file) fail("the file '" + given + "' cannot be added", n);
  if (hasAttr(n, "Library")) file->setLibrary(attrOf(n, "Library"));
  HDDASrcAttrs* attrs = file->getAttrs();
  attrs->setIsEnabled(flag_(n, "Enabled"));
  attrs->setUsedInSynthesis(flag_(n, "Synthesis"));
  attrs->setUsedInImplementation(flag_(n, "Implementation"));
  attrs->setUsedInSimulation(flag_(n, "Simulation"));
  if (hasAttr(n, "AddedBy")) {
    // An empty AddedBy is refused, while an empty Library is set as given.
    if (attrOf(n, "AddedBy").empty()) fail("the attribute AddedBy of '" + given + "' is empty", n);
    file->setAddedBy(fromProjectDir(attrOf(n, "AddedBy"), dir));
  }
  // A listed file that does not exist stays in its set and only raises a warning.
  if (!HUTFile(full).exists()) {
    ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_WARNING, "@39-282@%s%s", full, path_);
  }
}

}  // namespace

// Settings is always written: Part only when a part is set, and DefaultLibrary even when it is
// empty. Each set's Type is written unquoted through the stream, and readFileSet_ accepts only a
// non-negative integer for it.
std::string HDDAProjectFile::toText(const HDDASrcDB& db) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<Project Version=\"" << kVersion << "\">\n";
  out << "<Settings";
  if (const HDARPart* part = db.getCurrentPart()) out << attr("Part", part->getName(), "the part");
  out << " TargetLanguage=\"" << (db.isTargetLangVerilog() ? "Verilog" : "VHDL") << "\"";
  out << attr("DefaultLibrary", db.getDefaultLibrary(), "the default library") << "/>\n";
  for (const auto& set : db.getFileMgr()->getFileSets()) {
    out << "<FileSet" << attr("Name", set->getName(), "the file set") << " Type=\"" << set->getType() << "\">\n";
    for (const auto& f : set->getSrcFiles()) writeFile(out, *f, db.getProjectDir());
    out << "</FileSet>\n";
  }
  out << "</Project>\n";
  return out.str();
}

// The Reader lives only for this one read.
std::unique_ptr<HDDASrcDB> HDDAProjectFile::read(const std::string& path) { return Reader(path).read(); }
