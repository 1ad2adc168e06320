// The one place through which the suite and the DSP composite file act on a DSP
// source as a whole. It keeps no data: every operation derives the source's
// name and folder from the composite file and works on disk and in the project.
// This part wires generated output into the project: simulation files, the
// behavioural simulation project lines, HDL stub and template names, and the
// constraint copy for the implementation.
#pragma once

#include <iosfwd>
#include <string>

class HDGUIStatus;
class HDSDspCompositeFile;

class HDSDspMgr {
public:
  constexpr HDSDspMgr() noexcept = default;
  virtual ~HDSDspMgr();
  HDSDspMgr(const HDSDspMgr&) = delete;
  HDSDspMgr& operator=(const HDSDspMgr&) = delete;

  // The singleton; built before any caller can reach it.
  static HDSDspMgr* getDSPMgr() { return &s_DSPMgr; }

  // Adds the files of the tool's simulation list (brindle/<lower-case name>.simset)
  // to the project's "sim_1" file set, creating the set (type 3) when it is
  // missing. A relative entry is taken from the source's folder, where the tool
  // runs. A null composite, or one outside a project, does nothing.
  void addSimSetFiles(HDSDspCompositeFile* composite, HDGUIStatus& status);
  // Writes one behavioural simulation project line per VHDL or Verilog member of
  // the composite that simulation uses. Throws HEXAll for a null composite
  // ("@39-68@") and, before anything is written, for a member the line format
  // cannot carry (see HDDASimPrjLine).
  void updateBehSimPrjFile(HDSDspCompositeFile* composite, std::ofstream& out);
  // dir/brindle/TOP_stub.vhd (or .v in a Verilog project), TOP being the
  // composite's top name, or `defaultTop` without a composite or top name.
  std::string getTopHdlSrcName(HDSDspCompositeFile* composite, std::string defaultTop, std::string dir);
  // dir/brindle/TOP.vho (or .veo), TOP as above.
  std::string getInstantiationTemplateName(HDSDspCompositeFile* composite, std::string defaultTop, std::string dir);
  // Copies data/NAME.ucf of the source to implementation/NAME.ncf when the
  // implementation folder exists and the target is missing or older; says what
  // it did in a message and never throws for a failed copy. A null composite
  // does nothing.
  void copyUcfConstrsForTopToNcf(HDSDspCompositeFile* composite);
  // The composite file is written by the composite itself; nothing to do here.
  void generateCompositeXmlFile(HDSDspCompositeFile* composite, const std::string& path);

  static HDSDspMgr s_DSPMgr;

private:
  std::string hdlName_(HDSDspCompositeFile* composite, const std::string& defaultTop, const std::string& dir,
                       const char* vhdlSuffix, const char* verilogSuffix) const;
};
