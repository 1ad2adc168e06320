// The configured component of one IP instance: a core of the catalogue with a
// value for each of its parameters (the core's default until one is set).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/acg/HACGParamId.h"
#include "platform/acg/HRSBMoParamValue.h"

struct HACGCoreDef;
class HACGIPInst;

class HACGPComponent {
public:
  explicit HACGPComponent(std::shared_ptr<const HACGCoreDef> core);

  const HACGVersionedIdentifier& getIdentifier() const;
  const HACGCoreDef& getCoreDef() const { return *core_; }

  // The identifier of the parameter called `name`; not valid when the core has
  // no such parameter.
  HACGParamId findParameterId(const std::string& name) const;
  // The parameter names, in the catalogue's order.
  std::vector<std::string> getParameterNames() const;
  // Null when the core has no such parameter.
  const HRSBMoParamValue* getParameterValue(const std::string& name) const;
  const HRSBMoParamValue* getParameterValue(const HACGParamId& id) const;

private:
  friend class HACGIPInst;
  // Index of the parameter `id` names; -1 when it names none of this core's.
  int indexOf_(const HACGParamId& id) const;
  void setValue_(std::size_t index, HRSBMoParamValue value) { values_[index] = std::move(value); }

  std::shared_ptr<const HACGCoreDef> core_;
  std::vector<HRSBMoParamValue> values_;
};
