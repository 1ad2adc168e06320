/*
 * Pairs the core definition shared with the catalogue with one value per core parameter,
 * index-aligned with core_->params. Lookups by name or by HACGParamId both resolve to that index
 * through the core's findParam.
 */
#include "platform/acg/HACGPComponent.h"

#include "platform/acg/HACGCatalog.h"

HACGPComponent::HACGPComponent(std::shared_ptr<const HACGCoreDef> core) : core_(std::move(core)) {
  // Each value starts as the parameter's default with the default source, keeping values_ the same
  // length as params.
  for (const HACGParamDef& p : core_->params) values_.emplace_back(p.defaultValue, HRSBMoParamValue::SOURCE_DEFAULT);
}

const HACGVersionedIdentifier& HACGPComponent::getIdentifier() const { return core_->id; }

HACGParamId HACGPComponent::findParameterId(const std::string& name) const {
  // Only checks that the parameter exists. The id carries the core's identity so that indexOf_ can
  // reject an id from another core.
  return core_->findParam(name) >= 0 ? HACGParamId(core_->id, name) : HACGParamId();
}

std::vector<std::string> HACGPComponent::getParameterNames() const {
  std::vector<std::string> out;
  for (const HACGParamDef& p : core_->params) out.push_back(p.name);
  return out;
}

const HRSBMoParamValue* HACGPComponent::getParameterValue(const std::string& name) const {
  const int i = core_->findParam(name);
  return i < 0 ? nullptr : &values_[static_cast<std::size_t>(i)];
}

const HRSBMoParamValue* HACGPComponent::getParameterValue(const HACGParamId& id) const {
  const int i = indexOf_(id);
  return i < 0 ? nullptr : &values_[static_cast<std::size_t>(i)];
}

int HACGPComponent::indexOf_(const HACGParamId& id) const {
  // An id of another core gives -1, even when the parameter name matches.
  if (!id.isValid() || id.getCore() != core_->id) return -1;
  return core_->findParam(id.getName());
}
