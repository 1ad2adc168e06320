#include "dsp/HDSDspScopedIPImport.h"

#include <algorithm>
#include <boost/xpressive/xpressive_static.hpp>
#include <ctime>
#include <filesystem>
#include <memory>

#include "dsp/HDSDspCompositeFile.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDAUtils.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"
#include "platform/xml/HXMLText.h"

namespace fs = std::filesystem;
namespace xp = boost::xpressive;

namespace {

bool isFileCollectionEnd(const std::string& line) {
  using namespace xp;
  static const sregex end = *_s >> '<' >> *_s >> '/' >> *_s >> "FileCollection" >> *_s >> '>' >> *_s;
  return regex_match(line, end);
}

bool matchLibrary(const std::string& line, std::string& library) {
  using namespace xp;
  static const sregex lib = *_s >> "<Library Name=\"" >> (s1 = +_) >> "\"/>" >> *_s;
  smatch what;
  if (!regex_match(line, what, lib)) return false;
  library = what[1].str();
  return true;
}

std::string normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }

void sendError(int line, const char* id, const std::string& a, const std::string& b) {
  ComMsgMgr::sendMsg::eval(2, __FILE__, line, "dsp", ComMsgMgr::MSG_ERROR, id, a, b);
}

}  // namespace

HDSDspScopedIPImport::HDSDspScopedIPImport(std::string bxmlPath, HDSDspCompositeFile* file)
    : bxmlPath_(std::move(bxmlPath)), file_(file) {}

HDSDspScopedIPImport::~HDSDspScopedIPImport() {
  try {
    commit();
  } catch (...) {
    // A destructor runs while an error is on its way; the write's own error is sent by commit.
  }
}

bool HDSDspScopedIPImport::removeMember(const std::string& fileName) {
  if (file_ == nullptr || fileName.empty()) return false;
  if (!indexed_) {
    indexed_ = true;
    const std::unique_ptr<HDDASrcFileIter> it(file_->createSrcFileIter(nullptr, false));
    while (it->isValid()) {
      HDDASrcFile* f = it->next();
      std::string name;
      HUTFile(f->getPath()).getName(name);
      membersByName_[name].push_back(f);
    }
  }
  const auto found = membersByName_.find(fileName);
  if (found == membersByName_.end() || found->second.empty()) return false;
  HDDASrcFile* entry = found->second.front();
  // Taken off the index only once the source no longer has it (a refused folder changes nothing).
  const bool removed = file_->delSrcFile(entry);
  found->second.pop_front();
  return removed;
}

bool HDSDspScopedIPImport::load_() {
  if (loaded_) return readable_;
  loaded_ = true;
  // Only a regular file is read, and a pipe at its name is refused without blocking.
  std::string text;
  if (!HUTFileUtils::readRegularFile(bxmlPath_, text, unreadable_)) return false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines_.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& line : lines_) {
    std::string named;
    if (matchLibrary(line, named)) namedLibrary_ = named;
  }
  // The members the file lists already: entering one twice would make it unreadable.
  HDDACompositeFile listed(nullptr);
  try {
    HDDAUtils::parseCompositeXmlFile(listed, bxmlPath_);
    const std::unique_ptr<HDDASrcFileIter> it(listed.createSrcFileIter(nullptr, false));
    while (it->isValid()) listed_.insert(normal(it->next()->getPath()));
  } catch (const HEXAll&) {
    // A file the reader refuses lists nothing it could take; the entries are added all the same.
  }
  readable_ = true;
  return true;
}

void HDSDspScopedIPImport::enter(std::string ipFilePath, const std::string& library) {
  if (!load_()) {
    sendError(__LINE__, "@39-263@%s%s", bxmlPath_, "it cannot be read (" + unreadable_ + ")");
    return;
  }
  if (listed_.count(normal(ipFilePath)) != 0) return;
  const std::string full = ipFilePath;
  std::string bxmlDir;
  HUTFile(bxmlPath_).getParent(bxmlDir);
  HUTFileUtils::makeRelativeToPath(bxmlDir, ipFilePath);

  // A library named in the file is written back as the file has it (already XML text).
  const bool named = !namedLibrary_.empty();
  const std::string libraryText = named ? namedLibrary_ : HXMLText::escape(library);
  const bool libraryOk = named || HXMLText::findInvalid(library) == std::string::npos;
  if (HXMLText::findInvalid(ipFilePath) != std::string::npos || !libraryOk) {
    sendError(__LINE__, "@39-264@%s%s", HXMLText::shown(ipFilePath), bxmlPath_);
    return;
  }
  listed_.insert(normal(full));
  // The entry names the library, so a later entry of this import finds it as the file's last.
  if (!named) namedLibrary_ = libraryText;
  // The time the file is rewritten, as a count of seconds like the template's time stamps.
  pending_ += "<File Name=\"" + HXMLText::escape(ipFilePath) +
              "\" Type=\"IP\">\n"
              "<Properties IsEditable=\"true\" IsVisible=\"true\" Timestamp=\"" +
              std::to_string(static_cast<long long>(std::time(nullptr))) +
              "\" IsTrackable=\"false\"/>\n"
              "<Library Name=\"" +
              libraryText +
              "\"/>\n"
              "<UsedIn Val=\"SYNTHESIS\"/>\n"
              "<UsedIn Val=\"IMPLEMENTATION\"/>\n"
              "<UsedIn Val=\"SIMULATION\"/>\n"
              "</File>\n";
}

void HDSDspScopedIPImport::commit() {
  if (pending_.empty()) return;
  std::string text;
  std::vector<std::string> lines;
  for (const std::string& line : lines_) {
    if (isFileCollectionEnd(line)) {
      text += pending_;
      // The entries stay in the file's lines, so a later commit adds to them.
      std::size_t start = 0;
      for (std::size_t nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n', start = nl + 1)) {
        lines.push_back(pending_.substr(start, nl - start));
      }
    }
    text += line + "\n";
    lines.push_back(line);
  }
  pending_.clear();
  lines_.swap(lines);
  std::string error;
  if (!HUTAtomicFile::writeFile(bxmlPath_, text, error, HUTAtomicFile::Mode::ReplaceEntry)) {
    sendError(__LINE__, "@39-263@%s%s", bxmlPath_, error);
  }
}
