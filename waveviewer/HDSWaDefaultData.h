// The scalar view over a list of waves, as the waveform database writer walks it.
// It does not own the waves.
#pragma once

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
  template <typename Pred>
  bool findNth_(int index, Pred isKind, std::size_t& position, unsigned int& scalarID) const;

  HSTVector<HDSWaAbstractData*> waves_;
};
