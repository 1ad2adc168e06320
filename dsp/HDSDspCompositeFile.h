// The project-side object of a DSP source: a composite source whose parent file
// is the MATLAB model, with a .bxml file beside it that records the generation
// state and the generated member files. The project database builds one for
// every DSP source and drives it through the hooks of its base.
#pragma once

#include <string>

#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDATypes.h"
#include "platform/msg/ComMsgMgrSrcHandle.h"
#include "platform/st/HSTVector.h"

class HADAFileSet;
class HDARPart;
class HDDASrcFile;
class HDGUIStatus;

class HDSDspCompositeFile : public HDDACompositeFile {
public:
  explicit HDSDspCompositeFile(HDDASrcFile* src);
  ~HDSDspCompositeFile() override;

  // A DSP source is always a submodule, never the project's top.
  bool canBeSetAsTop() const override { return false; }

  // Name, folder and model path of the source; the model is the .mdl when it
  // exists, otherwise the .slx (whether that exists or not). Throws HEXAll when
  // the source has no parent file or its path is empty.
  void getCompositeInfo(std::string& name, std::string& dir, std::string& modelPath) const;
  void determineXMLFileLocation_(std::string& out) const { out = getBxmlFileFullPath(); }
  // Empty when there is no parent file (or its path is empty).
  std::string getBxmlFileFullPath() const;
  std::string getBxmlFileDir() const;
  std::string getBxmlFileBaseName() const;

  // The model was saved after the .bxml file (equal times are not stale).
  bool isMdlFileStaled() const;
  // The source's part differs from the project's (or either is unknown).
  bool isPartChanged() const;
  bool isVHDLPAProjectTopLang() const;
  // The folder of the project the source is in; empty when it is in none or the project has no folder.
  std::string getProjectDir() const;
  // With `readFile`, from the Generation lines of the .bxml file on disk (names
  // and states compared exactly); otherwise from the loaded targets.
  bool dspBxmlIsGenerated(std::string target, bool readFile);
  // Whether `line` as a whole is a generation line: blanks, "<", blanks,
  // "Generation", blanks, Name="N" blanks State="S" blanks Timestamp=" then
  // anything up to a final "/>" and blanks ("blank" being the space class of the
  // current locale). N and S are taken as long as the rest still fits, as a
  // greedy pattern would take them; the work grows with the line's length only.
  static bool matchGenerationLine(const std::string& line, std::string& name, std::string& state);
  void setMdlGenerationStaled(const std::string& target);

  bool needGenerateDspChildCompositeFile(const std::string& target);
  // Generates the member composites once after scoped IPs were created.
  void generateDspChildCompositeFiles(const HSTVector<std::string>& targets, HDGUIStatus& status);
  void setGenerateScopedIP() { generateScopedIP_ = true; }
  bool getGenerateScopedIP() const { return generateScopedIP_; }

  // Writes the .bxml file; an error to write it is thrown, so a result is always true.
  bool writeBxmlFile(bool fireEvent);
  bool addSrcFile(const std::string& path, HDDATypes::SFTId type, HDGUIStatus& status);
  // Removes the member of that file name; a scoped IP's folder goes with it when
  // it lies strictly inside the source's folder and on its file system. Throws
  // HEXAll (and changes nothing) when that folder is refused as a working folder.
  bool delSrcFile(std::string fileName);
  // Removes that member as above; false when it is not one.
  bool delSrcFile(HDDASrcFile* entry);
  void removeSimsetFiles(std::string fileSetName, HSTVector<std::string>& files);
  // Takes out of every file set of the project the files this source's
  // generations added (a user's file of the same name stays).
  void removeAddedFiles();
  void getPAProjectSettings(std::string& family, std::string& device, std::string& speed, std::string& package,
                            std::string& synthTool, std::string& language, std::string& synthStrategy,
                            std::string& implStrategy);
  // Imports the scoped IPs the DSP tool listed for the DSP source at `path` in
  // `fileSet` (see HDSDspUtils::createScopedIPs); false when the set holds no
  // DSP source there or there was nothing to import.
  static bool createScopedIPs(HADAFileSet* fileSet, std::string path, HDGUIStatus& status);

  // Records a generation that has just succeeded: every target generated, with
  // the time and the project's part it was generated for, written to the .bxml
  // file (which is then no older than the model).
  void recordGeneration();
  // Records a generation that failed or was stopped: the state is read again
  // from the .bxml file, every target becomes not generated and the members
  // whose files are gone (the scoped IPs removed before the tool ran) are
  // dropped, in the .bxml file too. A .bxml that cannot be read is left as it is.
  void recordFailedGeneration();
  // Records that the model changed after its output was generated (the DSP tool
  // saved it while it was open): every generated target becomes stale, in the
  // .bxml file too. Nothing is written when no target was generated.
  void recordModelChange();

  // Handed to the DSP source manager (HDSDspMgr) with this source.
  bool generateTopHdlSrc(const std::string& a, const HDARPart* part, std::string& out, HDGUIStatus& status);
  bool generateInstantiationTemplate(const std::string& a, const HDARPart* part, bool b, std::string& out,
                                     HDGUIStatus& status);
  // A whole generation with a test bench; `files` is not filled.
  bool generateTestBench(HSTVector<std::string>& files, HDGUIStatus& status);
  // A new DSP source `name` in `dir` (see HDSDspMgr::createMdlFile); `modelPath` is then its model.
  static void createDSPSource(const std::string& name, const std::string& dir, const std::string& language,
                              const HDARPart* part, std::string& modelPath, HDGUIStatus& status,
                              std::string importModel);
  static void openDSPSource(std::string& name, std::string& dir, HDGUIStatus& status);
  static void importDSPSource(std::string& name, std::string& dir, std::string& modelFile, HDGUIStatus& status);

protected:
  void _refresh_(bool fireEvent, bool partial) override;
  bool _copyToAndUpdate_(const std::string& destDir, const std::string& fromPrefix,
                         const std::string& toPrefix) override;
  // One whole generation when `force` is set or "Synthesis" is not generated
  // (the names are not consulted otherwise). True when it succeeded or none was
  // needed; false when it failed or was stopped.
  bool _generateFor_(const HSTVector<std::string>& targets, HDGUIStatus& status, bool force) override;
  // One whole reset when the list names Synthesis, Implementation, Simulation or All.
  void _reset_(const HSTVector<std::string>& targets, HDGUIStatus& status) override;
  // Opens the model in the DSP tool; false when the user stopped it.
  bool _launchExternalEditor_(HDGUIStatus& status) override;
  void _updateBehSimPrjFile_(std::ofstream&) override {}
  void _updateBehSimDoFile_(std::ofstream&) override {}
  void _updateSimLibIniFile_(std::ofstream&) override {}
  void _updateSimCmdFile_(std::ofstream&) override {}
  void _processAdditionalSimFiles_(const HADAFileSet*, const std::string&) override {}
  void _validate_(HDGUIStatus&, const HDARPart*) override {}
  void _setSubDesignPart_(std::string& part) override;
  HDDATypes::GenerationState _getGeneratedStateFor_(const std::string& target) override;

private:
  ComMsgMgrSrcHandle msgHandle_;
  bool generateScopedIP_ = false;
};
