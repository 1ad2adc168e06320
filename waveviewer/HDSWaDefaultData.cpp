/*
 * Presents a list of waves as one run of scalars, one per bit, wave after wave, for the database
 * writer. The constructor records running width sums and the places of width-1 nets and wider
 * buses once. getWaveData and getData then search those sums through firstReaching_, and getNet
 * and getBus index the recorded places.
 */
#include "waveviewer/HDSWaDefaultData.h"

#include <algorithm>

#include <boost/format.hpp>

#include "platform/msg/HEX.h"

HDSWaDefaultData::HDSWaDefaultData(HSTVector<HDSWaAbstractData*> waves) : waves_(std::move(waves)) {
  // For widths 1, 8, 0, 1, sums_ is 1, 9, 9, 10. The nets are wave 0 at ID 1 and wave 3 at ID 10,
  // the bus is wave 1 at ID 2, and totalWidth_ is 10.
  long long sum = 0;
  unsigned int before = 0;  // waves of width 0 or less add nothing to later scalar IDs
  sums_.reserve(waves_.size());
  for (std::size_t i = 0; i < waves_.size(); ++i) {
    const int width = waves_[i]->getWidth();
    sum += width;
    sums_.push_back(sum);
    // One negative width makes the sums non-monotonic, so firstReaching_ falls back to a linear
    // scan.
    ascending_ = ascending_ && width >= 0;
    if (width == 1) nets_.push_back(Place{i, before + 1});
    if (width > 1) buses_.push_back(Place{i, before + 1});
    if (width > 0) before += static_cast<unsigned int>(width);
  }
  totalWidth_ = before;
}

std::size_t HDSWaDefaultData::firstReaching_(long long scalar, bool after) const {
  // lower_bound gives the first sum at or above scalar, and upper_bound the first sum above it;
  // with sums 1, 9, 9, 10 and scalar 9, these are waves 1 and 3.
  if (ascending_) {
    const auto it = after ? std::upper_bound(sums_.begin(), sums_.end(), scalar)
                          : std::lower_bound(sums_.begin(), sums_.end(), scalar);
    return static_cast<std::size_t>(it - sums_.begin());
  }
  std::size_t i = 0;
  while (i < sums_.size() && (after ? sums_[i] <= scalar : sums_[i] < scalar)) ++i;
  return i;
}

HDSWaAbstractData* HDSWaDefaultData::getWaveData(unsigned int scalarID) {
  if (waves_.empty()) throw HEXAlgException("getWaveData: No wave data is available");
  // IDs here count from 1: with sums 1, 9, 9, 10, IDs 2 to 9 land on wave 1, and an ID above 10
  // throws.
  const std::size_t i = firstReaching_(scalarID, false);
  if (i == waves_.size()) throw HEXAlgException((boost::format("getWaveData: bad scalarID %d") % scalarID).str());
  return waves_[i];
}

void HDSWaDefaultData::getData(unsigned int scalarIndex, HDDspTimeDataPair& out) {
  if (waves_.empty()) throw HEXAlgException("getData: No wave data is available");
  // Indexes here count from 0, so the search is for the first sum past the index, which skips
  // zero-width waves. With sums 1, 9, 9, 10, index 9 lands on wave 3 as its bit 9 - 9 = 0.
  const std::size_t i = firstReaching_(scalarIndex, true);
  if (i == waves_.size()) throw HEXAlgException((boost::format("getData: bad scalarID %d") % scalarIndex).str());
  const long long before = i == 0 ? 0 : sums_[i - 1];
  waves_[i]->getData(static_cast<int>(static_cast<long long>(scalarIndex) - before), out);
}

double HDSWaDefaultData::getTotalSampleCount() {
  double total = 0.0;
  // This is the largest count among the waves, not their sum, and 0 when there are no waves.
  for (HDSWaAbstractData* wave : waves_) total = std::max(total, wave->getSampleCount());
  return total;
}

unsigned int HDSWaDefaultData::getTotalDataWidth() { return totalWidth_; }

unsigned int HDSWaDefaultData::getNetCount() { return static_cast<unsigned int>(nets_.size()); }

unsigned int HDSWaDefaultData::getBusCount() { return static_cast<unsigned int>(buses_.size()); }

void HDSWaDefaultData::getNet(int netIndex, unsigned int& scalarID, std::string& scope, std::string& name) {
  if (netIndex < 0 || static_cast<std::size_t>(netIndex) >= nets_.size()) {
    throw HEXAlgException((boost::format("getNet: Net index %d not found") % netIndex).str());
  }
  const Place& at = nets_[static_cast<std::size_t>(netIndex)];
  scalarID = at.scalarID;
  name = waves_[at.position]->getName();
  // With no "/" in the name, scope keeps whatever value the caller passed in.
  stripScope(name, scope);
}

void HDSWaDefaultData::getBus(int busIndex, unsigned int& scalarID, std::string& scope, std::string& name,
                              std::string& fullName, int& msb, int& lsb) {
  if (busIndex < 0 || static_cast<std::size_t>(busIndex) >= buses_.size()) {
    throw HEXAlgException((boost::format("getBus: Bus index %d not found") % busIndex).str());
  }
  const Place& at = buses_[static_cast<std::size_t>(busIndex)];
  scalarID = at.scalarID;
  name = waves_[at.position]->getName();
  stripScope(name, scope);
  fullName = (boost::format("%s/%s") % scope % name).str();
  // A bus of width 8 is reported as msb 7, lsb 0.
  msb = waves_[at.position]->getWidth() - 1;
  lsb = 0;
}

void HDSWaDefaultData::getNetBusInfo(HSTVector<HDDspNetInfo>&, HSTVector<HDDspBusInfo>&) {}

void HDSWaDefaultData::stripScope(std::string& name, std::string& scope) {
  const auto p = name.rfind('/');
  if (name.empty() || p == std::string::npos) return;
  scope = name.substr(0, p);
  name = name.substr(p + 1);
}
