// The scalar view over a list of waves, as the waveform database writer walks it.
// It does not own the waves. Their widths are taken once, when the view is made, so
// that finding the n-th net or bus, or the wave of a scalar, does not walk the list
// again: the writer asks for every one of them in turn.
#pragma once

#include <cstddef>
#include <vector>

#include <boost/noncopyable.hpp>

#include "waveviewer/HDSWaIData.h"

class HDSWaDefaultData : public HDSWaIData, private boost::noncopyable {
public:
  explicit HDSWaDefaultData(HSTVector<HDSWaAbstractData*> waves);
  ~HDSWaDefaultData() override = default;

  int getTimeExponent() override { return -12; }
  HDSWaAbstractData* getWaveData(unsigned int scalarID) override;
  void getData(unsigned int scalarIndex, HDDspTimeDataPair& out) override;
  double getTotalSampleCount() override;
  unsigned int getTotalDataWidth() override;
  unsigned int getNetCount() override;
  void getNet(int netIndex, unsigned int& scalarID, std::string& scope, std::string& name) override;
  unsigned int getBusCount() override;
  void getBus(int busIndex, unsigned int& scalarID, std::string& scope, std::string& name, std::string& fullName,
              int& msb, int& lsb) override;
  void getNetBusInfo(HSTVector<HDDspNetInfo>& nets, HSTVector<HDDspBusInfo>& buses) override;

  // Splits "a/b/c" at its last "/" into scope "a/b" and name "c"; a name without "/" is left alone.
  static void stripScope(std::string& name, std::string& scope);

  const HSTVector<HDSWaAbstractData*>& getWaves() const { return waves_; }

private:
  // The position in the list of the `index`-th wave whose width passes `isKind`,
  // and the scalar ID of its first bit; false when there are not that many.
  struct Place {
    std::size_t position;    // in the list of waves
    unsigned int scalarID;  // of its first bit
  };
  // The first wave whose running sum of widths reaches past `scalar` (`after`) or to it.
  std::size_t firstReaching_(long long scalar, bool after) const;

  HSTVector<HDSWaAbstractData*> waves_;
  std::vector<long long> sums_;  // running sums of the widths, wave by wave
  bool ascending_ = true;        // no width below 0, so that sums_ can be searched
  std::vector<Place> nets_;
  std::vector<Place> buses_;
  unsigned int totalWidth_ = 0;
};
