#include "dsp/HDSDspQsMerrowCoreTclObject.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspScopedIPImport.h"
#include "dsp/HDSDspUtils.h"
#include "dsp/HDSDspWorkingFolder.h"
#include "platform/da/HDDACompositeFileXMLParser.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"

namespace {

const char* const kCategory = "dsp";

void send(unsigned severity, int line, const char* id, const std::string& a) {
  ComMsgMgr::sendMsg::eval(1, __FILE__, line, kCategory, severity, id, a);
}

void send(unsigned severity, int line, const char* id, const std::string& a, const std::string& b) {
  ComMsgMgr::sendMsg::eval(2, __FILE__, line, kCategory, severity, id, a, b);
}

// A refusal of the DSP source job as an error message: its own, or its text.
void sendRefusal(const HEXAll& e, int line) {
  if (e.getMessage()) {
    ComMsgMgr::sendMessage(*e.getMessage());
  } else {
    send(ComMsgMgr::MSG_ERROR, line, "%s", e.getText());
  }
}

void publish(HUTAtomicFile::Hold& together, const std::string& bxml) {
  if (!together.publish()) send(ComMsgMgr::MSG_ERROR, __LINE__, "@39-269@%s%s", bxml, together.error());
}

}  // namespace

HDSDspQsMerrowCoreTclObject::HDSDspQsMerrowCoreTclObject(std::string dir, std::string name,
                                                         HDSDspCompositeFile* file, HDGUIStatus* status)
    : status_(status), file_(file), dir_(std::move(dir)), name_(std::move(name)) {
  try {
    HDSDspWorkingFolder::checkSourceName(name_);
    const HDSDspWorkingFolder folder(dir_, file_ ? file_->getProjectDir() : std::string());
    dir_ = folder.path();
    readScript_(folder);
  } catch (const HEXAll& e) {
    sendRefusal(e, __LINE__);
    cursor_ = -1;
    lines_.clear();
    return;
  }
  if (cursor_ >= 0) readIPs();
}

HDSDspQsMerrowCoreTclObject::~HDSDspQsMerrowCoreTclObject() = default;

void HDSDspQsMerrowCoreTclObject::readScript_(const HDSDspWorkingFolder& folder) {
  const std::string script = folder.file("brindle" + HUTFile::getDirSeparator() + "merrow_ip.tcl");
  // Through a link out of the folder the script is someone else's, and moving it aside would change their folder.
  if (!HUTFileUtils::isInsideFolder(folder.path(), script)) {
    if (HUTFile(script).exists()) send(ComMsgMgr::MSG_WARNING, __LINE__, "@39-267@%s", script);
    cursor_ = -1;
    return;
  }
  // A link at the script's name out of the folder, or a pipe there, is refused (thrown, sent by the caller).
  std::string text;
  if (!folder.readToolFile(script, text)) {
    cursor_ = -1;
    return;
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines_.push_back(text.substr(at, end - at));
    at = end + 1;
  }

  const std::string aside = script + "_";
  if (folder.remove(aside, false) == HDSDspWorkingFolder::Outcome::Failed) {
    send(ComMsgMgr::MSG_WARNING, __LINE__, "@39-262@%s%s", script, "'" + aside + "' could not be removed");
    return;
  }
  if (std::rename(script.c_str(), aside.c_str()) != 0)
    send(ComMsgMgr::MSG_WARNING, __LINE__, "@39-262@%s%s", script, std::strerror(errno));
}

bool HDSDspQsMerrowCoreTclObject::readIPs() {
  ips_.clear();
  if (cursor_ < 0 || cursor_ >= static_cast<int>(lines_.size())) return false;
  HDSDspScopedIP ip;
  for (int next = ip.readIP(cursor_, lines_); next >= 1; next = ip.readIP(cursor_, lines_)) {
    cursor_ = next;
    ips_.push_back(ip);
  }
  return true;
}

bool HDSDspQsMerrowCoreTclObject::createScopedIPs() {
  if (cursor_ < 0) return false;
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string ipDir = dir_ + sep + "ip";
  const std::string bxml = dir_ + sep + name_ + "." + HDDACompositeFileXMLParser::getCompExtension();
  struct stat st {};
  if (::lstat(ipDir.c_str(), &st) != 0) {
    if (!HUTFile(ipDir).mkDirRecursive()) {
      send(ComMsgMgr::MSG_ERROR, __LINE__, "@39-39@%s", ipDir);
      return false;
    }
  } else if (S_ISLNK(st.st_mode)) {
    // The IPs would be written wherever the link points.
    send(ComMsgMgr::MSG_ERROR, __LINE__, "@39-261@%s", ipDir);
    return false;
  } else if (!S_ISDIR(st.st_mode)) {
    send(ComMsgMgr::MSG_ERROR, __LINE__, "@39-120@%s", ipDir);
    return false;
  }
  std::string model = dir_ + sep + name_ + ".slx";
  if (!HUTFile(model).exists()) model = dir_ + sep + name_ + ".mdl";
  if (!HUTFile(model).exists()) {
    send(ComMsgMgr::MSG_ERROR, __LINE__, "@39-119@%s", model);
    return false;
  }
  // A model added to the project as it was has no composite file yet, and the
  // IPs would be made but recorded nowhere: it gets the template first.
  try {
    HDSDspUtils::createBxmlFileTemplate(HDSDspWorkingFolder(dir_, file_ ? file_->getProjectDir() : std::string()),
                                        name_, file_ ? file_->getCompositeFileTopName() : std::string());
  } catch (const HEXAll& e) {
    sendRefusal(e, __LINE__);
    return false;
  }
  // The IPs' files and the .bxml entries naming them are put in place together once all
  // are written, with one wait for the disk for the whole import instead of one per file.
  HUTAtomicFile::Hold together({bxml}, HUTAtomicFile::Hold::Sync::Together);
  together.holdBelow(ipDir);
  try {
    // One import for all: the .bxml file read and written once, however many IPs there are.
    HDSDspScopedIPImport import(bxml, file_);
    for (HDSDspScopedIP& ip : ips_) ip.createScopedIP(import, ipDir, model, file_, status_);
    import.commit();
  } catch (...) {
    // What was made before the error is kept and recorded (the import wrote its entries on its way out).
    publish(together, bxml);
    throw;
  }
  publish(together, bxml);
  return true;
}
