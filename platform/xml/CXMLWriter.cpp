/*
 * Builds an XML document in memory through libxml2's text writer and writes it to the target path
 * only in finish. Callers drive it with SAX-style events: StartElement, Characters, EndElement and
 * the rest, each of which first calls begin_ to create the writer on first use. Every name, value
 * and text passes through xmlSafe before libxml2 sees it. The flags started_, finished_ and
 * failed_, with depth_ and hadRoot_, enforce one balanced root element and block output after
 * finish. The destructor completes an unfinished document unless a failure or a newer exception
 * stops it.
 */
#include "platform/xml/CXMLWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <libxml/xmlwriter.h>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTAtomicFile.h"

namespace CSL {
namespace XML {

namespace {

// libxml2 copies our bytes through unchecked: characters XML 1.0 forbids and
// broken UTF-8 would make the file unreadable, so they become '?'.
std::string xmlSafe(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      bool allowed = c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
      out += allowed && c != 0x7F ? static_cast<char>(c) : '?';
      ++i;
      continue;
    }
    // Lead bytes: C2-DF start two bytes, E0-EF three, F0-F4 four; C0, C1 and F5-FF never occur.
    std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // A lead byte whose sequence would run past the end of the string is rejected here.
    bool ok = len != 0 && i + len <= in.size();
    // The mask keeps the lead byte's payload bits. For example, "é" is C3 A9: len 2 gives the mask
    // 0x1F, so cp = 0x03, and the loop then makes (0x03 << 6) | 0x29 = 0xE9.
    unsigned long cp = ok ? (c & (0x7F >> len)) : 0;
    for (std::size_t k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(in[i + k]);
      // Each following byte must have the form 10xxxxxx; the first one that does not ends the loop
      // with ok false.
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates, code points past U+10FFFF and the two non-characters.
    ok = ok && !(len == 3 && cp < 0x800) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
         !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF;
    // On failure only the lead byte becomes '?'. Stray continuation bytes (80-BF) then get len 0
    // on their own turn, so each of them becomes '?' too.
    if (ok) {
      out.append(in, i, len);
      i += len;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

// The pointer is valid only while s lives. A temporary from xmlSafe lasts to the end of the full
// expression, so the libxml2 call finishes with it first.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

}  // namespace

struct CXMLWriter::Impl {
  xmlBufferPtr buffer = nullptr;
  xmlTextWriterPtr writer = nullptr;
  ~Impl() {
    if (writer) xmlFreeTextWriter(writer);
    if (buffer) xmlBufferFree(buffer);
  }
};

CXMLWriter::CXMLWriter(std::string path, HUTAtomicFile::Mode mode)
    : path_(std::move(path)), mode_(mode), uncaught_(std::uncaught_exceptions()) {}

CXMLWriter::~CXMLWriter() {
  // Finishes only a started, unfinished, unfailed document, and only when no exception newer than
  // the constructor is unwinding. Otherwise the buffer is dropped and the path is never touched.
  if (started_ && !finished_ && !failed_ && std::uncaught_exceptions() <= uncaught_) {
    try {
      finish();
    } catch (const std::exception&) {
      // A destructor cannot report; the target keeps its earlier content.
    }
  }
  // impl_ is still null when no output ever began.
  delete impl_;
}

void CXMLWriter::check_(int rc, const char* what) {
  // libxml2's writer calls return a negative number on error. Setting failed_ keeps the destructor
  // from committing a partial document.
  if (rc < 0) {
    failed_ = true;
    throw HEXUserException("Cannot write the XML file '" + path_ + "': " + what + " failed.");
  }
}

// A writer used out of order never puts its document in place.
void CXMLWriter::misuse_(const std::string& what) {
  failed_ = true;
  throw HEXAlgException("XML writer for '" + path_ + "': " + what);
}

void CXMLWriter::begin_() {
  if (finished_) misuse_("output after the document was finished.");
  // Every output method calls this, so only the first call creates the writer.
  if (started_) return;
  impl_ = new Impl;
  impl_->buffer = xmlBufferCreate();
  impl_->writer = impl_->buffer ? xmlNewTextWriterMemory(impl_->buffer, 0) : nullptr;
  if (!impl_->writer) {
    failed_ = true;
    throw HEXUserException("Cannot write the XML file '" + path_ + "': out of memory.");
  }
  // Set before the checks below: if one of them throws, a later begin_ returns here rather than
  // allocating a second Impl over the first.
  started_ = true;
  check_(xmlTextWriterSetIndent(impl_->writer, 1), "indentation");
  check_(xmlTextWriterSetIndentString(impl_->writer, X("  ")), "indentation");
  // A fragment gets no XML declaration.
  if (!isFragment()) check_(xmlTextWriterStartDocument(impl_->writer, "1.0", "UTF-8", nullptr), "the declaration");
}

void CXMLWriter::SetDocumentLocator(const std::string&) {}

void CXMLWriter::StartDocument() { begin_(); }

void CXMLWriter::EndDocument() {
  begin_();
  if (depth_ != 0) misuse_("document ended with open elements.");
}

void CXMLWriter::StartElement(const std::string& name, const Attributes& attributes) {
  begin_();
  // After the root closes, depth_ is 0 again and hadRoot_ is true, so any further element is
  // refused.
  if (depth_ == 0 && hadRoot_) misuse_("a second root element.");
  check_(xmlTextWriterStartElement(impl_->writer, X(xmlSafe(name))), "a start tag");
  for (const auto& a : attributes)
    check_(xmlTextWriterWriteAttribute(impl_->writer, X(xmlSafe(a.first)), X(xmlSafe(a.second))), "an attribute");
  // Counted only after every attribute is written, so a failed attribute leaves depth_ unchanged.
  ++depth_;
  hadRoot_ = true;
}

void CXMLWriter::EndElement(const std::string& name) {
  begin_();
  if (depth_ == 0) misuse_("end tag " + name + " without a start tag.");
  check_(xmlTextWriterEndElement(impl_->writer), "an end tag");
  --depth_;
}

void CXMLWriter::Characters(const char* buffer, std::size_t length) {
  Characters(std::string(buffer, length));
}

void CXMLWriter::IgnorableWhitespace(const char*, std::size_t) {}

void CXMLWriter::ProcessingInstruction(const std::string& target, const std::string& data) {
  begin_();
  check_(xmlTextWriterWritePI(impl_->writer, X(xmlSafe(target)), X(xmlSafe(data))), "a processing instruction");
}

void CXMLWriter::StartFragment() { begin_(); }
void CXMLWriter::EndFragment() {}

void CXMLWriter::StartElement(const std::string& name) { StartElement(name, Attributes()); }

void CXMLWriter::EmptyElement(const std::string& name) { EmptyElement(name, Attributes()); }

void CXMLWriter::EmptyElement(const std::string& name, const Attributes& attributes) {
  StartElement(name, attributes);
  EndElement(name);
}

void CXMLWriter::Characters(const std::string& text) {
  begin_();
  // Text between top-level nodes is refused, whitespace included.
  if (depth_ == 0) misuse_("text outside the root element.");
  check_(xmlTextWriterWriteString(impl_->writer, X(xmlSafe(text))), "text");
}

void CXMLWriter::DataElement(const std::string& name, const std::string& text) {
  StartElement(name);
  Characters(text);
  EndElement(name);
}

void CXMLWriter::StartCDATA() {
  begin_();
  check_(xmlTextWriterStartCDATA(impl_->writer), "a CDATA section");
}

void CXMLWriter::EndCDATA() {
  begin_();
  check_(xmlTextWriterEndCDATA(impl_->writer), "a CDATA section");
}

void CXMLWriter::Comment(const std::string& text) {
  begin_();
  check_(xmlTextWriterWriteComment(impl_->writer, X(xmlSafe(text))), "a comment");
}

// Documents written here carry no DTD and no entities: the lexical DTD and entity events are not output.
void CXMLWriter::StartDTD(const std::string&, const std::string&, const std::string&) {}
void CXMLWriter::EndDTD() {}
void CXMLWriter::StartEntity(const std::string&) {}
void CXMLWriter::EndEntity(const std::string&) {}

void CXMLWriter::finish() {
  // A second finish does nothing, so the destructor and an explicit call never commit twice.
  if (finished_) return;
  begin_();
  // No root, or elements still open: the document is marked failed and nothing is written.
  if (!hadRoot_ || depth_ != 0) {
    failed_ = true;
    throw HEXUserException("Cannot write the XML file '" + path_ + "': the document is incomplete.");
  }
  check_(xmlTextWriterEndDocument(impl_->writer), "ending the document");
  check_(xmlTextWriterFlush(impl_->writer), "flushing");
  // finished_ is set only after the commit succeeds. A failed commit leaves failed_ set instead,
  // which keeps the destructor from retrying.
  commit_();
  finished_ = true;
}

void CXMLWriter::commit_() {
  // The whole document goes out in one write from the memory buffer, then is committed.
  HUTAtomicFile file(path_, mode_);
  const char* data = reinterpret_cast<const char*>(xmlBufferContent(impl_->buffer));
  const auto size = static_cast<std::size_t>(xmlBufferLength(impl_->buffer));
  if (!file.open() || !file.write(data, size) || !file.commit()) {
    failed_ = true;
    throw HEXUserException("Cannot write the XML file '" + path_ + "': " + file.error() + ".");
  }
}

}  // namespace XML
}  // namespace CSL
