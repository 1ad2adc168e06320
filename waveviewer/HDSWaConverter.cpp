#include "waveviewer/HDSWaConverter.h"

#include <exception>
#include <iostream>

#include "platform/ut/HUTFile.h"
#include "waveviewer/HDSWaDataGenerator.h"
#include "waveviewer/HDSWaDefaultData.h"
#include "waveviewer/HDSWaUtils.h"
#include "waveviewer/HDSWaWcfgModel.h"
#include "waveviewer/HDSWaWcfgWriter.h"
#include "waveviewer/HDSWaWdbWriter.h"

HDSWaConverter::HDSWaConverter(std::string wfvPath, std::string wdbPath)
    : wfvPath(std::move(wfvPath)), wdbPath(std::move(wdbPath)) {}

HDSWaConverter::~HDSWaConverter() { release_(); }

void HDSWaConverter::release_() {
  // Records that a failed read left without a wave still hold their sample pairs.
  for (std::size_t i = waves.size(); i < waveData.size(); ++i) deleteSamples(*waveData[i]);
  for (HDDspWaveData* record : waveData) delete record;
  for (HDSWaAbstractData* wave : waves) delete wave;
  delete wcfgModel;
  wcfgModel = nullptr;
  waveData.clear();
  waves.clear();
  hasTimeTags = false;
  useFullPathName = true;
  started = false;
}

void HDSWaConverter::report_(const std::string& line) const { std::cerr << line << std::endl; }

void HDSWaConverter::stage_(const char* name) const {
  if (progress) progress(name);
}

bool HDSWaConverter::begin_() {
  if (started) {
    // Converting again would wrap every record a second time and duplicate the waves.
    report_("This converter has already converted '" + wfvPath +
            "'. Please use a new converter to convert the file again.");
    return false;
  }
  HUTFile wfv(wfvPath);
  if (!wfv.exists() || !wfv.isFile()) {
    report_("Could not find wave data .wfv file. Please check your .wfv file to make sure it is valid.");
    return false;
  }
  return true;
}

int HDSWaConverter::convert(bool writeWcfg) {
  if (!begin_()) return -1;
  std::string base, parent;
  HUTFile(wfvPath).getBaseName(base);
  HUTFile(wdbPath).getParent(parent);

  started = true;
  stage_("reading");
  HDSWaUtils::getDataFromFile(wfvPath, waveData, hasTimeTags, useFullPathName);
  // The waves take the records' samples over: a second copy of the keys would only
  // double the memory of the largest structure of the conversion.
  waves.reserve(waveData.size());
  for (HDDspWaveData* record : waveData) waves.push_back(HDSWaDataGenerator::adopt(record));
  if (!wcfgModel) wcfgModel = new HDSWaWcfgModel(waves);

  double total = 0.0;
  const bool written = writeDatabase_(base, parent, total, [this](HDSWaDefaultData& view) {
    HDSWaWdbWriter writer(wdbPath, &view);
    writer.write(hasTimeTags, true);
    writer.getWdbFile();
  });
  return written ? writeConfigurationSteps_(writeWcfg, total) : -1;
}

int HDSWaConverter::writeConfigurationSteps_(bool writeWcfg, double total) {
  if (!writeWcfg) return 0;
  if (total < 0.0) {
    report_("Error when trying to write out the wcfg file. Please check your .wfv file to make sure the data is valid.");
    return -1;
  }
  return readConfiguration_() && writeConfiguration_() ? 0 : -1;
}

bool HDSWaConverter::writeDatabase_(const std::string& base, const std::string& parent, double& total,
                                    const std::function<void(HDSWaDefaultData& view)>& write) {
  HDSWaDefaultData defaultData(waves);
  try {
    stage_("writing database");
    write(defaultData);
    total = defaultData.getTotalSampleCount();
    wcfgModel->setWdbPath(base + ".wdb");
    // The earlier configuration is read only when a new one is written over it.
    wcfgModel->assignWcfgPath(parent + "/" + base + ".wcfg");
    wcfgModel->setTopModules({base});
  } catch (const std::exception& e) {
    lastError = e.what();
    report_("Error when trying to write out the wdb file. Please make sure you have permission to write to the "
            "wavedata directory.");
    return false;
  }
  return true;
}

// An earlier configuration at the target path is read so that the user's settings carry
// over; one that cannot be read stops the conversion and is left as it is.
bool HDSWaConverter::readConfiguration_() {
  const std::string path = wcfgModel->getWcfgPath();
  try {
    // Only an earlier configuration that is there to read is a stage of its own.
    HUTFile earlier(path);
    if (earlier.exists() && earlier.isFile()) stage_("reading configuration");
    wcfgModel->setWcfgPath(path);
  } catch (const std::exception& e) {
    lastError = e.what();
    report_("Error when trying to read the existing wcfg file. Please check that it is a valid wave configuration, "
            "or remove it; it has been left as it is.");
    return false;
  }
  return true;
}

bool HDSWaConverter::writeConfiguration_() {
  try {
    stage_("writing configuration");
    HDSWaWcfgWriter writer(wcfgModel);
    writer.write(hasTimeTags, useFullPathName);
  } catch (const std::exception& e) {
    lastError = e.what();
    report_("Error when trying to write out the wcfg file. Please make sure you have permission to write to the "
            "wavedata directory.");
    return false;
  }
  return true;
}
