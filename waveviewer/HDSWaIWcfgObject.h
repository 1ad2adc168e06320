// One wave as the wave configuration lists it: its names in the viewer, its
// kind and the radix its values are shown in.
#pragma once

#include <string>

class HDSWaIWcfgObject {
public:
  enum RADIX {
    RADIX_NONE = 0,
    RADIX_BINARY = 1,
    RADIX_HEX = 2,
    RADIX_SIGNED_DEC = 3,
    RADIX_UNSIGNED_DEC = 4,
    RADIX_OCTAL = 5,
    RADIX_ASCII = 6,
    RADIX_DEFAULT = 7
  };
  enum TYPE { TYPE_LOGIC = 0, TYPE_ARRAY = 1, TYPE_OTHER = 2 };

  virtual std::string getFullName() const = 0;
  virtual std::string getDisplayName() const = 0;
  virtual std::string getElementName() const = 0;
  virtual std::string getObjectName() const = 0;
  virtual TYPE getType() const = 0;
  virtual bool getFlag() const = 0;
  virtual RADIX getRadix() const = 0;
  virtual ~HDSWaIWcfgObject() = default;
};
