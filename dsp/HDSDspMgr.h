// The one place through which the suite and the DSP composite file act on a DSP
// source as a whole: creating, importing, opening, generating and resetting it
// through the DSP tool, and wiring what the tool generated into the project
// (simulation files, the behavioural simulation project lines, HDL stub and
// template names, the constraint copy for the implementation). It keeps no
// data: every operation derives the source's name and folder from the
// composite file and works on disk and in the project.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/da/HDDATypes.h"
#include "platform/st/HSTVector.h"

class HDARPart;
class HDDASrcDB;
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

  // A new DSP source `name` in the working folder `dir`: the folder is emptied
  // of an earlier source of that name (only through the checked working folder:
  // "/", the home folder, the open project's folder or a folder holding one of
  // them, and a non-empty folder without name.bxml are refused with an error
  // naming it), then the DSP tool makes the model, from `importModel` when that
  // is not empty. The simulation files the tool listed (brindle/name.simset, or
  // with the name in lower case, which is what the tool writes) are added to
  // "sim_1" as the new source's (addCreatedSimFiles). False (and `modelPath` empty) when
  // the tool run was stopped; otherwise `modelPath` is the new model. Throws
  // HEXAll for an empty name, an existing model of that name ("@39-102@%s",
  // before anything is touched), a refused folder, and what the tool driving throws.
  bool createMdlFile(const std::string& name, const std::string& dir, const std::string& language,
                     const HDARPart* part, std::string& modelPath, HDGUIStatus& status, std::string importModel);
  // Copies `modelFile` into the emptied working folder `dir` as name.EXT and
  // opens it in the DSP tool. The folder is checked as createMdlFile checks it;
  // an existing model of that name in it, or a model to import that lies inside
  // it or is a link to a file there (emptying the folder could remove it), is
  // refused before anything is touched. Ends quietly when the user stopped the tool.
  void importDSPSource(HDSDspCompositeFile* composite, std::string& name, std::string& dir, std::string& modelFile,
                       HDGUIStatus& status);
  // Opens the model dir/name.mdl (or .slx) in the DSP tool, then brings the
  // project up to date (refresh, child composite files, simulation files).
  void openDSPSource(HDSDspCompositeFile* composite, std::string& name, std::string& dir, HDGUIStatus& status);
  void launchExternalEditor(HDSDspCompositeFile* composite, HDGUIStatus& status);
  // Generates the HDL of the source (with a test bench when `files` is not
  // null; the list is not filled). On success the generation is recorded in the
  // .bxml file and the project brought up to date. A generation that fails or is
  // stopped leaves every target not generated and only members and "sim_1"
  // files that exist (the previous scoped IPs are removed before the tool runs).
  // A source whose .bxml cannot be read is refused ("@39-441@%s%s"), and so is a
  // second job on a source while one runs on it ("@39-443@%s", the tool's
  // callback asking for one). `target` is not used.
  bool generateFor(HDSDspCompositeFile* composite, HDDATypes::GenerationTarget target, HDGUIStatus& status,
                   HSTVector<std::string>* files);
  bool generateTestBench(HDSDspCompositeFile* composite, HSTVector<std::string>& files, HDGUIStatus& status);
  // Removes the generated data of the source (HDSDspUtils::cleanUpBrindle) and
  // refreshes the composite; throws HEXAll "@39-82@" when that failed.
  void reset(HDSDspCompositeFile* composite, HDDATypes::GenerationTarget target, HDGUIStatus& status);
  bool isBrindleMatlabAvaiable(HDSDspCompositeFile* composite);
  bool createScopedIPs(std::string dir, std::string baseName, HDSDspCompositeFile* composite, HDGUIStatus* status);
  // Adds the files of the list the tool wrote at create time to the "sim_1" file set
  // of `project` (making the set, type 3, when it is missing), marked as added by the
  // source whose model is `model`, as a generation marks its files. A file already in
  // the set stays as it is, and one that does not exist or whose kind the project does
  // not know is left out. Nothing happens without a project or entries.
  static void addCreatedSimFiles(HDDASrcDB* project, const std::string& model,
                                 const HSTVector<std::string>& entries);

  // Makes the files of the tool's simulation list (brindle/<lower-case name>.simset)
  // the files the source has in the project's "sim_1" file set, creating the set
  // (type 3) when it is missing: listed files join it in the list's order, files
  // an earlier generation of the source added that the list no longer names
  // leave it. A file the user added stays the user's, listed or not. A relative
  // entry is taken from the source's folder, where the tool runs. A null
  // composite, or one outside a project, does nothing.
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
  // `out` is the stub (or template) of the source; when it is missing the source
  // is generated first. True when the file exists then. The unnamed arguments are not used.
  bool generateTopHdlSrc(HDSDspCompositeFile* composite, const std::string&, const HDARPart*, std::string& out,
                         HDGUIStatus& status);
  bool generateInstantiationTemplate(HDSDspCompositeFile* composite, const std::string&, const HDARPart*, bool,
                                     std::string& out, HDGUIStatus& status);
  // Copies data/NAME.ucf of the source to implementation/NAME.ncf when the
  // implementation folder exists and the target is missing or older; says what
  // it did in a message and never throws for a failed copy. A null composite
  // does nothing.
  void copyUcfConstrsForTopToNcf(HDSDspCompositeFile* composite);
  // The composite file is written by the composite itself; nothing to do here.
  void generateCompositeXmlFile(HDSDspCompositeFile* composite, const std::string& path);

  static HDSDspMgr s_DSPMgr;

private:
  // After a successful open, edit or generation: the composite refreshed from
  // its .bxml file, its child composites generated, the simulation files added.
  // With `generated`, the generation is recorded in the .bxml file after the refresh.
  void complete_(HDSDspCompositeFile* composite, HDGUIStatus& status, bool generated);
  // The edit hand-over shared by import, open and the external editor.
  bool edit_(HDSDspCompositeFile* composite, const std::string& name, const std::string& dir, HDGUIStatus& status,
             const char* failedId);
  // After a generation that failed or was stopped: recorded as not generated, and
  // what the source added to "sim_1" kept only where its file still exists.
  void abandonGeneration_(HDSDspCompositeFile* composite);
  void dropGoneSimSetFiles_(HDSDspCompositeFile* composite);
  bool generateHdlFile_(HDSDspCompositeFile* composite, std::string& out, HDGUIStatus& status, bool stub);
  std::string hdlName_(HDSDspCompositeFile* composite, const std::string& defaultTop, const std::string& dir,
                       const char* vhdlSuffix, const char* verilogSuffix) const;
};
