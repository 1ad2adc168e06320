// A device architecture: its identifier (the name the DSP tool knows the
// family by) and whether it is of the newer generation, whose parts carry
// extra grade qualifiers in their speed text.
#pragma once

#include <string>
#include <utility>

class HDPAArch {
public:
  HDPAArch(std::string id, bool newer) : id_(std::move(id)), newer_(newer) {}

  const std::string& getId() const { return id_; }
  // Whether the architecture is of the newer generation. The flag admits
  // architectures announced but not released; the table holds none of those.
  bool is8orNewer(bool /*includeAnnounced*/) const { return newer_; }

private:
  std::string id_;
  bool newer_;
};
