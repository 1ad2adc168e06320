// One orderable device part: its full name, family, package, speed grade and
// the two further grade qualifiers (temperature and voltage).
#pragma once

#include <string>
#include <utility>

class HDPAArchFamily;

class HDARPart {
public:
  HDARPart(std::string name, const HDPAArchFamily* family, std::string device, std::string package,
           std::string speed, std::string tempGrade, std::string voltageGrade)
      : name_(std::move(name)),
        family_(family),
        device_(std::move(device)),
        package_(std::move(package)),
        speed_(std::move(speed)),
        tempGrade_(std::move(tempGrade)),
        voltageGrade_(std::move(voltageGrade)) {}

  // The full part name ("qd7l585tbga1157-3").
  const std::string& getName() const { return name_; }
  // Null when the part's family is unknown.
  const HDPAArchFamily* getFamily() const { return family_; }
  // The die without package and grades ("qd7l585t").
  const std::string& getDevice() const { return device_; }
  const std::string& getPackage() const { return package_; }
  // The speed grade ("-3").
  const std::string& getSpeed() const { return speed_; }
  // Empty when the part has none.
  const std::string& getTempGrade() const { return tempGrade_; }
  const std::string& getVoltageGrade() const { return voltageGrade_; }

  // 0 for the same part; otherwise the order of the two part names. With
  // `ignoreSpeed`, parts that differ only in their grades compare equal. A null
  // `other` orders after every part.
  int compare(const HDARPart* other, bool ignoreSpeed) const;

private:
  std::string name_;
  const HDPAArchFamily* family_;
  std::string device_;
  std::string package_;
  std::string speed_;
  std::string tempGrade_;
  std::string voltageGrade_;
};
