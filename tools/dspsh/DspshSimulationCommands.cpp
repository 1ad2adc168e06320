// write_sim_project: the behavioural simulation project file of the open
// project's "sim_1" file set, one line per HDL source in the set's order; a DSP
// source contributes the lines the DSP source manager writes for it.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspMgr.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASimPrjLine.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/msg/HEX.h"
#include "platform/tcl/HTCCall.h"
#include "platform/tcl/HTCCommandDef.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"
#include "tools/dspsh/DspshCommands.h"

namespace dspsh {
namespace {

// The manager writes to a std::ofstream; this one collects the text instead, so
// that the whole file can be put in place at once.
class StringOfstream : public std::ofstream {
public:
  StringOfstream() { std::ios::rdbuf(&text_); }
  std::string str() const { return text_.str(); }

private:
  std::stringbuf text_;
};

[[noreturn]] void refuse(const std::string& out, const std::string& what) {
  throw HEXUserException("write_sim_project: '" + out + "' is " + what + "; it is not overwritten.");
}

// Whether the existing file `out` lies in the folder `dir` (as files: links and any spelling).
bool liesIn(const std::string& out, const std::string& dir) {
  std::string parent;
  HUTFile(out).getParent(parent);
  return HUTFileUtils::entryExists(out) && HUTFileUtils::isSameFile(parent, dir);
}

// The output may be no file of the project: neither the project file, nor a file of
// any file set, nor a DSP source's model, composite file or member (a scoped IP's
// files included). Compared as files, so a link or hard link to one is caught too.
void refuseProjectFile(const HDDASrcDB& db, const std::string& out) {
  if (sameFile(out, currentProjectFile())) refuse(out, "the project file");
  for (const auto& set : db.getFileMgr()->getFileSets()) {
    for (const auto& f : set->getSrcFiles()) {
      if (sameFile(out, f->getPath())) refuse(out, "a source of " + set->getName());
      auto* dsp = dynamic_cast<HDSDspCompositeFile*>(f->getCompositeFile());
      if (!dsp) continue;
      const std::string source = "the DSP source '" + dsp->getBxmlFileBaseName() + "'";
      std::string name, dir, model;
      dsp->getCompositeInfo(name, dir, model);
      for (const char* ext : {".mdl", ".slx"}) {
        if (sameFile(out, dir + "/" + name + ext)) refuse(out, "the model of " + source);
      }
      if (sameFile(out, dsp->getBxmlFileFullPath())) refuse(out, "the composite file of " + source);
      const std::unique_ptr<HDDASrcFileIter> it(dsp->createSrcFileIter(nullptr, false));
      while (it->isValid()) {
        const HDDASrcFile* member = it->next();
        if (!member) continue;
        if (sameFile(out, member->getPath())) refuse(out, "a file of " + source);
        const HDDASrcFileType* type = member->getSrcFileType();
        std::string ipDir;
        HUTFile(member->getPath()).getParent(ipDir);
        if (type && type->getId() == HDDATypes::SFT_IP && liesIn(out, ipDir)) refuse(out, "a file of a scoped IP of " + source);
      }
    }
  }
}

void writeSimProject(HTCCall& call) {
  HDDASrcDB& db = currentProject(call);
  const HADAFileSet* sim = db.getFileMgr()->getFileSet("sim_1");
  if (!sim) throw HEXUserException("write_sim_project: the project has no file set 'sim_1'.");
  const std::string out = fullPath(call.args()[0]);
  refuseProjectFile(db, out);

  StringOfstream text;
  for (const auto& f : sim->getSrcFiles()) {
    if (auto* dsp = dynamic_cast<HDSDspCompositeFile*>(f->getCompositeFile())) {
      HDSDspMgr::getDSPMgr()->updateBehSimPrjFile(dsp, text);
    } else if (f->getSrcFileType()) {
      text << HDDASimPrjLine::lineFor(f->getSrcFileType()->getId(), f->getLibrary(true), f->getPath());
    }
  }
  std::string error;
  if (!HUTAtomicFile::writeFile(out, text.str(), error))
    throw HEXUserException("write_sim_project: cannot write '" + out + "': " + error);
  call.setResult(out);
}

}  // namespace

void registerSimulationCommands() {
  HTCCommandDef d;
  d.name = "write_sim_project";
  d.summary = "Writes the behavioural simulation project file of the file set sim_1.";
  d.argsSynopsis = "file";
  d.minArgs = d.maxArgs = 1;
  d.details =
      "One line per VHDL or Verilog source of sim_1, in the set's order, as\n"
      "  vhdl work \"/path/a.vhd\"\n"
      "  verilog work \"/path/b.v\"\n"
      "(the source's library, or the project's default library); a DSP source gives the lines of its\n"
      "simulation members. A path holding a double quote or a line break cannot be written in a line and\n"
      "is refused, as is a file of the project (the project file, a file of any file set, a DSP source's model,\n"
      "composite file or members, a scoped IP's files), under any name or link; nothing is written then.\n"
      "Returns the full path of the file written.";
  HTCTclUtils::registerCommand(d, writeSimProject);
}

}  // namespace dspsh
