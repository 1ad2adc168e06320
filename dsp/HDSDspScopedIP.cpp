/*
 * Models one IP core requested by the tool's IP script. readIP finds a create_ip line, takes its
 * five values, then gathers CONFIG property lines up to a "}" line. createScopedIP validates the
 * source and file set, removes any older member with the same .xci file name, and asks the IP
 * manager to create the instance. It then enters the IP file in the .bxml through an
 * HDSDspScopedIPImport and applies the gathered properties. getScopedIPInst and cleanUpGlobalIP
 * find or drop an IP with the same module name elsewhere.
 */
#include "dsp/HDSDspScopedIP.h"

#include <boost/xpressive/xpressive_static.hpp>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspLinePattern.h"
#include "dsp/HDSDspQuote.h"
#include "dsp/HDSDspScopedIPImport.h"
#include "dsp/HDSDspUtils.h"
#include "platform/acg/HACGIPInst.h"
#include "platform/acg/HACGIPMgr.h"
#include "platform/acg/HACGPComponent.h"
#include "platform/acg/HACGVersionedIdentifier.h"
#include "platform/acg/HPAParamMgr.h"
#include "platform/acg/HRSBMoParamValue.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "platform/xml/HXMLText.h"

namespace xp = boost::xpressive;

// The groups are greedy and must appear in this order: a line that puts the options in a different
// order is not an IP start and is skipped.
const char* const HDSDspScopedIP::kIPStartPattern =
    "\\s*create_ip\\s+-name\\s+(.+)\\s+-version\\s+(.+)\\s+-vendor\\s+(.+)\\s+-library\\s+(.+)\\s+-module_name\\s+(.+)"
    "\\s*";
const char* const HDSDspScopedIP::kPropertyPattern =
    "\\s*set_property\\s+-name\\s+CONFIG\\.(.+)\\s+-value\\s+\\{(.+)\\}\\s+-objects \\$ip_obj\\s*";
const char* const HDSDspScopedIP::kListPropertyPattern = "\\s*lappend\\s+.+\\s+CONFIG\\.(.+)\\s+\\{(.+)\\}\\s*";

namespace {

// The category under which every message in this file is sent.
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
  // Matches a line holding only one "}" with optional blanks around it, which closes the current
  // IP's block.
  static const sregex end = *_s >> '}' >> *_s;
  return regex_match(line, end);
}

// The first argument to eval is the number of message arguments that follow the identifier: 0, 1
// or 2 in these overloads.
void sendError(int line, const char* id) {
  ComMsgMgr::sendMsg::eval(0, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, id);
}

void sendError(int line, const char* id, const std::string& a) {
  ComMsgMgr::sendMsg::eval(1, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, id, a);
}

void sendError(int line, const char* id, const std::string& a, const std::string& b) {
  ComMsgMgr::sendMsg::eval(2, __FILE__, line, kCategory, ComMsgMgr::MSG_ERROR, id, a, b);
}

}  // namespace

HDSDspScopedIP::~HDSDspScopedIP() = default;

int HDSDspScopedIP::readIP(const int& cursor, const HSTVector<std::string>& lines) {
  // The object can be reused for the next IP, so the properties of the previous one are dropped
  // first.
  properties_.clear();
  int r = readVlnv(cursor, lines);
  // r equal to the line count means the start line was the last line, so there is nothing to take
  // properties from and the result is -1.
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
  // A negative cursor is treated as 0.
  for (int i = cursor < 0 ? 0 : cursor; i < static_cast<int>(lines.size()); ++i) {
    if (!ipStartPattern().match(lines[static_cast<std::size_t>(i)], groups)) continue;
    name_ = groups[0];
    version_ = groups[1];
    vendor_ = groups[2];
    library_ = groups[3];
    moduleName_ = groups[4];
    // The index after the start line, so property reading begins on the next line.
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
    // The lappend form is tried first. A line that is neither a property nor the end line is
    // skipped without a message.
    if (listPropertyPattern().match(line, groups) || propertyPattern().match(line, groups)) {
      properties_.emplace_back(groups[0], groups[1]);
    }
  }
  return false;
}

std::string HDSDspScopedIP::getVlnvString() const {
  // Example: vendor v, library l, name n, version 1.0 gives "v:l:n:1.0". The module name is not
  // part of it.
  if (vendor_.empty() || library_.empty() || name_.empty() || version_.empty()) return std::string();
  return vendor_ + ":" + library_ + ":" + name_ + ":" + version_;
}

bool HDSDspScopedIP::createScopedIP(std::string bxmlPath, std::string ipDir, std::string modelPath,
                                    HDSDspCompositeFile* file, HDGUIStatus* status) {
  HDSDspScopedIPImport import(bxmlPath, file);
  // commit is called whether creation succeeded or not, so an entry made before a later failure is
  // still written; a second commit from the destructor finds nothing pending.
  const bool ok = createScopedIP(import, ipDir, modelPath, file, status);
  import.commit();
  return ok;
}

bool HDSDspScopedIP::createScopedIP(HDSDspScopedIPImport& import, const std::string& ipDir,
                                    const std::string& modelPath, HDSDspCompositeFile* file, HDGUIStatus* status) {
  // The checks run in order and each failure sends its own error and returns false before any
  // member is removed or any IP is created.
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
  import.removeMember(moduleName_ + ".xci");

  // With no IP manager for the file set, inst stays null and the failure is reported the same way
  // as a refused creation, each reason collected by the manager sent as its own error.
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
  // The source is marked only after an instance exists.
  file->setGenerateScopedIP();

  // The project's default library is used unless the file set has a source database, whose default
  // library then takes its place.
  std::string library = HPAParamMgr::getParamMgr()->getValueAsString("project.defaultLibrary");
  if (const HDDASrcDB* db = fileSet->getSrcDB()) library = db->getDefaultLibrary();
  import.enter(inst->getIPFilePath(), library);
  // The IP is entered in the .bxml before its properties are applied, so it stays listed even when
  // applying them fails.
  return setScopedIPProperties(inst);
}

bool HDSDspScopedIP::setScopedIPProperties(HACGIPInst* inst) {
  if (inst == nullptr || inst->getComponentInstance() == nullptr) return false;
  const HACGPComponent* component = inst->getComponentInstance();
  HSTSmartMap<HACGParamId, HRSBMoParamValue> values;
  for (const auto& property : properties_) {
    // Property names that the core does not know are skipped. A name given twice keeps its last
    // value, because the map is keyed by parameter id.
    const HACGParamId id = component->findParameterId(property.first);
    if (!id.isValid()) continue;
    values[id] = HRSBMoParamValue(property.second, HRSBMoParamValue::SOURCE_USER);
  }
  HSTVector<ComMsgMgrInstance> messages;
  bool ok = inst->setAndApplyUserParamValues(values, messages, true, false);
  // A file that could not be written is reported by writeFiles itself.
  if (ok) ok = inst->writeFiles();
  // The manager's messages are sent whether or not applying and writing succeeded.
  for (const ComMsgMgrInstance& m : messages) ComMsgMgr::sendMessage(m);
  return ok;
}

void HDSDspScopedIP::addScopedIPtoBxml(std::string bxmlPath, std::string ipFilePath, const std::string& library) {
  // A one-off import with no source, so it only enters and writes; it removes no member.
  HDSDspScopedIPImport import(bxmlPath, nullptr);
  import.enter(ipFilePath, library);
  import.commit();
}

HACGIPInst* HDSDspScopedIP::getScopedIPInst(std::string dir, HACGIPMgr* mgr) {
  if (mgr == nullptr) return nullptr;
  const std::string& sep = HUTFile::getDirSeparator();
  // Example: dir /w/ip and module fir give /w/ip/fir/fir.xci.
  const std::string path = dir + sep + moduleName_ + sep + moduleName_ + ".xci";
  if (!HUTFile(path).exists()) return nullptr;
  return mgr->findIPInst(path);
}

void HDSDspScopedIP::cleanUpGlobalIP() {
  // lsearch and get_files take glob patterns, so the module name is escaped to match only itself.
  // The list is held in a global interpreter variable of this fixed name.
  HDSDspUtils::runTclCmd("set HDSDspScopedIPExistingIPsList [get_ips -quiet]\n"
                         "if {[lsearch $HDSDspScopedIPExistingIPsList " +
                         HDSDspQuote::tclGlobLiteral(moduleName_) +
                         "] >= 0} {\n"
                         "remove_files [get_files " +
                         HDSDspQuote::tclGlobLiteral(moduleName_ + ".xci") +
                         "]\n"
                         "}\n");
}
