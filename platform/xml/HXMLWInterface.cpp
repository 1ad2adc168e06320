#include "platform/xml/HXMLWInterface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "platform/msg/HEX.h"
#include "platform/xml/HXMLLimits.h"

HXMLWElement::HXMLWElement(std::string tag, std::string text, std::vector<std::pair<std::string, std::string>> attrs,
                           std::vector<HXMLWElementPtr> children)
    : tag_(std::move(tag)), text_(std::move(text)), attrs_(std::move(attrs)), children_(std::move(children)) {}

const char* HXMLWElement::getAttrName(int index) const {
  if (index < 0 || index >= getAttrCount()) return nullptr;
  return attrs_[static_cast<std::size_t>(index)].first.c_str();
}

const char* HXMLWElement::getAttrValueAt(int index) const {
  if (index < 0 || index >= getAttrCount()) return nullptr;
  return attrs_[static_cast<std::size_t>(index)].second.c_str();
}

const char* HXMLWElement::getAttrValue(const std::string& name) const {
  for (const auto& a : attrs_)
    if (a.first == name) return a.second.c_str();
  return nullptr;
}

namespace {

std::string str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Text of a node list, taking text and CDATA only: entity references are never followed.
std::string directText(xmlNodePtr first) {
  std::string out;
  for (xmlNodePtr n = first; n; n = n->next)
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) out += str(n->content);
  return out;
}

std::string qualifiedName(const xmlChar* name, xmlNsPtr ns) {
  if (ns && ns->prefix) return str(ns->prefix) + ":" + str(name);
  return str(name);
}

HXMLWElementPtr convert(xmlNodePtr node) {
  std::vector<std::pair<std::string, std::string>> attrs;
  for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
    attrs.emplace_back(ns->prefix ? "xmlns:" + str(ns->prefix) : "xmlns", str(ns->href));
  for (xmlAttrPtr a = node->properties; a; a = a->next)
    attrs.emplace_back(qualifiedName(a->name, a->ns), directText(a->children));
  std::vector<HXMLWElementPtr> children;
  for (xmlNodePtr c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) children.push_back(convert(c));
  return HXMLWElementPtr(new HXMLWElement(qualifiedName(node->name, node->ns), directText(node->children),
                                          std::move(attrs), std::move(children)));
}

// The parser's first error, which names the real fault (an unclosed tag); the ones after
// it only follow from it. Kept on the parser's own context, so that nothing is printed and
// no setting of the library is changed for anyone else.
struct FirstError {
  bool seen = false;
  int line = 0;
  int code = 0;
  std::string message;
};

void keepFirstError(void* data, xmlErrorPtr e) {
  auto* first = static_cast<FirstError*>(static_cast<xmlParserCtxtPtr>(data)->_private);
  if (!first || first->seen || !e) return;
  first->seen = true;
  first->line = e->line;
  first->code = e->code;
  first->message = e->message ? e->message : "";
}

struct Parsed {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  xmlDocPtr doc = nullptr;
  int fd = -1;
  FirstError first;
  Parsed() {
    if (!ctxt) return;
    ctxt->_private = &first;
    ctxt->sax->serror = keepFirstError;
  }
  ~Parsed() {
    if (doc) xmlFreeDoc(doc);
    if (ctxt) xmlFreeParserCtxt(ctxt);
    if (fd >= 0) ::close(fd);
  }
};

// The first line says which file and why. When the parser knows where the fault
// lies, a context carries the line and the parser's own words, for a caller to put
// under its own message; other failures have nothing more to say than the first line.
[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw HEXUserException("Cannot read the XML file '" + path + "': " + why);
}

[[noreturn]] void failAt(const std::string& path, std::uint64_t line, const std::string& parserMessage) {
  ComMsgInputContext where;
  where.file = path;
  where.line = line;
  where.detail = parserMessage;
  if (!where.detail.empty() && where.detail.back() == '.') where.detail.pop_back();
  throw HEXUserException("Cannot read the XML file '" + path + "': it is not well-formed XML.", where);
}

bool readAll(int fd, std::string& out) {
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

// The file's bytes, handed to the parser a piece at a time (it takes no more than an
// int's worth at once).
struct Bytes {
  std::string text;
  std::size_t given = 0;
};

int readBytes(void* context, char* buffer, int length) {
  auto& b = *static_cast<Bytes*>(context);
  const std::size_t n = std::min(static_cast<std::size_t>(length < 0 ? 0 : length), b.text.size() - b.given);
  std::memcpy(buffer, b.text.data() + b.given, n);
  b.given += n;
  return static_cast<int>(n);
}

std::string trimmed(const char* s) {
  std::string m = s ? s : "";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

}  // namespace

HXMLWElementPtr HXMLWInterface::readFromFile(const std::string& path) {
  Parsed p;
  // Memory that runs out is told as such by whoever reads the file, not as a fault of it.
  if (!p.ctxt) throw std::bad_alloc();
  // The file is opened here, not by the parser, so that a name is only ever a file
  // name (never "-" for standard input, a URL or a compressed stream).
  // Without blocking: a pipe at the name would otherwise hold the reader until another
  // program opens it for writing; it is refused below as not a file.
  p.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (p.fd < 0) fail(path, std::string("it cannot be opened (") + std::strerror(errno) + ").");
  struct stat st;
  if (fstat(p.fd, &st) != 0 || !S_ISREG(st.st_mode)) fail(path, "it is not a regular file.");
  // The bytes are read once and both checked and parsed from memory, so that what the
  // parser sees is what passed the check, whatever another program does to the file.
  Bytes bytes;
  if (!readAll(p.fd, bytes.text)) fail(path, std::string("it cannot be read (") + std::strerror(errno) + ").");
  HXMLLimits().check(path, bytes.text.data(), bytes.text.size());
  // No network, no DTD loading or validation, no entity substitution.
  const int options = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;
  p.doc = xmlCtxtReadIO(p.ctxt, readBytes, nullptr, &bytes, path.c_str(), nullptr, options);
  if (!p.doc) {
    if (p.first.code == XML_ERR_NO_MEMORY) throw std::bad_alloc();
    if (!p.first.seen || p.first.message.empty()) fail(path, "it is not well-formed XML.");
    const std::string message = trimmed(p.first.message.c_str());
    const std::uint64_t line = p.first.line > 0 ? static_cast<std::uint64_t>(p.first.line) : 0;
    failAt(path, line, message);
  }
  // A configuration file has no use for entities; one that declares them is refused
  // rather than expanded.
  xmlDtdPtr dtd = p.doc->intSubset;
  if (dtd && (dtd->entities || dtd->pentities)) fail(path, "it declares entities, which are not accepted.");
  xmlNodePtr root = xmlDocGetRootElement(p.doc);
  if (!root) fail(path, "it has no root element.");
  return convert(root);
}
