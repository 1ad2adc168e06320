#include "waveviewer/HDSWaDefaultData.h"

#include <algorithm>

#include <boost/format.hpp>

#include "platform/msg/HEX.h"

HDSWaDefaultData::HDSWaDefaultData(HSTVector<HDSWaAbstractData*> waves) : waves_(std::move(waves)) {}

HDSWaAbstractData* HDSWaDefaultData::getWaveData(unsigned int scalarID) {
  if (waves_.empty()) throw HEXAlgException("getWaveData: No wave data is available");
  long long sum = 0;
  for (HDSWaAbstractData* wave : waves_) {
    sum += wave->getWidth();
    if (sum >= static_cast<long long>(scalarID)) return wave;
  }
  throw HEXAlgException((boost::format("getWaveData: bad scalarID %d") % scalarID).str());
}

void HDSWaDefaultData::getData(unsigned int scalarIndex, HDDspTimeDataPair& out) {
  if (waves_.empty()) throw HEXAlgException("getData: No wave data is available");
  long long before = 0;
  for (HDSWaAbstractData* wave : waves_) {
    const long long width = wave->getWidth();
    if (before + width > static_cast<long long>(scalarIndex)) {
      wave->getData(static_cast<int>(scalarIndex - before), out);
      return;
    }
    before += width;
  }
  throw HEXAlgException((boost::format("getData: bad scalarID %d") % scalarIndex).str());
}

double HDSWaDefaultData::getTotalSampleCount() {
  double total = 0.0;
  for (HDSWaAbstractData* wave : waves_) total = std::max(total, wave->getSampleCount());
  return total;
}

unsigned int HDSWaDefaultData::getTotalDataWidth() {
  unsigned int total = 0;
  for (HDSWaAbstractData* wave : waves_) {
    if (wave->getWidth() > 0) total += static_cast<unsigned int>(wave->getWidth());
  }
  return total;
}

unsigned int HDSWaDefaultData::getNetCount() {
  return static_cast<unsigned int>(
      std::count_if(waves_.begin(), waves_.end(), [](HDSWaAbstractData* w) { return w->getWidth() == 1; }));
}

unsigned int HDSWaDefaultData::getBusCount() {
  return static_cast<unsigned int>(
      std::count_if(waves_.begin(), waves_.end(), [](HDSWaAbstractData* w) { return w->getWidth() > 1; }));
}

template <typename Pred>
bool HDSWaDefaultData::findNth_(int index, Pred isKind, std::size_t& position, unsigned int& scalarID) const {
  int seen = 0;
  unsigned int before = 0;
  for (std::size_t i = 0; i < waves_.size(); ++i) {
    const int width = waves_[i]->getWidth();
    if (isKind(width)) {
      if (seen == index) {
        position = i;
        scalarID = before + 1;
        return true;
      }
      ++seen;
    }
    // Waves of width 0 or less add nothing to later scalar IDs.
    if (width > 0) before += static_cast<unsigned int>(width);
  }
  return false;
}

void HDSWaDefaultData::getNet(int netIndex, unsigned int& scalarID, std::string& scope, std::string& name) {
  std::size_t pos = 0;
  unsigned int id = 0;
  if (netIndex < 0 || !findNth_(netIndex, [](int w) { return w == 1; }, pos, id)) {
    throw HEXAlgException((boost::format("getNet: Net index %d not found") % netIndex).str());
  }
  scalarID = id;
  name = waves_[pos]->getName();
  stripScope(name, scope);
}

void HDSWaDefaultData::getBus(int busIndex, unsigned int& scalarID, std::string& scope, std::string& name,
                              std::string& fullName, int& msb, int& lsb) {
  std::size_t pos = 0;
  unsigned int id = 0;
  if (busIndex < 0 || !findNth_(busIndex, [](int w) { return w > 1; }, pos, id)) {
    throw HEXAlgException((boost::format("getBus: Bus index %d not found") % busIndex).str());
  }
  scalarID = id;
  name = waves_[pos]->getName();
  stripScope(name, scope);
  fullName = (boost::format("%s/%s") % scope % name).str();
  msb = waves_[pos]->getWidth() - 1;
  lsb = 0;
}

void HDSWaDefaultData::getNetBusInfo(HSTVector<HDDspNetInfo>&, HSTVector<HDDspBusInfo>&) {}

void HDSWaDefaultData::stripScope(std::string& name, std::string& scope) {
  const auto p = name.rfind('/');
  if (name.empty() || p == std::string::npos) return;
  scope = name.substr(0, p);
  name = name.substr(p + 1);
}
