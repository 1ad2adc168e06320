// A live wave configuration of the viewer: the ordered tree of waves shown from
// one waveform database, with their display properties and the user time unit.
// Changes bracketed by beginMacro/endMacro form one step, and the last step can
// be taken back. WVDWaveConfigurationFile reads one from a .wdb and a .wcfg and
// saves it as a .wcfg.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/wvd/QSModel.h"
#include "platform/wvd/RSDWaveDesignManager.h"

class HDGUIStatus;

namespace WVDAppInterface {

class WVDWaveDatabase;

// Display properties that a task gives the waves it adds.
struct WVDTaskOptions {
  std::vector<std::pair<std::string, std::string>> properties;
};

// How waves that are added are shown: with the task's display properties, or,
// without task options, with none, so that the viewer's defaults apply.
class WVDWaveDisplayOption {
public:
  WVDWaveDisplayOption(const WVDTaskOptions* taskOptions, bool isDefault);
  const std::vector<std::pair<std::string, std::string>>& getProperties() const { return properties_; }
  bool isDefault() const { return isDefault_; }

private:
  std::vector<std::pair<std::string, std::string>> properties_;
  bool isDefault_;
};

class WVDWaveConfiguration {
public:
  using PropertyList = std::vector<std::pair<std::string, std::string>>;

  // An empty configuration of `database` (not null), which it owns. Its database
  // reference names the database's top-level scopes as top modules.
  explicit WVDWaveConfiguration(std::unique_ptr<WVDWaveDatabase> database);
  virtual ~WVDWaveConfiguration();
  WVDWaveConfiguration(const WVDWaveConfiguration&) = delete;
  WVDWaveConfiguration& operator=(const WVDWaveConfiguration&) = delete;

  QS_Model::Model* getQSModel() { return &model_; }
  const QS_Model::Model* getQSModel() const { return &model_; }
  WVDWaveDatabase& getDatabase() const { return *database_; }
  // The design manager the model resolves names with: a base one of the
  // configuration's own unless another is set (not owned; null puts the own one back).
  void setDesignManager(QS_Model::IDesignManager* manager);

  // Macros nest; the changes made until the outermost endMacro form one step.
  // An endMacro without an open macro does nothing.
  virtual void beginMacro();
  virtual void endMacro();
  bool isInMacro() const { return macroDepth_ > 0; }
  // Whether there is a step to take back: the last macro that changed
  // something, or the last change made outside a macro.
  bool canUndo() const { return macroDepth_ == 0 && !lastStep_.empty(); }
  // Takes the last step back. One step only; false when there is none or a macro is open.
  bool undo();

  long long getUserUnit() const { return model_.getConfiguration()->getUserUnit(); }
  virtual void setUserUnit(long long unit);
  // Adds a wave for each signal of `objects`, and for each signal directly inside
  // each scope of `objects`, at top-level row `position` (-1: at the end), with the
  // option's display properties. The objects are the configuration's database's;
  // null ones are skipped. `expandDepth`, `select` and `status` concern the
  // viewer's window, which this configuration does not have.
  virtual void addWave(const std::vector<SimBridge::IObject*>& objects, int position, int expandDepth, bool select,
                       const WVDWaveDisplayOption& option, HDGUIStatus* status);
  // Sets each named property of each object to its value, in order. Throws
  // HEXAlgException, changing nothing, when an object is not one of this configuration's.
  virtual void setProperties(const std::vector<QS_Model::WVDataObject*>& objects, const PropertyList& properties);

private:
  friend class WVDWaveConfigurationFile;

  struct Change {
    enum class Kind { Property, UserUnit, Added };
    explicit Change(Kind k) : kind(k) {}
    Kind kind;
    QS_Model::WVDataObject* object = nullptr;
    std::string name;
    std::optional<std::string> oldValue;
    long long oldUnit = 0;
  };

  void openStep_();
  void closeStep_();
  // Puts `object` (with everything it holds) under `parent` (null: the top level)
  // at `position` (-1: at the end). Not a change of its own: used when loading and adding.
  QS_Model::WVDataObject* insert_(QS_Model::WVDataObject* parent, int position,
                                  std::unique_ptr<QS_Model::WVDataObject> object);
  void register_(const QS_Model::WVDataObject& object);
  void removeTopLevel_(QS_Model::WVDataObject* object);
  void revert_(const Change& change);

  std::unique_ptr<WVDWaveDatabase> database_;
  RSDData::RSDWaveDesignManager ownManager_;
  QS_Model::Model model_;
  std::unordered_set<const QS_Model::WVDataObject*> objects_;  // every object of the tree
  int macroDepth_ = 0;
  std::vector<Change> currentStep_;  // changes of the step being made
  std::vector<Change> lastStep_;   // the last completed step
  // What a configuration file held that this model does not: viewer state and
  // top-level elements of other kinds, written back when it is saved.
  std::vector<boost::shared_ptr<HXMLWElement>> fileStateExtras_;
  std::vector<boost::shared_ptr<HXMLWElement>> fileExtras_;
};

}  // namespace WVDAppInterface
