// The catalogue of device parts the suite knows, looked up by part name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ar/HDARPart.h"
#include "platform/ar/HDPAArch.h"
#include "platform/ar/HDPAArchFamily.h"

class HARPartMgr {
public:
  static HARPartMgr* getGlobal();

  // Null for an unknown or empty name; names compare without regard to case.
  const HDARPart* getPart(const std::string& name) const;
  // The part a new project gets when none is given (qd7l585tbga1157-3): the one
  // the DSP tool's settings stand for when a project names no part.
  const HDARPart* getDefaultPart() const { return parts_.front().get(); }
  const std::vector<std::unique_ptr<HDARPart>>& getParts() const { return parts_; }

private:
  HARPartMgr();

  std::vector<std::unique_ptr<HDPAArch>> archs_;
  std::vector<std::unique_ptr<HDPAArchFamily>> families_;
  std::vector<std::unique_ptr<HDARPart>> parts_;
};
