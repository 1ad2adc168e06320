/*
 * Reads a composite's own XML file into an HDDACompositeFile, using its friend access to the
 * protected setters and adders. parse empties the composite, gets the document from readDoc, finds
 * Root and its first CompositeFile, and hands that element to readTop_. readTop_ reads the top
 * attributes, then dispatches Description, Generation and FileCollection/File children; other
 * elements are ignored. Every problem becomes a HEXDataException naming the file, and the line
 * where a node is known, and leaves the composite empty.
 */
#include "platform/da/HDDACompositeFileXMLParser.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <filesystem>
#include <memory>

#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFileUtils.h"

namespace fs = std::filesystem;

namespace {
// Deleters so that the libxml document and parser context are freed on every path, including the
// throws from fail.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw HEXDataException("Cannot read the composite file '" + path + "': " + why);
}

// Tells an absent attribute apart from an empty one, which attr cannot.
bool hasAttr(const xmlNode* n, const char* name) {
  return xmlHasProp(n, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

std::string attr(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  // An absent attribute reads as empty; the libxml copy is freed once it has been copied.
  if (v == nullptr) return std::string();
  std::string out(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

// "true"/"false"; anything else is an error of the file.
bool boolAttr(const xmlNode* n, const char* name, bool fallback, const std::string& path) {
  // The match is case-sensitive, so 'True' or '1' fail with the value and line named.
  if (!hasAttr(n, name)) return fallback;
  const std::string v = attr(n, name);
  if (v == "true") return true;
  if (v == "false") return false;
  fail(path, std::string("attribute ") + name + " has the value '" + v + "', expected true or false (line " +
                 std::to_string(xmlGetLineNo(n)) + ")");
}

bool isElement(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

DocPtr readDoc(const std::string& path) {
  // Read here, not by the parser: only a regular file is read, and what the name is
  // is told without blocking (a pipe at the name would hold the reader for ever).
  std::string text;
  std::string why;
  // readRegularFile supplies the reason text when it fails.
  if (!HUTFileUtils::readRegularFile(path, text, why)) fail(path, why);
  // The libxml read takes the length as an int.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) fail(path, "the file is larger than 2 GB");
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) fail(path, "out of memory");
  // No network, no entity substitution, no external DTD: the file is outside input.
  DocPtr doc(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), path.c_str(), nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    const xmlError& err = ctxt->lastError;
    std::string why = err.message ? err.message : "not well-formed XML";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    fail(path, why + " (line " + std::to_string(err.line) + ")");
  }
  // The format has no document type; one could only serve to smuggle entities in.
  if (doc->intSubset != nullptr || doc->extSubset != nullptr) fail(path, "a document type declaration is not allowed");
  return doc;
}

std::string lineOf(const xmlNode* n) { return " (line " + std::to_string(xmlGetLineNo(n)) + ")"; }
}  // namespace

void HDDACompositeFileXMLParser::parse(HDDACompositeFile& composite, const std::string& path) {
  composite.resetComposite_(true);
  DocPtr doc = readDoc(path);
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  // A root element of any other name is rejected, whatever it contains.
  if (root == nullptr || !isElement(root, "Root")) fail(path, "the root element is not Root");
  const xmlNode* top = nullptr;
  // Only the first CompositeFile is read; later ones are ignored.
  for (const xmlNode* n = root->children; n && !top; n = n->next) {
    if (isElement(n, "CompositeFile")) top = n;
  }
  if (top == nullptr) fail(path, "there is no CompositeFile element");
  // readTop_ may fail after some targets and members were added; the reset leaves nothing
  // half-read behind.
  try {
    readTop_(composite, top, path);
  } catch (...) {
    composite.resetComposite_(true);
    throw;
  }
}

void HDDACompositeFileXMLParser::readTop_(HDDACompositeFile& composite, const xmlNode* top,
                                          const std::string& path) {
  // Absent attributes give empty strings; CanBeSetAsTop defaults to true, but a value other than
  // true or false fails.
  composite.setCompositeFileTopName_(attr(top, "CompositeFileTopName"));
  composite.setOwnSubDesignPart_(attr(top, "Part"));
  composite.setCanBeSetAsTop_(boolAttr(top, "CanBeSetAsTop", true, path));
  for (const xmlNode* n = top->children; n; n = n->next) {
    if (isElement(n, "Description")) {
      // Takes all text under the element; a later Description replaces an earlier one.
      xmlChar* text = xmlNodeGetContent(n);
      composite.setDescription_(text ? reinterpret_cast<const char*>(text) : "");
      xmlFree(text);
    } else if (isElement(n, "Generation")) {
      readGeneration_(composite, n, path);
    } else if (isElement(n, "FileCollection")) {
      for (const xmlNode* f = n->children; f; f = f->next) {
        if (isElement(f, "File")) readFile_(composite, f, path);
      }
    }
  }
}

void HDDACompositeFileXMLParser::readGeneration_(HDDACompositeFile& composite, const xmlNode* n,
                                                 const std::string& path) {
  const std::string name = attr(n, "Name");
  const std::string stateName = attr(n, "State");
  const HDDATypes::GenerationTarget target = HDDATypes::getGenerationTarget(name);
  // Only a placeholder; both checks below must pass before it is used.
  HDDATypes::GenerationState state = HDDATypes::GS_NOT_GENERATED;
  if (target == HDDATypes::GT_UNKNOWN) fail(path, "unknown generation target '" + name + "'" + lineOf(n));
  if (!HDDATypes::getGenerationStateForName(stateName, state)) {
    fail(path, "unknown generation state '" + stateName + "'" + lineOf(n));
  }
  // A target listed twice keeps one entry holding the last element's state; a missing Timestamp is
  // stored empty.
  composite.addGenerationTarget_(target)->setState(state, attr(n, "Timestamp"));
}

void HDDACompositeFileXMLParser::readFile_(HDDACompositeFile& composite, const xmlNode* n,
                                           const std::string& path) {
  const std::string name = attr(n, "Name");
  const std::string token = attr(n, "Type");
  if (name.empty()) fail(path, "a File element has no Name" + lineOf(n));
  const HDDASrcFileType* type = HDDATypeMgr::getGlobal()->getSFTForToken(token);
  // The type token is looked up in the global registry, and a token it does not know fails the
  // read.
  if (type == nullptr) fail(path, "unknown file type '" + token + "'" + lineOf(n));

  // Member paths are relative to the folder of the composite file, taken as
  // written (lexically, no link resolved), as the writer made them.
  std::error_code ec;
  // Example: for '/w/ip/c.xml' and Name '../rtl/x.v' the member becomes '/w/rtl/x.v'; an absolute
  // Name is only normalized. Links are not resolved, so the result follows the text alone.
  const std::string dir = fs::absolute(fs::path(path), ec).lexically_normal().parent_path().string();
  fs::path member(name);
  if (member.is_relative()) member = fs::path(dir) / member;
  // The path is already absolute, so addSrcFile_ does not resolve it again; a self-listing or a
  // failed nested load throws from here.
  HDDASrcFile* file = composite.addSrcFile_(member.lexically_normal().string(), type, false);
  // Type and path are both non-empty here, so null can only mean a repeated path.
  if (file == nullptr) fail(path, "the file '" + name + "' is listed twice" + lineOf(n));
  file->setRecordedDir(dir);

  HDDASrcAttrs* attrs = file->getAttrs();
  // All flows start off, so only UsedIn elements turn them on, and several UsedIn elements add up.
  attrs->setUsedInSynthesis(false);
  attrs->setUsedInImplementation(false);
  attrs->setUsedInSimulation(false);
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (isElement(c, "Properties")) {
      // Within a Properties element each absent boolean defaults to true; without the element
      // these flags keep the values the member was made with.
      attrs->setIsEditable(boolAttr(c, "IsEditable", true, path));
      attrs->setIsVisible(boolAttr(c, "IsVisible", true, path));
      attrs->setTrackFileFlag(boolAttr(c, "IsTrackable", true, path), false);
      attrs->setIsEnabled(boolAttr(c, "IsEnabled", true, path));
      attrs->setTimestamp(attr(c, "Timestamp"));
    } else if (isElement(c, "Library")) {
      file->setLibrary(attr(c, "Name"));
    } else if (isElement(c, "UsedIn")) {
      // Any target other than synthesis, implementation or simulation, including an unknown value,
      // fails the read.
      const HDDATypes::GenerationTarget flow = HDDATypes::getGenerationTarget(attr(c, "Val"));
      if (flow == HDDATypes::GT_SYNTHESIS) attrs->setUsedInSynthesis(true);
      else if (flow == HDDATypes::GT_IMPLEMENTATION) attrs->setUsedInImplementation(true);
      else if (flow == HDDATypes::GT_SIMULATION) attrs->setUsedInSimulation(true);
      else fail(path, "unknown flow '" + attr(c, "Val") + "'" + lineOf(c));
    }
  }
}
