/*
 * Parses or assembles a vendor:library:name:version identity and records whether all four parts
 * are non-empty and free of colons. Equality and ordering use that validity flag and the joined
 * text.
 */
#include "platform/acg/HACGVersionedIdentifier.h"

#include <tuple>
#include <vector>

namespace {
// A part containing a colon would change how the joined text splits, so it makes the identity
// invalid.
bool validPart(const std::string& s) { return !s.empty() && s.find(':') == std::string::npos; }
}  // namespace

HACGVersionedIdentifier::HACGVersionedIdentifier(const std::string& vlnv) : text_(vlnv) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Splits on every colon and keeps empty pieces. "a::c:d" gives four parts, one empty, so it is
  // invalid; "a:b:c" gives three, and the fields stay empty.
  while (true) {
    const std::size_t colon = vlnv.find(':', start);
    parts.push_back(vlnv.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // With any other part count, the four fields stay empty and valid_ stays false, while text_
  // keeps the input for toString.
  if (parts.size() != 4) return;
  vendor_ = parts[0];
  library_ = parts[1];
  name_ = parts[2];
  version_ = parts[3];
  valid_ = validPart(vendor_) && validPart(library_) && validPart(name_) && validPart(version_);
}

HACGVersionedIdentifier::HACGVersionedIdentifier(std::string vendor, std::string library, std::string name,
                                                 std::string version)
    : vendor_(std::move(vendor)), library_(std::move(library)), name_(std::move(name)), version_(std::move(version)) {
  valid_ = validPart(vendor_) && validPart(library_) && validPart(name_) && validPart(version_);
  // Here text_ equals the joined form, so toString gives the same text whether or not the parts
  // are valid.
  text_ = vendor_ + ":" + library_ + ":" + name_ + ":" + version_;
}

bool HACGVersionedIdentifier::isValid() const { return valid_; }

std::string HACGVersionedIdentifier::toString() const {
  return valid_ ? vendor_ + ":" + library_ + ":" + name_ + ":" + version_ : text_;
}

bool HACGVersionedIdentifier::operator==(const HACGVersionedIdentifier& o) const {
  // Invalid identities compare by the text they were made from, and a valid identity never equals
  // an invalid one.
  return valid_ == o.valid_ && toString() == o.toString();
}

bool HACGVersionedIdentifier::operator<(const HACGVersionedIdentifier& o) const {
  // Valid identities sort before invalid ones, then by text.
  return std::make_tuple(!valid_, toString()) < std::make_tuple(!o.valid_, o.toString());
}
