// A wave with settable properties for the wave-configuration tests, and a
// flat rendering of an XML tree that shows the element sequence line by line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/st/HSTVector.h"
#include "platform/xml/HXMLWInterface.h"
#include "waveviewer/HDSWaAbstractData.h"

struct TestWave : HDSWaAbstractData {
  std::string name, display;
  int width = 1, fraction = 0;
  bool isSigned_ = false, fixed = false, floating = false;
  double period = 1.0, step = 10.0;
  unsigned long long bits = 0;  // the value a test database gives the wave
  HSTMap<double, HDDspDataValidPair*> none;

  TestWave(std::string n, int w) : name(std::move(n)), display(name), width(w) {}
  std::string getName() const override { return name; }
  std::string getDisplayName() const override { return display; }
  int getWidth() const override { return width; }
  int getFractionWidth() const override { return fraction; }
  bool isSigned() const override { return isSigned_; }
  bool isFixedPoint() const override { return fixed; }
  bool isFloatingPoint() const override { return floating; }
  bool getFlag6() const override { return false; }
  bool getFlag7() const override { return false; }
  bool isClock() const override { return false; }
  double getSamplePeriod() const override { return period; }
  double getClockPeriod() const override { return 0; }
  double getSampleCount() const override { return 1; }
  double getTimeScale() const override { return step; }
  void getData(int, HDDspTimeDataPair&) const override {}
  const HSTMap<double, HDDspDataValidPair*>& getSamples() const override { return none; }
};

// Owns the waves and hands out the raw list the model takes.
struct TestWaves {
  std::vector<std::unique_ptr<TestWave>> owned;
  TestWave& add(const std::string& name, int width) {
    owned.push_back(std::make_unique<TestWave>(name, width));
    return *owned.back();
  }
  HSTVector<HDSWaAbstractData*> list() const {
    HSTVector<HDSWaAbstractData*> out;
    for (const auto& w : owned) out.push_back(w.get());
    return out;
  }
};

// One line per element, depth-first: indentation, tag, attributes in order, then ": text" when it has text.
inline void flattenXml(const HXMLWElement& e, std::vector<std::string>& out, int depth = 0) {
  std::string line(static_cast<std::size_t>(depth) * 2, ' ');
  line += e.getTagName();
  for (int i = 0; i < e.getAttrCount(); ++i)
    line += std::string(" ") + e.getAttrName(i) + "=" + e.getAttrValue(e.getAttrName(i));
  std::string text = e.getText();
  bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
  if (!blank) line += ": " + text;
  out.push_back(line);
  if (const auto* children = e.getChildList())
    for (const auto& c : *children) flattenXml(*c, out, depth + 1);
}

inline std::vector<std::string> flattenXmlFile(const std::string& path) {
  std::vector<std::string> out;
  flattenXml(*HXMLWInterface::readFromFile(path), out);
  return out;
}
