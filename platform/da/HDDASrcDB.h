// The source database of one project: its file sets and the project settings
// composite files consult (part, synthesis flow, target language, default library).
#pragma once

#include <memory>
#include <string>

class HACGIPMgr;
class HADAFileMgr;
class HDARPart;

class HDDASrcDB {
public:
  // The default library starts as the suite's "project.defaultLibrary".
  HDDASrcDB();
  ~HDDASrcDB();
  HDDASrcDB(const HDDASrcDB&) = delete;
  HDDASrcDB& operator=(const HDDASrcDB&) = delete;

  HADAFileMgr* getFileMgr() const { return fileMgr_.get(); }
  // The project's IP instances; lives as long as the project.
  HACGIPMgr* getIPMgr() const { return ipMgr_.get(); }

  // The open project that the suite's commands act on; null when none is open.
  // A database that is destroyed stops being the current one.
  static HDDASrcDB* getCurrent();
  static void setCurrent(HDDASrcDB* db);

  // Null when the project has no part yet.
  const HDARPart* getCurrentPart() const { return part_; }
  void setCurrentPart(const HDARPart* part) { part_ = part; }

  bool usesCurrentSynthesisFlow() const { return currentSynthFlow_; }
  void setUsesCurrentSynthesisFlow(bool v) { currentSynthFlow_ = v; }

  bool isTargetLangVerilog() const { return verilog_; }
  void setTargetLangVerilog(bool v) { verilog_ = v; }

  // The project's own folder; empty while the project has none (not saved yet).
  // Housekeeping of DSP sources never empties this folder or one that holds it.
  const std::string& getProjectDir() const { return projectDir_; }
  void setProjectDir(const std::string& dir) { projectDir_ = dir; }

  const std::string& getDefaultLibrary() const { return defaultLibrary_; }
  void setDefaultLibrary(const std::string& library) { defaultLibrary_ = library; }

private:
  std::unique_ptr<HADAFileMgr> fileMgr_;
  std::unique_ptr<HACGIPMgr> ipMgr_;
  const HDARPart* part_ = nullptr;
  bool currentSynthFlow_ = true;
  bool verilog_ = false;
  std::string defaultLibrary_;
  std::string projectDir_;
};
