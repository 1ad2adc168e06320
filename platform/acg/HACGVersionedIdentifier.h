// The identity of an IP core in the suite's catalogue: vendor, library, name and
// version, written "vendor:library:name:version".
#pragma once

#include <string>

class HACGVersionedIdentifier {
public:
  HACGVersionedIdentifier() = default;
  // Read from the written form; isValid() tells whether it had exactly four
  // non-empty parts.
  explicit HACGVersionedIdentifier(const std::string& vlnv);
  HACGVersionedIdentifier(std::string vendor, std::string library, std::string name, std::string version);

  bool isValid() const;
  const std::string& getVendor() const { return vendor_; }
  const std::string& getLibrary() const { return library_; }
  const std::string& getName() const { return name_; }
  const std::string& getVersion() const { return version_; }
  // "vendor:library:name:version"; for an invalid identifier the text it was read from.
  std::string toString() const;

  bool operator==(const HACGVersionedIdentifier& o) const;
  bool operator!=(const HACGVersionedIdentifier& o) const { return !(*this == o); }
  bool operator<(const HACGVersionedIdentifier& o) const;

private:
  std::string vendor_;
  std::string library_;
  std::string name_;
  std::string version_;
  std::string text_;
  bool valid_ = false;
};
