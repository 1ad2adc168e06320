#include "tools/common/WaveConversion.h"

#include <algorithm>
#include <iostream>
#include <new>
#include <sstream>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ToolFiles.h"
#include "tools/common/WaveInput.h"
#include "waveviewer/HDSWaAbstractData.h"
#include "waveviewer/HDSWaGtkwWriter.h"
#include "waveviewer/HDSWaConverter.h"
#include "waveviewer/HDSWaWcfgModel.h"
#include "waveviewer/HDSWaWdbWriter.h"

namespace {

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string quoted(const std::string& path) { return "'" + printable(path) + "'"; }

// The converter reports a failure on standard error; it is taken in here, to be told
// once, with the file it concerns.
class CaptureStderr {
public:
  CaptureStderr() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CaptureStderr() { std::cerr.rdbuf(old_); }
  std::string text() const { return text_.str(); }

private:
  std::ostringstream text_;
  std::streambuf* old_;
};

// One line of what the converter said: its line ends become blanks.
std::string oneLine(std::string t) {
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  std::replace(t.begin(), t.end(), '\n', ' ');
  return t;
}

void nameDatabase(WaveConversionRequest& r) {
  std::string base, inputDir;
  HUTFile(r.input).getBaseName(base);
  HUTFile(r.input).getParent(inputDir);
  if (r.database.empty()) {
    r.database = joinPath(inputDir, base + ".wdb");
  } else if (HUTFile(r.database).isDir() || r.database.back() == '/') {
    r.database = joinPath(r.database, base + ".wdb");
  }
  std::string name;
  HUTFile(r.database).getName(name);
  if (r.wcfg && name != base + ".wdb") {
    // The user wanted a database of another name or in another place: say how to get either.
    std::string how = "give that name or only the folder";
    if (!r.databaseOnlyOption.empty()) {
      how += ", or use " + r.databaseOnlyOption + " to write '" + printable(name) + "' without a wave configuration";
    }
    throw UsageError("the output must be named '" + printable(base) +
                     ".wdb', the name the wave configuration refers to it by: " + how);
  }
}

// No file a run writes may be the input, or another of its outputs, under whatever name
// or link: one would replace what another holds or what is being read. Nor may it be a
// device, pipe or socket: a configuration there would be read without end, and the
// writer leaves those alone anyway. A folder is left to the writer to report.
void refuseClashes(const std::string& input, const std::vector<std::string>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string& out = outputs[i];
    if (HUTFileUtils::isSameFile(input, out)) {
      throw UsageError("the output " + quoted(out) + " is the input file itself; name another output");
    }
    if (isSpecialFile(out)) {
      throw UsageError("the output " + quoted(out) + " is a device, pipe or socket, not a file; name another output");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (HUTFileUtils::isSameFile(outputs[j], out) || landsAt(outputs[j]) == landsAt(out)) {
        throw UsageError("the outputs " + quoted(outputs[j]) + " and " + quoted(out) +
                         " are one file (through a link); name another output");
      }
    }
  }
}

}  // namespace

WaveConversion::WaveConversion(WaveConversionRequest request) : request_(std::move(request)) {
  if (request_.input.empty()) throw UsageError("the input name is empty");
  if (request_.gtkw && !request_.wcfg) throw UsageError("a GTKWave save file needs the wave configuration");
  nameDatabase(request_);
  std::string base, dir;
  HUTFile(request_.input).getBaseName(base);
  HUTFile(request_.database).getParent(dir);
  if (request_.wcfg) wcfg_ = joinPath(dir, base + ".wcfg");
  if (request_.gtkw) gtkw_ = HDSWaGtkwWriter::getGtkwPath(wcfg_);
  refuseClashes(request_.input, outputs());
  std::string dump;
  HUTFile(request_.database).getFullPath(dump);
  if (request_.gtkw && !HDSWaGtkwWriter::canNameDump(dump)) {
    throw UsageError("a GTKWave save file cannot name the database " + quoted(dump) +
                     " (a quote or control character in its path)");
  }
  converter_ = std::make_unique<HDSWaConverter>(request_.input, request_.database);
  if (request_.noStream) converter_->setReading(HDSWaConverter::Reading::Records);
  converter_->setProgress([this](const std::string& stage) {
    stage_ = stage;
    if (listener_) listener_(stage);
  });
}

WaveConversion::~WaveConversion() = default;

std::vector<std::string> WaveConversion::outputs() const {
  std::vector<std::string> out = {request_.database};
  if (!wcfg_.empty()) out.push_back(wcfg_);
  if (!gtkw_.empty()) out.push_back(gtkw_);
  return out;
}

void WaveConversion::setStageListener(std::function<void(const std::string&)> listener) {
  listener_ = std::move(listener);
}

void WaveConversion::setByteProgress(std::function<void(std::uint64_t, std::uint64_t)> progress) {
  converter_->setByteProgress(std::move(progress));
}

void WaveConversion::setStopCheck(std::function<bool()> stopRequested) {
  converter_->setStopCheck(std::move(stopRequested));
}

std::string WaveConversion::fileOfStage(const std::string& stage) const {
  if (stage == "writing database") return request_.database;
  if (stage == "reading configuration" || stage == "writing configuration") return wcfg_;
  if (stage == "writing save file") return gtkw_;
  return request_.input;
}

// What a stage does, for the message that memory ran out while it did it.
std::string WaveConversion::doing_(const std::string& stage) {
  if (stage == "reading") return "reading the wave data";
  if (stage == "merging") return "merging the wave data's runs of ascending times";
  if (stage == "writing database") return "writing the waveform database";
  if (stage == "reading configuration") return "reading the earlier wave configuration";
  if (stage == "writing configuration") return "writing the wave configuration";
  if (stage == "writing save file") return "writing the GTKWave save file";
  return "converting";
}

bool WaveConversion::outOfMemory_() { return fail_("out of memory while " + doing_(stage_)); }

bool WaveConversion::fail_(const std::string& text) {
  failedFile_ = fileOfStage(stage_);
  failure_ = text;
  return false;
}

// The outputs are put in place together once all are written: a save file that cannot be
// written leaves the database and the configuration as they were, too.
bool WaveConversion::run() {
  // A database that cannot be written for want of its folder is told as such, before
  // the input is read.
  std::string folder;
  HUTFile(request_.database).getParent(folder);
  if (!HUTFile(folder).isDir()) {
    failedFile_ = request_.database;
    failure_ = "cannot write the waveform database: the folder " + quoted(folder) +
               (HUTFile(folder).exists() ? " is not a folder" : " does not exist");
    return false;
  }
  HUTAtomicFile::Hold outputs(this->outputs());
  if (!convert_() || (request_.gtkw && !writeSaveFile_())) return false;
  if (outputs.publish()) return true;
  stage_.clear();
  failedFile_ = outputs.failedTarget();
  failure_ = outputs.error();
  return false;
}

bool WaveConversion::convert_() {
  HDSWaConverter& conv = *converter_;
  int result = 0;
  std::string said;
  began_ = true;
  try {
    CaptureStderr capture;
    result = conv.convert(request_.wcfg);
    said = capture.text();
    converted_ = true;
  } catch (const HEXUserInterrupt& e) {
    stopped_ = true;
    return fail_(e.what());
  } catch (const std::bad_alloc&) {
    return outOfMemory_();
  } catch (const std::exception& e) {
    // A catalogue message says what went wrong, and a reading error where in the file on
    // its next line; a file that is not wave data at all is first named as such.
    fail_(e.what());
    if (failedFile_ == request_.input) failure_ = withWaveDataVerdict(request_.input, failure_);
    return false;
  }
  if (result != 0) {
    std::string line = said.empty() ? "the conversion failed" : oneLine(said);
    // The reason's first line goes with the converter's; a place in a file it names follows below.
    const std::string& reason = conv.getLastError();
    if (isOutOfMemoryText(reason)) return outOfMemory_();
    const std::size_t more = reason.find('\n');
    if (!reason.empty()) line += " (" + reason.substr(0, more) + ")";
    if (more != std::string::npos) line += "\n" + reason.substr(more + 1);
    return fail_(line);
  }
  notes_ = said;
  facts_.hasTimeTags = conv.getHasTimeTags();
  const auto stats = conv.getSampleStats();
  const auto& waves = conv.getWaves();
  for (std::size_t i = 0; i < waves.size(); ++i) {
    facts_.signals.push_back(signalFacts(*waves[i], stats[i].samples, stats[i].firstKey, stats[i].lastKey));
  }
  return true;
}

bool WaveConversion::writeSaveFile_() {
  std::string dump;
  HUTFile(request_.database).getFullPath(dump);
  stage_ = "writing save file";
  if (listener_) listener_(stage_);
  try {
    HDSWaGtkwWriter writer(converter_->getWcfgModel(), dump);
    double first = 0.0, last = 0.0;
    if (timeRange(facts_, first, last)) {
      writer.setTimeRange(HDSWaWdbWriter::toDatabaseTime(first, facts_.hasTimeTags),
                          HDSWaWdbWriter::toDatabaseTime(last, facts_.hasTimeTags));
    }
    writer.write();
  } catch (const std::bad_alloc&) {
    return outOfMemory_();
  } catch (const std::exception& e) {
    return fail_(e.what());
  }
  return true;
}
