// The wave-configuration entry of one wave: a small value that points at the
// wave (not owned) and carries the radix it is shown in.
#pragma once

#include <string>

#include "waveviewer/HDSWaIWcfgObject.h"

class HDSWaAbstractData;

class HDSWaWcfgObject : public HDSWaIWcfgObject {
public:
  HDSWaWcfgObject() = default;
  // Throws HEXAlgException "HDSWaWcfgObject: NULL probe" for a null wave.
  explicit HDSWaWcfgObject(HDSWaAbstractData* probe);
  HDSWaWcfgObject(const HDSWaWcfgObject& other);
  HDSWaWcfgObject& operator=(const HDSWaWcfgObject& other);
  ~HDSWaWcfgObject() override = default;

  void copy(const HDSWaWcfgObject& other);

  std::string getFullName() const override;
  // Full name, and display name, with "[width-1:0]" added to a bus that has no range yet.
  std::string getDisplayName() const override;
  std::string getElementName() const override;
  std::string getObjectName() const override;
  TYPE getType() const override;
  bool getFlag() const override { return flag; }
  RADIX getRadix() const override { return radix; }

  HDSWaAbstractData* getProbe() const { return probe; }
  void setRadix(RADIX r) { radix = r; }

private:
  std::string addBusSuffix_(const std::string& name) const;
  const HDSWaAbstractData& wave_() const;

  HDSWaAbstractData* probe = nullptr;
  bool flag = false;
  RADIX radix = RADIX_HEX;
};
