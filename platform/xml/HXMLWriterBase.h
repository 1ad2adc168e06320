// The suite's convenience layer over the SAX writer: attributes are queued and
// go onto the next start tag, so a file format is written as a flat sequence of
// calls.
#pragma once

#include <string>

#include "platform/xml/CXMLWriter.h"

class HXMLWriterBase : public CSL::XML::CXMLWriter {
public:
  explicit HXMLWriterBase(const std::string& path, HUTAtomicFile::Mode mode = HUTAtomicFile::Mode::Replace);
  ~HXMLWriterBase() override = default;

  void addAttr(const std::string& name, const std::string& value);
  void addAttr(const std::string& name, const char* value) { addAttr(name, std::string(value ? value : "")); }
  void addAttr(const std::string& name, int value);
  // Start tag with the queued attributes; the queue is emptied.
  void wrStartTag(const std::string& name);
  void wrString(const std::string& text);
  void wrEndTag(const std::string& name);

private:
  Attributes pending_;
};
