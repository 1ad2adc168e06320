// The scalar view of a set of waves: every bit of every wave laid end to end and
// numbered, split into nets (one-bit waves) and buses (wider waves), the way the
// waveform database declares them.
#pragma once

#include <string>

#include "platform/st/HSTVector.h"
#include "waveviewer/HDSWaAbstractData.h"

// Named by getNetBusInfo only; nothing fills them.
struct HDDspNetInfo {};
struct HDDspBusInfo {};

class HDSWaIData {
public:
  virtual int getTimeExponent() = 0;
  // The wave that holds scalar ID `scalarID` (1-based).
  virtual HDSWaAbstractData* getWaveData(unsigned int scalarID) = 0;
  // The samples of the scalar with 0-based index `scalarIndex`.
  virtual void getData(unsigned int scalarIndex, HDDspTimeDataPair& out) = 0;
  virtual double getTotalSampleCount() = 0;
  virtual unsigned int getTotalDataWidth() = 0;
  virtual unsigned int getNetCount() = 0;
  virtual void getNet(int netIndex, unsigned int& scalarID, std::string& scope, std::string& name) = 0;
  virtual unsigned int getBusCount() = 0;
  virtual void getBus(int busIndex, unsigned int& scalarID, std::string& scope, std::string& name,
                      std::string& fullName, int& msb, int& lsb) = 0;
  virtual ~HDSWaIData() = default;
  virtual void getNetBusInfo(HSTVector<HDDspNetInfo>& nets, HSTVector<HDDspBusInfo>& buses) = 0;
};
