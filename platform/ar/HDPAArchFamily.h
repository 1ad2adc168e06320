// A device family (a marketing name over one architecture).
#pragma once

#include <string>
#include <utility>

class HDPAArch;

class HDPAArchFamily {
public:
  HDPAArchFamily(std::string name, const HDPAArch* arch) : name_(std::move(name)), arch_(arch) {}

  const std::string& getName() const { return name_; }
  // Null when the family's architecture is not known.
  const HDPAArch* getArch() const { return arch_; }

private:
  std::string name_;
  const HDPAArch* arch_;
};
