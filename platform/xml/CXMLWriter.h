// The suite's SAX-style XML writer, here on libxml2's text writer: indented
// output, escaping of text and attribute values, and a file that replaces its
// target only once the document is complete, so a failed write never costs the
// user the file that was there before.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ut/HUTAtomicFile.h"

namespace CSL {
namespace XML {

// The lexical side of the writer (CDATA, comments, DTD and entity boundaries).
class CXMLLexicalHandler {
public:
  virtual ~CXMLLexicalHandler() = default;
  virtual void StartCDATA() = 0;
  virtual void EndCDATA() = 0;
  virtual void Comment(const std::string& text) = 0;
  virtual void StartDTD(const std::string& name, const std::string& publicId, const std::string& systemId) = 0;
  virtual void EndDTD() = 0;
  virtual void StartEntity(const std::string& name) = 0;
  virtual void EndEntity(const std::string& name) = 0;
};

class CXMLWriter : public CXMLLexicalHandler {
public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  // Nothing is touched on disk until the first output; `path` is the file the
  // document finally replaces, as `mode` says (see HUTAtomicFile).
  explicit CXMLWriter(std::string path, HUTAtomicFile::Mode mode = HUTAtomicFile::Mode::Replace);
  CXMLWriter(const CXMLWriter&) = delete;
  CXMLWriter& operator=(const CXMLWriter&) = delete;
  // Commits a complete document if finish() was not called and no exception is
  // unwinding; otherwise discards the temporary file and leaves the target as it was.
  ~CXMLWriter() override;

  virtual void SetDocumentLocator(const std::string& systemId);
  virtual void StartDocument();
  virtual void EndDocument();
  virtual void StartElement(const std::string& name, const Attributes& attributes);
  virtual void EndElement(const std::string& name);
  virtual void Characters(const char* buffer, std::size_t length);
  virtual void IgnorableWhitespace(const char* buffer, std::size_t length);
  virtual void ProcessingInstruction(const std::string& target, const std::string& data);
  virtual void StartFragment();
  virtual void EndFragment();
  virtual void StartElement(const std::string& name);
  virtual void EmptyElement(const std::string& name);
  virtual void EmptyElement(const std::string& name, const Attributes& attributes);
  virtual void Characters(const std::string& text);
  virtual void DataElement(const std::string& name, const std::string& text);
  void StartCDATA() override;
  void EndCDATA() override;
  void Comment(const std::string& text) override;
  void StartDTD(const std::string& name, const std::string& publicId, const std::string& systemId) override;
  void EndDTD() override;
  void StartEntity(const std::string& name) override;
  void EndEntity(const std::string& name) override;
  // Whether the output is a fragment to be embedded elsewhere (no XML declaration).
  virtual bool isFragment() const { return false; }

  // Ends the document and puts it in place of the target (temporary file beside
  // it, then rename). Throws HEXUserException when the document is unfinished or
  // the file cannot be written; the target is then left as it was.
  void finish();
  const std::string& getPath() const { return path_; }
  bool isFinished() const { return finished_; }

private:
  struct Impl;
  void begin_();
  void check_(int rc, const char* what);
  [[noreturn]] void misuse_(const std::string& what);
  void commit_();

  std::string path_;
  HUTAtomicFile::Mode mode_;
  Impl* impl_ = nullptr;
  int depth_ = 0;
  bool started_ = false;
  bool hadRoot_ = false;
  bool finished_ = false;
  bool failed_ = false;
  int uncaught_ = 0;
};

}  // namespace XML
}  // namespace CSL
