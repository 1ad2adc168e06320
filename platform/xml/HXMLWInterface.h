// Reading an XML file into a small read-only element tree. The parser never
// touches the network, loads no DTD and expands no entities, so an outside file
// cannot make it fetch or blow up anything.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

class HXMLWElement;
typedef boost::shared_ptr<HXMLWElement> HXMLWElementPtr;

class HXMLWElement {
public:
  HXMLWElement(std::string tag, std::string text, std::vector<std::pair<std::string, std::string>> attrs,
               std::vector<HXMLWElementPtr> children);

  const char* getTagName() const { return tag_.c_str(); }
  // The element's own character data (text and CDATA directly inside it).
  const char* getText() const { return text_.c_str(); }
  int getAttrCount() const { return static_cast<int>(attrs_.size()); }
  // Name of the attribute at `index` (document order); null outside the range.
  const char* getAttrName(int index) const;
  // Value of the attribute `name`; null when the element has no such attribute.
  const char* getAttrValue(const std::string& name) const;
  // Value of the attribute at `index` (document order); null outside the range. A
  // caller that walks every attribute takes them by position, not each by its name.
  const char* getAttrValueAt(int index) const;
  // The child elements in document order; null when the element has none.
  const std::vector<HXMLWElementPtr>* getChildList() const { return children_.empty() ? nullptr : &children_; }

private:
  std::string tag_;
  std::string text_;
  std::vector<std::pair<std::string, std::string>> attrs_;
  std::vector<HXMLWElementPtr> children_;
};

class HXMLWInterface {
public:
  // The root element of `path`. Throws HEXUserException naming the file (and the
  // line, for a syntax error) when it cannot be read, is not well-formed XML, declares
  // entities, or has an element that holds more than HXMLLimits accepts; its context
  // holds the file, the line and the parser's message or the limit. Throws std::bad_alloc
  // when memory runs out while reading.
  static HXMLWElementPtr readFromFile(const std::string& path);
};
