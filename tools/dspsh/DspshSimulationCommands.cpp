// write_sim_project: the behavioural simulation project file of the open
// project's "sim_1" file set, one line per HDL source in the set's order; a DSP
// source contributes the lines the DSP source manager writes for it.
#include <fstream>
#include <sstream>
#include <string>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspMgr.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDASimPrjLine.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/msg/HEX.h"
#include "platform/tcl/HTCCall.h"
#include "platform/tcl/HTCCommandDef.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/ut/HUTAtomicFile.h"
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

void writeSimProject(HTCCall& call) {
  HDDASrcDB& db = currentProject(call);
  const HADAFileSet* sim = db.getFileMgr()->getFileSet("sim_1");
  if (!sim) throw HEXUserException("write_sim_project: the project has no file set 'sim_1'.");
  const std::string out = fullPath(call.args()[0]);
  if (sameFile(out, currentProjectFile()))
    throw HEXUserException("write_sim_project: '" + out + "' is the project file; it is not overwritten.");

  StringOfstream text;
  for (const auto& f : sim->getSrcFiles()) {
    if (sameFile(out, f->getPath()))
      throw HEXUserException("write_sim_project: '" + out + "' is a source of sim_1; it is not overwritten.");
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
      "is refused, as is a file that is the project file or a source of sim_1; nothing is written then.\n"
      "Returns the full path of the file written.";
  HTCTclUtils::registerCommand(d, writeSimProject);
}

}  // namespace dspsh
