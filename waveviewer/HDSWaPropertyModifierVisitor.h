// Walks a live wave configuration and gives each wave the display conventions
// that the converted .wcfg carries: name display and row height for a wave
// new to them, radix, fixed-point layout and analog style from the wave's
// property record, and the colour of its clock.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "platform/wvd/QSDataObject.h"
#include "waveviewer/HDDspWaveData.h"

namespace WVDAppInterface {
class WVDWaveConfiguration;
}

class HDSWaPropertyModifierVisitor : public QS_Model::WVDataObjectVisitor {
public:
  // The records are read, not owned; they outlive the walk.
  HDSWaPropertyModifierVisitor(WVDAppInterface::WVDWaveConfiguration* config,
                               std::map<std::string, HDDspWaveProperties*> properties,
                               std::map<double, HDDspClockProperties*> clocks);
  ~HDSWaPropertyModifierVisitor() override;

  void visitWVDataObject(QS_Model::WVDataObject&) override {}
  void visitWVNull(QS_Model::WVNull&) override {}
  void visitWVDivider(QS_Model::WVDivider&) override {}
  void visitWVCompound(QS_Model::WVCompound&) override {}
  void visitWVVBus(QS_Model::WVVBus&) override {}
  // Depth-first, in child order.
  void visitWVGroup(QS_Model::WVGroup& group) override;
  void visitWVArray(QS_Model::WVArray& object) override { setProperties(object); }
  void visitWVScalar(QS_Model::WVScalar& object) override { setProperties(object); }
  void visitWVLogic(QS_Model::WVLogic& object) override { setProperties(object); }
  void visitWVOtherScalar(QS_Model::WVOtherScalar& object) override { setProperties(object); }
  void visitWVBridgeData(QS_Model::WVBridgeData&) override {}

  // Collects the object's pairs and sets them in one call. A wave that the
  // property file does not list gets none; a wave whose clock has no record gets no colour.
  void setProperties(QS_Model::WVDataObject& object);

  // Of the waves visited that show a signal of the database: how many, and how many of
  // them the property records describe.
  std::size_t getWaveCount() const { return waves_; }
  std::size_t getDescribedCount() const { return described_; }

private:
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  void addNumberFormat_(const HDDspWaveProperties& wave, Pairs& pairs) const;
  void addColour_(const HDDspWaveProperties& wave, Pairs& pairs) const;

  WVDAppInterface::WVDWaveConfiguration* config;
  std::map<std::string, HDDspWaveProperties*> properties;
  std::map<double, HDDspClockProperties*> clocks;
  std::size_t waves_ = 0;
  std::size_t described_ = 0;
};
