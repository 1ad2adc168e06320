// The base of composite source files: a project source that stands for a group
// of generated member files and carries generation targets with states. The
// database drives it through the public operations, each of which runs a hook
// that a kind of composite file overrides.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/da/HDDAGenerationTarget.h"
#include "platform/da/HDDATypes.h"
#include "platform/st/HSTVector.h"

class HADAFileSet;
class HDARPart;
class HDDASrcDB;
class HDDASrcFile;
class HDDASrcFileIter;
class HDDASrcFileType;
class HDDASrcFilter;
class HDGUIStatus;

class HDDACompositeFile {
public:
  explicit HDDACompositeFile(HDDASrcFile* src);
  virtual ~HDDACompositeFile();
  HDDACompositeFile(const HDDACompositeFile&) = delete;
  HDDACompositeFile& operator=(const HDDACompositeFile&) = delete;

  // Every target is in the generated state (and there is at least one).
  virtual bool isFullyGenerated() const;
  // Whether the project may make this composite its top; stored in the composite file.
  virtual bool canBeSetAsTop() const { return canBeSetAsTop_; }

  virtual void updateBehSimPrjFile(std::ofstream& out) { _updateBehSimPrjFile_(out); }
  virtual void updateBehSimDoFile(std::ofstream& out) { _updateBehSimDoFile_(out); }
  virtual void updateSimLibIniFile(std::ofstream& out) { _updateSimLibIniFile_(out); }
  virtual void updateSimCmdFile(std::ofstream& out) { _updateSimCmdFile_(out); }
  virtual void processAdditionalSimFiles(const HADAFileSet* fileSet, const std::string& dir) {
    _processAdditionalSimFiles_(fileSet, dir);
  }

  // Reloads the composite from its own file. The second flag is for kinds that
  // can refresh partially; none here does. A file that cannot be read throws
  // (HEXAll); the composite is then empty and getLoadError() says why until a
  // refresh succeeds.
  void refresh(bool fireEvent, bool partial);
  // Why the composite's own file could not be read at the last refresh; empty
  // when it was read (or there was none to read).
  const std::string& getLoadError() const { return loadError_; }
  bool copyToAndUpdate(const std::string& destDir, const std::string& fromPrefix, const std::string& toPrefix);
  bool generateFor(const HSTVector<std::string>& targets, HDGUIStatus& status, bool force);
  void reset(const HSTVector<std::string>& targets, HDGUIStatus& status);
  bool launchExternalEditor(HDGUIStatus& status);
  // The state of the named target. The second flag asks for the stored state
  // only; false lets the composite's kind decide (e.g. detect stale output).
  HDDATypes::GenerationState getGeneratedStateFor(const std::string& target, bool storedOnly);
  void validate(HDGUIStatus& status, const HDARPart* part);
  void setSubDesignPart(const std::string& part);

  // Generation targets.
  HDDAGenerationTarget* getGenerationTarget(const std::string& name);
  HDDAGenerationTarget* getGenerationTarget(HDDATypes::GenerationTarget target);
  const std::vector<std::unique_ptr<HDDAGenerationTarget>>& getGenerationTargets() const { return targets_; }

  // Member files, in the order they were added. The iterator is the caller's to delete.
  HDDASrcFileIter* createSrcFileIter(const HDDASrcFilter* filter, bool includeSelf) const;
  std::size_t getNumSrcFiles() const { return files_.size(); }

  const std::string& getCompositeFileTopName() const { return topName_; }
  const std::string& getDescription() const { return description_; }
  // The part the composite was generated for; the project's part when it has none of its own.
  std::string getSubDesignPart() const;
  // The part recorded on the composite itself; empty when it follows the project.
  const std::string& getOwnSubDesignPart() const { return ownPart_; }

  HDDASrcFile* getParentSrcFile() const { return src_; }
  // How often the suite's views were told that the composite changed.
  unsigned getChangeEventCount() const { return changeEvents_; }

protected:
  virtual void _refresh_(bool fireEvent, bool partial);
  virtual bool _copyToAndUpdate_(const std::string& destDir, const std::string& fromPrefix,
                                 const std::string& toPrefix);
  virtual bool _generateFor_(const HSTVector<std::string>& targets, HDGUIStatus& status, bool force);
  virtual void _reset_(const HSTVector<std::string>& targets, HDGUIStatus& status);
  virtual bool _launchExternalEditor_(HDGUIStatus& status);
  virtual void _updateBehSimPrjFile_(std::ofstream&) {}
  virtual void _updateBehSimDoFile_(std::ofstream&) {}
  virtual void _updateSimLibIniFile_(std::ofstream&) {}
  virtual void _updateSimCmdFile_(std::ofstream&) {}
  virtual void _processAdditionalSimFiles_(const HADAFileSet*, const std::string&) {}
  virtual void _validate_(HDGUIStatus&, const HDARPart*) {}
  virtual void _setSubDesignPart_(std::string& part);
  virtual HDDATypes::GenerationState _getGeneratedStateFor_(const std::string& target);

  HDDASrcFile* getParentSrcFile_() const { return src_; }
  HDDASrcFile* getAssociatedSrcFile_() const { return src_; }
  // The project's source database; null when the composite is not in a project.
  HDDASrcDB* getSrcDB_() const;

  void setCompositeFileTopName_(const std::string& name) { topName_ = name; }
  void setDescription_(const std::string& text) { description_ = text; }
  void setOwnSubDesignPart_(const std::string& part) { ownPart_ = part; }
  void setCanBeSetAsTop_(bool v) { canBeSetAsTop_ = v; }
  // Drops targets and members; with `all` also the top name, description and part.
  void resetComposite_(bool all);
  // The existing target of that value, or a new one in state 0.
  HDDAGenerationTarget* addGenerationTarget_(HDDATypes::GenerationTarget target);
  HDDAGenerationTarget* addGenerationTarget_(int target) {
    return addGenerationTarget_(static_cast<HDDATypes::GenerationTarget>(target));
  }
  // The new member; null when `type` is null or a member of that path exists.
  HDDASrcFile* addSrcFile_(const std::string& path, const HDDASrcFileType* type, bool notify);
  // Removes and destroys the member; false when it is not a member.
  bool delSrcFile_(HDDASrcFile* file);
  void fireCompositeChangeEvent_() { ++changeEvents_; }

private:
  friend class HDDACompositeFileXMLParser;

  bool isInOwnerChain_(const std::string& path) const;

  HDDASrcFile* src_;
  std::string topName_;
  std::string description_;
  std::string ownPart_;
  bool canBeSetAsTop_ = true;
  std::vector<std::unique_ptr<HDDAGenerationTarget>> targets_;
  std::vector<std::unique_ptr<HDDASrcFile>> files_;
  // The members' paths, so that adding a member stays a constant-time check
  // however many there are (a composite file may list tens of thousands).
  std::unordered_set<std::string> paths_;
  unsigned changeEvents_ = 0;
  std::string loadError_;
};
