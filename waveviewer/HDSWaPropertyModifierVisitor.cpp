/*
 * Sets display properties on each wave the walk reaches. Groups are descended, and array, scalar,
 * logic and other-scalar objects go to setProperties, which gathers name/value pairs and applies
 * them in one call on the configuration. A wave without a CellHeight property counts as new and
 * gets name display, row height, radix and style. An existing wave keeps those and only has its
 * fixed-point layout and colour set again. Counts of bridged waves and of described waves build up
 * across the walk.
 */
#include "waveviewer/HDSWaPropertyModifierVisitor.h"

#include <cmath>

#include "platform/wvd/SimBridgeObject.h"
#include "platform/wvd/WVDWaveConfiguration.h"
#include "waveviewer/HDSWaUtils.h"

namespace {

// A width and a fraction width from the file may lie anywhere in their range;
// their difference is taken without overflow.
std::string difference(std::int32_t width, std::int32_t fraction) {
  // For example, a width of 2147483647 and a fraction of -1 give 2147483648, which would overflow
  // in 32 bits.
  return std::to_string(static_cast<long long>(width) - static_cast<long long>(fraction));
}

std::string realType(const HDDspWaveProperties& wave) {
  // Floating point whenever the record is not fixed-point, whatever isSigned says.
  if (!wave.isFixedPoint) return "FLOATINGPOINTRADIX";
  return wave.isSigned ? "SIGNEDFIXEDPOINTRADIX" : "UNSIGNEDFIXEDPOINTRADIX";
}

}  // namespace

HDSWaPropertyModifierVisitor::HDSWaPropertyModifierVisitor(WVDAppInterface::WVDWaveConfiguration* c,
                                                           std::map<std::string, HDDspWaveProperties*> p,
                                                           std::map<double, HDDspClockProperties*> k)
    : config(c), properties(std::move(p)), clocks(std::move(k)) {}

HDSWaPropertyModifierVisitor::~HDSWaPropertyModifierVisitor() = default;

void HDSWaPropertyModifierVisitor::visitWVGroup(QS_Model::WVGroup& group) {
  for (int i = 0; i < group.getChildCount(); ++i) {
    if (QS_Model::WVDataObject* child = group.getChild(i)) child->accept(*this);
  }
}

void HDSWaPropertyModifierVisitor::setProperties(QS_Model::WVDataObject& object) {
  Pairs pairs;
  // A missing CellHeight is the sign that the wave has not been configured before.
  const bool isNew = object.getProperty("CellHeight") == nullptr;
  if (isNew) {
    pairs.emplace_back("DisplayName", "FullPathName");
    pairs.emplace_back("CellHeight", "50");
  }
  auto* wave = dynamic_cast<QS_Model::WVBridgeData*>(&object);
  // Only a wave bridged to a database signal is counted and can take properties from the file.
  SimBridge::IDataObj* signal = wave ? wave->getBridgedObject() : nullptr;
  if (signal) {
    ++waves_;
    const auto found = properties.find(object.getName());
    // The return skips the final set, so an unlisted wave gets none of its pairs, including the
    // new-wave ones already gathered.
    if (found == properties.end() || !found->second) return;
    ++described_;
    const HDDspWaveProperties& record = *found->second;
    const int width = signal->getBitWidth();
    // A new one-bit wave is shown in hex. For example, width 16 gives REALRADIX with analog hold
    // style, and width 70 gives binary digital.
    if (isNew && width < 2) {
      pairs.emplace_back("Radix", "HEXRADIX");
    } else if (isNew) {
      pairs.emplace_back("Radix", width < 65 ? "REALRADIX" : "BINARYRADIX");
      addNumberFormat_(record, pairs);
      if (width < 65) {
        pairs.emplace_back("WaveformStyle", "STYLE_ANALOG");
        pairs.emplace_back("AnalogInterpolation", "ANALOG_INTERPOLATION_HOLD");
      } else {
        pairs.emplace_back("WaveformStyle", "STYLE_DIGITAL");
      }
    } else if (width >= 2) {
      addNumberFormat_(record, pairs);
    }
    addColour_(record, pairs);
  }
  if (!pairs.empty()) config->setProperties({&object}, pairs);
}

void HDSWaPropertyModifierVisitor::addNumberFormat_(const HDDspWaveProperties& wave, Pairs& pairs) const {
  pairs.emplace_back("radix_realType", realType(wave));
  pairs.emplace_back("radix_fractionWidth", std::to_string(wave.fractionWidth));
  pairs.emplace_back("radix_otherWidth", difference(wave.width, wave.fractionWidth));
}

// With several clocks a wave takes its clock's colour; with one, only clocks are coloured (yellow).
void HDSWaPropertyModifierVisitor::addColour_(const HDDspWaveProperties& wave, Pairs& pairs) const {
  std::string colour;
  if (clocks.size() >= 2) {
    // NaN finds no record rather than whichever the map's order would give.
    const auto clock = std::isnan(wave.timeScale) ? clocks.end() : clocks.find(wave.timeScale);
    if (clock == clocks.end() || !clock->second) return;
    const std::uint32_t index = clock->second->index;
    // An index above 15 is passed as -1.
    colour = HDSWaUtils::getWaveColorStr(index <= 15 ? static_cast<int>(index) : -1);
  } else if (wave.isClock) {
    // Colour index 2 is used for a clock when there are fewer than two clock records.
    colour = HDSWaUtils::getWaveColorStr(2);
  } else {
    return;
  }
  pairs.emplace_back("CustomSignalColor", colour);
  pairs.emplace_back("UseCustomSignalColor", "true");
}
