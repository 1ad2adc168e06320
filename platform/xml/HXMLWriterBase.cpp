/*
 * Adds to CXMLWriter a queue of attributes that addAttr fills and the next start tag empties.
 */
#include "platform/xml/HXMLWriterBase.h"

HXMLWriterBase::HXMLWriterBase(const std::string& path, HUTAtomicFile::Mode mode) : CSL::XML::CXMLWriter(path, mode) {}

void HXMLWriterBase::addAttr(const std::string& name, const std::string& value) { pending_.emplace_back(name, value); }

void HXMLWriterBase::addAttr(const std::string& name, int value) { pending_.emplace_back(name, std::to_string(value)); }

void HXMLWriterBase::wrStartTag(const std::string& name) {
  Attributes attrs;
  // Swapping empties pending_ before StartElement runs, so queued attributes never carry over to a
  // later tag.
  attrs.swap(pending_);
  StartElement(name, attrs);
}

void HXMLWriterBase::wrString(const std::string& text) { Characters(text); }

void HXMLWriterBase::wrEndTag(const std::string& name) { EndElement(name); }
