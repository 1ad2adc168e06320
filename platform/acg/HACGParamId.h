// Names one parameter of one IP core, as HACGPComponent::findParameterId finds
// it; the key of a map of parameter values. A default-made identifier, or one
// for a name the core does not have, is not valid.
#pragma once

#include <string>
#include <tuple>
#include <utility>

#include "platform/acg/HACGVersionedIdentifier.h"

class HACGParamId {
public:
  HACGParamId() = default;
  HACGParamId(HACGVersionedIdentifier core, std::string name) : core_(std::move(core)), name_(std::move(name)) {}

  bool isValid() const { return core_.isValid() && !name_.empty(); }
  const HACGVersionedIdentifier& getCore() const { return core_; }
  const std::string& getName() const { return name_; }

  bool operator==(const HACGParamId& o) const { return core_ == o.core_ && name_ == o.name_; }
  bool operator<(const HACGParamId& o) const { return std::tie(core_, name_) < std::tie(o.core_, o.name_); }

private:
  HACGVersionedIdentifier core_;
  std::string name_;
};
