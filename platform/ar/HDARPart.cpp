/*
 * Compares parts by name, or by device then package when speed is ignored, always without regard
 * to case.
 */
#include "platform/ar/HDARPart.h"

#include "platform/st/HSTStringUtils.h"

namespace {
// Reduces the string comparison to -1, 0 or 1.
int order(const std::string& a, const std::string& b) {
  const int c = HSTStringUtils::to_lower(a).compare(HSTStringUtils::to_lower(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
}  // namespace

int HDARPart::compare(const HDARPart* other, bool ignoreSpeed) const {
  // A null other sorts after this part, and the same object compares equal without looking at any
  // names.
  if (other == nullptr) return -1;
  if (other == this) return 0;
  // Two parts with the same device and package but a different speed or grade compare equal here.
  if (ignoreSpeed) {
    const int byDevice = order(device_, other->device_);
    return byDevice != 0 ? byDevice : order(package_, other->package_);
  }
  return order(name_, other->name_);
}
