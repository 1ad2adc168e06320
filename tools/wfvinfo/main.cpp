// wfvinfo: reads DSP wave data files (.wfv, text or binary) and prints a summary of
// each: its signals, sample counts and time range in the units wfv2wdb reports. It
// streams each file and keeps no samples, so its memory does not grow with the file.
#include <exception>
#include <iostream>
#include <string>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ToolFiles.h"
#include "tools/common/WaveInput.h"
#include "tools/common/WaveSummary.h"
#include "waveviewer/HDSWaUtils.h"
#include "waveviewer/HDSWaWfvReader.h"
#include "waveviewer/HDSWaWfvStream.h"

namespace {

void fail(const std::string& path, const std::string& text) {
  std::cerr << "wfvinfo: " << printable(path) << ": " << text << std::endl;
}

// The facts of every signal of the file as the records would hold them, counted while
// the file streams by; through the records themselves only for a file that cannot be
// streamed. Both read and check the file alike.
WaveFileFacts readFacts(const std::string& path) {
  HDSWaWfvReader::requireFile(path);
  WaveFileFacts facts;
  bool useFullPathName = false;
  HDSWaWfvStream stream(path);
  if (stream.open()) {
    HDDspWaveRecords records;
    stream.readDescriptions(records.list, facts.hasTimeTags, useFullPathName);
    const HDSWaWfvStream::Pass pass = stream.readSamples(nullptr);
    stream.warnIfCutShort();
    if (pass == HDSWaWfvStream::Pass::NeedsMerge) stream.merge(nullptr);
    const auto& stats = stream.getStats();
    for (std::size_t i = 0; i < records.list.size(); ++i) {
      facts.signals.push_back(signalFacts(*records.list[i], stats[i].samples, stats[i].firstKey, stats[i].lastKey));
    }
    return facts;
  }
  HDDspWaveRecords records;
  HDSWaUtils::getDataFromFile(path, records.list, facts.hasTimeTags, useFullPathName);
  for (const HDDspWaveData* w : records.list) facts.signals.push_back(signalFacts(*w));
  return facts;
}

bool summarise(const std::string& path) {
  const std::string problem = inputFileProblem(path);
  if (!problem.empty()) {
    fail(path, "cannot read the wave data file: " + problem);
    return false;
  }
  try {
    std::cout << fileReport(path, readFacts(path)) << std::flush;
    return true;
  } catch (const std::bad_alloc&) {
    fail(path, "out of memory while reading the wave data");
  } catch (const std::exception& e) {
    fail(path, withWaveDataVerdict(path, e.what()));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl("wfvinfo", "[options] FILE.wfv...",
                 "Prints a summary of each DSP wave data file (.wfv, text or binary): the signals\n"
                 "with their width, number format, sample count and time range. Times are\n"
                 "picoseconds in a file with time tags and sample steps without, as wfv2wdb\n"
                 "reports them; a clock's samples are synthesised from its description.");
  cl.operands(1, static_cast<std::size_t>(-1), "FILE.wfv");
  cl.epilogue("Exit status: 0 every file was read, 1 a file could not be read, 2 usage error.");
  if (!cl.parse(argc, argv)) return cl.exitStatus();
  ComMsgMgr::setEcho(false);  // errors are reported once, below, with the file name
  int status = 0;
  for (const std::string& path : cl.operandList()) {
    if (!summarise(path)) status = 1;
  }
  return status;
}
