/*
 * Walks the configuration's tree depth first and gathers every wave into a set ordered by name,
 * then signal, so a wave inside a group is listed as well as top-level ones.
 */
#include "platform/wvd/QSModel.h"

#include "platform/wvd/SimBridgeObject.h"

namespace QS_Model {

namespace {

void collectWaves(const WVDataObject& object, std::set<IDesignManager::SelectedObject>& objects) {
  if (const auto* wave = dynamic_cast<const WVBridgeData*>(&object)) {
    objects.insert(IDesignManager::SelectedObject{wave->getBridgedObject(), wave->getName()});
  }
  // A group or bus contributes nothing itself, only its children; the set drops an entry whose
  // name and signal are both already present.
  for (int i = 0; i < object.getChildCount(); ++i) collectWaves(*object.getChild(i), objects);
}

}  // namespace

WVDataObject* Configuration::getChild(int index) const {
  if (index < 0 || index >= getChildCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

void Model::getObjectSet(std::set<IDesignManager::SelectedObject>& objects) const {
  for (int i = 0; i < configuration_.getChildCount(); ++i) collectWaves(*configuration_.getChild(i), objects);
}

}  // namespace QS_Model
