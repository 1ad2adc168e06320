#include "dsp/HDSDspScopedIP.h"

#include <boost/xpressive/xpressive_static.hpp>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspLinePattern.h"
#include "dsp/HDSDspQuote.h"
#include "dsp/HDSDspUtils.h"
#include "platform/acg/HACGIPInst.h"
#include "platform/acg/HACGIPMgr.h"
#include "platform/acg/HACGPComponent.h"
#include "platform/acg/HACGVersionedIdentifier.h"
#include "platform/acg/HPAParamMgr.h"
#include "platform/acg/HRSBMoParamValue.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcDB.h"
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

const char* const HDSDspScopedIP::kIPStartPattern =
    "\\s*create_ip\\s+-name\\s+(.+)\\s+-version\\s+(.+)\\s+-vendor\\s+(.+)\\s+-library\\s+(.+)\\s+-module_name\\s+(.+)"
    "\\s*";
const char* const HDSDspScopedIP::kPropertyPattern =
    "\\s*set_property\\s+-name\\s+CONFIG\\.(.+)\\s+-value\\s+\\{(.+)\\}\\s+-objects \\$ip_obj\\s*";
const char* const HDSDspScopedIP::kListPropertyPattern = "\\s*lappend\\s+.+\\s+CONFIG\\.(.+)\\s+\\{(.+)\\}\\s*";

namespace {

const char* const kCategory = "dsp";

// Lines with several greedy groups go through the linear matcher; a
// backtracking matcher would try every split of a long hostile line.
const HDSDspLinePattern& ipStartPattern() {
  static const HDSDspLinePattern p(HDSDspScopedIP::kIPStartPattern);
  return p;
}
const HDSDspLinePattern& propertyPattern() {
  static const HDSDspLinePattern p(HDSDspScopedIP::kPropertyPattern);
  return p;
}
const HDSDspLinePattern& listPropertyPattern() {
  static const HDSDspLinePattern p(HDSDspScopedIP::kListPropertyPattern);
  return p;
}

// Patterns with at most one group, each tried at every place once: plain regular expressions.
bool isIPEnd(const std::string& line) {
  using namespace xp;
  static const sregex end = *_s >> '}' >> *_s;
  return regex_match(line, end);
}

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

void sendError(int line, const char* id) {
  ComMsgMgr::sendMsg::eval(0, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, id);
}

void sendError(int line, const char* id, const std::string& a) {
  ComMsgMgr::sendMsg::eval(1, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, id, a);
}

void sendError(int line, const char* id, const std::string& a, const std::string& b) {
  ComMsgMgr::sendMsg::eval(2, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, id, a, b);
}

// Whether the composite file at `bxmlPath` lists `path` as a member already:
// entering it twice would make the file unreadable.
bool listsMember(const std::string& bxmlPath, const std::string& path) {
  HDDACompositeFile listed(nullptr);
  try {
    HDDAUtils::parseCompositeXmlFile(listed, bxmlPath);
  } catch (const HEXAll&) {
    return false;
  }
  const std::string wanted = fs::path(path).lexically_normal().string();
  const std::unique_ptr<HDDASrcFileIter> it(listed.createSrcFileIter(nullptr, false));
  while (it && it->isValid()) {
    const HDDASrcFile* member = it->next();
    if (member && fs::path(member->getPath()).lexically_normal().string() == wanted) return true;
  }
  return false;
}

}  // namespace

HDSDspScopedIP::~HDSDspScopedIP() = default;

int HDSDspScopedIP::readIP(const int& cursor, const HSTVector<std::string>& lines) {
  properties_.clear();
  int r = readVlnv(cursor, lines);
  if (r < 0 || r >= static_cast<int>(lines.size())) return -1;
  readProperties(r, lines);
  return r;
}

int HDSDspScopedIP::readVlnv(const int& cursor, const HSTVector<std::string>& lines) {
  name_.clear();
  version_.clear();
  vendor_.clear();
  library_.clear();
  moduleName_.clear();
  std::vector<std::string> groups;
  for (int i = cursor < 0 ? 0 : cursor; i < static_cast<int>(lines.size()); ++i) {
    if (!ipStartPattern().match(lines[static_cast<std::size_t>(i)], groups)) continue;
    name_ = groups[0];
    version_ = groups[1];
    vendor_ = groups[2];
    library_ = groups[3];
    moduleName_ = groups[4];
    return i + 1;
  }
  return -1;
}

bool HDSDspScopedIP::readProperties(int& cursor, const HSTVector<std::string>& lines) {
  std::vector<std::string> groups;
  for (; cursor < static_cast<int>(lines.size()); ++cursor) {
    const std::string& line = lines[static_cast<std::size_t>(cursor)];
    if (isIPEnd(line)) {
      ++cursor;
      return true;
    }
    if (listPropertyPattern().match(line, groups) || propertyPattern().match(line, groups)) {
      properties_.emplace_back(groups[0], groups[1]);
    }
  }
  return false;
}

std::string HDSDspScopedIP::getVlnvString() const {
  if (vendor_.empty() || library_.empty() || name_.empty() || version_.empty()) return std::string();
  return vendor_ + ":" + library_ + ":" + name_ + ":" + version_;
}

bool HDSDspScopedIP::createScopedIP(std::string bxmlPath, std::string ipDir, std::string modelPath,
                                    HDSDspCompositeFile* file, HDGUIStatus* status) {
  if (file == nullptr || status == nullptr) {
    sendError(__LINE__, "@39-126@");
    return false;
  }
  if (getVlnvString().empty()) {
    sendError(__LINE__, "@39-127@");
    return false;
  }
  const HDDASrcFile* src = file->getParentSrcFile();
  if (src == nullptr) {
    sendError(__LINE__, "@39-122@%s", modelPath);
    return false;
  }
  HADAFileSet* fileSet = src->getFileSet();
  if (fileSet == nullptr) {
    sendError(__LINE__, "@39-123@");
    return false;
  }
  file->delSrcFile(moduleName_ + ".xci");

  HACGIPMgr* mgr = HACGIPMgr::getIPMgr(fileSet);
  HSTVector<std::string> reasons;
  HACGIPInst* inst =
      mgr ? mgr->createDSPScopedIP(HACGVersionedIdentifier(getVlnvString()), moduleName_, ipDir, file, reasons, *status)
          : nullptr;
  if (inst == nullptr) {
    // The module name comes from the tool's script: shown so that no byte of it reaches a terminal raw.
    sendError(__LINE__, "@39-124@%s", HXMLText::shown(moduleName_));
    for (const std::string& reason : reasons) sendError(__LINE__, "@39-260@%s%s", HXMLText::shown(moduleName_), reason);
    return false;
  }
  file->setGenerateScopedIP();

  std::string library = HPAParamMgr::getParamMgr()->getValueAsString("project.defaultLibrary");
  if (const HDDASrcDB* db = fileSet->getSrcDB()) library = db->getDefaultLibrary();
  addScopedIPtoBxml(bxmlPath, inst->getIPFilePath(), library);
  return setScopedIPProperties(inst);
}

bool HDSDspScopedIP::setScopedIPProperties(HACGIPInst* inst) {
  if (inst == nullptr || inst->getComponentInstance() == nullptr) return false;
  const HACGPComponent* component = inst->getComponentInstance();
  HSTSmartMap<HACGParamId, HRSBMoParamValue> values;
  for (const auto& property : properties_) {
    const HACGParamId id = component->findParameterId(property.first);
    if (!id.isValid()) continue;
    values[id] = HRSBMoParamValue(property.second, HRSBMoParamValue::SOURCE_USER);
  }
  HSTVector<ComMsgMgrInstance> messages;
  bool ok = inst->setAndApplyUserParamValues(values, messages, true, false);
  // A file that could not be written is reported by writeFiles itself.
  if (ok) ok = inst->writeFiles();
  for (const ComMsgMgrInstance& m : messages) ComMsgMgr::sendMessage(m);
  return ok;
}

void HDSDspScopedIP::addScopedIPtoBxml(std::string bxmlPath, std::string ipFilePath, const std::string& library) {
  HSTVector<std::string> lines;
  {
    std::ifstream in(bxmlPath, std::ios::binary);
    if (!in) {
      sendError(__LINE__, "@39-263@%s%s", bxmlPath, "it cannot be read");
      return;
    }
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  std::string bxmlDir;
  HUTFile(bxmlPath).getParent(bxmlDir);
  if (listsMember(bxmlPath, ipFilePath)) return;
  HUTFileUtils::makeRelativeToPath(bxmlDir, ipFilePath);

  // A library named in the file is written back as the file has it (already XML text).
  std::string libraryText = HXMLText::escape(library);
  std::string named;
  bool libraryOk = HXMLText::findInvalid(library) == std::string::npos;
  for (const std::string& line : lines) {
    if (!matchLibrary(line, named)) continue;
    libraryText = named;
    libraryOk = true;
  }
  if (HXMLText::findInvalid(ipFilePath) != std::string::npos || !libraryOk) {
    sendError(__LINE__, "@39-264@%s%s", HXMLText::shown(ipFilePath), bxmlPath);
    return;
  }

  // The time the file is rewritten, as a count of seconds like the template's time stamps.
  const std::string entry = "<File Name=\"" + HXMLText::escape(ipFilePath) +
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
  std::string text;
  for (const std::string& line : lines) {
    if (isFileCollectionEnd(line)) text += entry;
    text += line + "\n";
  }
  std::string error;
  if (!HUTAtomicFile::writeFile(bxmlPath, text, error, HUTAtomicFile::Mode::ReplaceEntry)) sendError(__LINE__, "@39-263@%s%s", bxmlPath, error);
}

HACGIPInst* HDSDspScopedIP::getScopedIPInst(std::string dir, HACGIPMgr* mgr) {
  if (mgr == nullptr) return nullptr;
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string path = dir + sep + moduleName_ + sep + moduleName_ + ".xci";
  if (!HUTFile(path).exists()) return nullptr;
  return mgr->findIPInst(path);
}

void HDSDspScopedIP::cleanUpGlobalIP() {
  HDSDspUtils::runTclCmd("set HDSDspScopedIPExistingIPsList [get_ips -quiet]\n"
                         "if {[lsearch $HDSDspScopedIPExistingIPsList " +
                         HDSDspQuote::tclGlobLiteral(moduleName_) +
                         "] >= 0} {\n"
                         "remove_files [get_files " +
                         HDSDspQuote::tclGlobLiteral(moduleName_ + ".xci") +
                         "]\n"
                         "}\n");
}
