#include "dsp/HDSDspMgr.h"

#include <boost/algorithm/string/trim.hpp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "dsp/HDSDspCompositeFile.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASimPrjLine.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/da/HDDASrcFilter.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/st/HSTStringUtils.h"
#include "platform/st/HSTVector.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFile.h"

namespace {

const char* const kCategory = "dsp";
const char* const kSimSet = "sim_1";
constexpr int kSimSetType = 3;
// The tool's list files are read in pieces of at most 2047 characters.
constexpr int kPieceSize = 2048;

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

struct SourceInfo {
  std::string name;
  std::string dir;
};

SourceInfo infoOf(const HDSDspCompositeFile* composite) {
  SourceInfo info;
  if (composite) {
    std::string model;
    composite->getCompositeInfo(info.name, info.dir, model);
  }
  return info;
}

// The trimmed, non-empty pieces of the list; false when it cannot be opened.
bool readList(const std::string& path, HSTVector<std::string>& entries) {
  FilePtr in(std::fopen(path.c_str(), "r"), &std::fclose);
  if (!in) return false;
  char buf[kPieceSize];
  while (std::fgets(buf, sizeof buf, in.get())) {
    std::string piece(buf);
    boost::algorithm::trim(piece);
    if (!piece.empty()) entries.push_back(piece);
  }
  return true;
}

std::string typeExt(HDDATypes::SFTId id) {
  const HDDASrcFileType* type = HDDATypeMgr::getGlobal()->getSFTForId(id);
  return type ? type->getDefaultTypeExt() : std::string();
}

bool readWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  text = s.str();
  return true;
}

// Replaces the target as a whole, so that a failed copy never leaves half a constraint file.
bool copyFile(const std::string& from, const std::string& to) {
  std::string text;
  std::string error;
  return HUTFile(from).isFile() && readWhole(from, text) && HUTAtomicFile::writeFile(to, text, error);
}

void send(int line, unsigned severity, const char* id, const std::string& a, const std::string& b) {
  ComMsgMgr::sendMsg::eval(2, __FILE__, line, kCategory, severity, id, a, b);
}

}  // namespace

HDSDspMgr HDSDspMgr::s_DSPMgr;

HDSDspMgr::~HDSDspMgr() = default;

void HDSDspMgr::addSimSetFiles(HDSDspCompositeFile* composite, HDGUIStatus& status) {
  if (!composite) return;
  const HDDASrcFile* src = composite->getParentSrcFile();
  const HADAFileSet* ownSet = src ? src->getFileSet() : nullptr;
  HADAFileMgr* mgr = ownSet ? ownSet->getFileMgr() : nullptr;
  if (!mgr) return;

  const SourceInfo info = infoOf(composite);
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string list = info.dir + sep + "brindle" + sep + HSTStringUtils::to_lower(info.name) + ".simset";
  HSTVector<std::string> files;
  if (HUTFile(list).exists()) {
    if (!readList(list, files)) return;
    // The tool runs in the source's folder, so that is where its relative names start.
    for (std::string& f : files) {
      if (f.compare(0, sep.size(), sep) != 0) f = info.dir + sep + f;
    }
  }

  HADAFileSet* simSet = mgr->getFileSet(kSimSet);
  if (!simSet) simSet = mgr->createFileSet(kSimSet, kSimSetType, true);
  if (!simSet) return;
  HSTVector<std::string> found;
  simSet->searchForSrcFiles(files, false, found, status);
  simSet->addSrcFilesAndDirs(found, false, status, true);
}

void HDSDspMgr::updateBehSimPrjFile(HDSDspCompositeFile* composite, std::ofstream& out) {
  if (!composite) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(0, __FILE__, __LINE__, kCategory, ComMsgMgr::MSG_ERROR,
                                                          "@39-68@"));
  }
  HDDASrcFilter filter;
  filter.setExamineCompositeSrcs(true);
  filter.setUsedInSimulationFilter(true, false);
  filter.setExcludeDisabled(true);
  HSTVector<std::string> lines;
  {
    const std::unique_ptr<HDDASrcFileIter> it(composite->createSrcFileIter(&filter, false));
    while (it->isValid()) {
      const HDDASrcFile* f = it->next();
      const HDDASrcFileType* type = f ? f->getSrcFileType() : nullptr;
      if (!type || !HDDASimPrjLine::hasLine(type->getId())) continue;
      lines.push_back(HDDASimPrjLine::lineFor(type->getId(), f->getLibrary(true), f->getPath()));
    }
  }
  for (const std::string& line : lines) out << line << std::flush;
}

std::string HDSDspMgr::hdlName_(HDSDspCompositeFile* composite, const std::string& defaultTop,
                                const std::string& dir, const char* vhdlSuffix, const char* verilogSuffix) const {
  std::string top = composite ? composite->getCompositeFileTopName() : std::string();
  if (top.empty()) top = defaultTop;
  const bool vhdl = !composite || composite->isVHDLPAProjectTopLang();
  const std::string& sep = HUTFile::getDirSeparator();
  return dir + sep + "brindle" + sep + top + (vhdl ? vhdlSuffix : verilogSuffix);
}

std::string HDSDspMgr::getTopHdlSrcName(HDSDspCompositeFile* composite, std::string defaultTop, std::string dir) {
  return hdlName_(composite, defaultTop, dir, "_stub.vhd", "_stub.v");
}

std::string HDSDspMgr::getInstantiationTemplateName(HDSDspCompositeFile* composite, std::string defaultTop,
                                                    std::string dir) {
  return hdlName_(composite, defaultTop, dir, ".vho", ".veo");
}

void HDSDspMgr::copyUcfConstrsForTopToNcf(HDSDspCompositeFile* composite) {
  // Without a source every path would start at the file-system root.
  if (!composite) return;
  const SourceInfo info = infoOf(composite);
  const std::string& sep = HUTFile::getDirSeparator();
  const std::string sourceName = info.name + "." + typeExt(HDDATypes::SFT_USER_CONSTRAINTS);
  const std::string source = info.dir + sep + "data" + sep + sourceName;
  const std::string targetDir = info.dir + sep + "implementation";
  const std::string target = targetDir + sep + info.name + "." + typeExt(HDDATypes::SFT_NETLIST_CONSTRAINTS);

  long sourceTime = 0;
  if (!HUTFile(source).exists() || !HUTFile(source).getLastMod(sourceTime)) return;
  if (!HUTFile(targetDir).isDir()) return;
  if (HUTFile(target).exists()) {
    long targetTime = 0;
    // A target whose age cannot be told is not replaced: it may be the newer one.
    if (!HUTFile(target).getLastMod(targetTime)) return;
    if (static_cast<long long>(sourceTime) <= static_cast<long long>(targetTime)) return;
    if (copyFile(source, target)) {
      send(__LINE__, ComMsgMgr::MSG_INFO, "@39-49@%s%s", target, sourceName);
    } else {
      send(__LINE__, ComMsgMgr::MSG_WARNING, "@39-42@%s%s", target, source);
    }
    return;
  }
  if (copyFile(source, target) && HUTFile(target).exists()) {
    send(__LINE__, ComMsgMgr::MSG_INFO, "@39-29@%s%s", sourceName, target);
  } else {
    send(__LINE__, ComMsgMgr::MSG_WARNING, "@39-38@%s%s", source, target);
  }
}

void HDSDspMgr::generateCompositeXmlFile(HDSDspCompositeFile* /*composite*/, const std::string& /*path*/) {}
