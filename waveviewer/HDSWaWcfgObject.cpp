/*
 * Implements a wave-configuration entry that points at one wave it does not own and reports that
 * wave's names, kind and radix. Every name and the type are read through wave_(), which throws
 * when no wave is set, so any such call on a default-constructed entry fails. A bus's names gain a
 * "[width-1:0]" range unless they already carry one.
 */
#include "waveviewer/HDSWaWcfgObject.h"

#include "platform/msg/HEX.h"
#include "waveviewer/HDSWaAbstractData.h"

HDSWaWcfgObject::HDSWaWcfgObject(HDSWaAbstractData* p) : probe(p) {
  if (!probe) throw HEXAlgException("HDSWaWcfgObject: NULL probe");
}

// The base is default-constructed, and copy then sets every field.
HDSWaWcfgObject::HDSWaWcfgObject(const HDSWaWcfgObject& other) : HDSWaIWcfgObject() { copy(other); }

HDSWaWcfgObject& HDSWaWcfgObject::operator=(const HDSWaWcfgObject& other) {
  if (this != &other) copy(other);
  return *this;
}

void HDSWaWcfgObject::copy(const HDSWaWcfgObject& other) {
  probe = other.probe;
  flag = other.flag;
  radix = other.radix;
}

// A default-constructed object (a slot grown by the model and never set) has no wave.
const HDSWaAbstractData& HDSWaWcfgObject::wave_() const {
  if (!probe) throw HEXAlgException("HDSWaWcfgObject: NULL probe");
  return *probe;
}

std::string HDSWaWcfgObject::getFullName() const { return wave_().getName(); }

std::string HDSWaWcfgObject::getDisplayName() const { return addBusSuffix_(wave_().getDisplayName()); }

std::string HDSWaWcfgObject::getElementName() const { return getObjectName(); }

std::string HDSWaWcfgObject::getObjectName() const { return addBusSuffix_(wave_().getName()); }

HDSWaIWcfgObject::TYPE HDSWaWcfgObject::getType() const {
  int width = wave_().getWidth();
  if (width == 1) return TYPE_LOGIC;
  // Width 8 gives TYPE_ARRAY, and width 0 or below gives TYPE_OTHER.
  return width < 1 ? TYPE_OTHER : TYPE_ARRAY;
}

// A name that already carries a range (any "[", ":" and "]") is left as the user wrote it.
std::string HDSWaWcfgObject::addBusSuffix_(const std::string& name) const {
  if (getType() != TYPE_ARRAY) return name;
  // The check is only that each of the three characters occurs somewhere in the name, whatever
  // their order.
  if (name.rfind('[') != std::string::npos && name.rfind(':') != std::string::npos &&
      name.rfind(']') != std::string::npos)
    return name;
  // For example, width 8 and name "top/data" give "top/data[7:0]".
  return name + "[" + std::to_string(wave_().getWidth() - 1) + ":0]";
}
