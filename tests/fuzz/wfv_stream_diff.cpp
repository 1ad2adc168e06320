// Differential fuzz target: any bytes as a .wfv file, converted by the converter as
// it streams (its default, reading ahead on a second thread), as it streams on one
// thread, as it streams when its runs and pieces are bounded tightly (so that a file
// whose times go back is sorted in pieces of a few samples) and its read-ahead hands
// over a sample or three at a time, and through records. All must end alike (the same result, the same exception text,
// the same lines on standard error and messages) and leave the same .wdb and .wcfg,
// byte for byte; a difference stops the fuzzer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/msg/ComMsgMgr.h"
#include "waveviewer/HDSWaConverter.h"
#include "waveviewer/HDSWaWfvStream.h"

namespace {

std::string gDir;
const char* gWay = "streamed";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(none)";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  std::string result;
  std::string err;
  std::string messages;
  std::string wdb;
  std::string wcfg;
};

// One conversion, with nothing left from an earlier one: both ways run on the same
// paths, so that their words can be compared as they are.
template <typename Convert>
Outcome convertIn(const std::string& wfv, Convert convert) {
  const std::string& dir = gDir;
  ::unlink((dir + "/in.wdb").c_str());
  ::unlink((dir + "/in.wcfg").c_str());
  Outcome o;
  std::ostringstream err;
  std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
  ComMsgMgr::clearLog();
  try {
    o.result = std::to_string(convert(wfv, dir + "/in.wdb"));
  } catch (const std::exception& e) {
    o.result = std::string("exception: ") + e.what();
  }
  std::cerr.rdbuf(old);
  o.err = err.str();
  for (const ComMsgMgrInstance& m : ComMsgMgr::getLog()) o.messages += m.format() + "\n";
  o.wdb = readAll(dir + "/in.wdb");
  o.wcfg = readAll(dir + "/in.wcfg");
  return o;
}

void require(bool same, const char* what, const std::string& a, const std::string& b) {
  if (same) return;
  std::fprintf(stderr, "%s and records differ in %s:\n--- streamed\n%s\n--- records\n%s\n", gWay, what, a.c_str(),
               b.c_str());
  std::abort();
}

void removeDir() {
  std::error_code ec;
  std::filesystem::remove_all(gDir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string pattern = (std::filesystem::temp_directory_path() / "wfvstreamfuzz-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) std::abort();
  gDir = name.data();
  std::atexit(removeDir);
  // Clocks of a few bytes may claim millions of samples; the records would take seconds for each.
  ::setenv("DSPPLUGIN_WFV_CLOCK_SAMPLES", "20000", 1);
  ComMsgMgr::setEcho(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (gDir.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
  const std::string wfv = gDir + "/in.wfv";
  {
    std::ofstream out(wfv, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const Outcome records = convertIn(wfv, [](const std::string& in, const std::string& wdb) {
    HDSWaConverter conv(in, wdb);
    conv.setReading(HDSWaConverter::Reading::Records);
    return conv.convert(true);
  });
  struct Way {
    const char* what;
    std::size_t runs, pieceSamples;              // 0: the converter's own bounds
    std::optional<HDSWaWfvStream::ReadAhead> ahead;
  };
  const Way ways[] = {
      {"streamed", 0, 0, HDSWaWfvStream::ReadAhead{}},
      {"streamed on one thread", 0, 0, std::nullopt},
      {"in pieces, read ahead a sample at a time", 1, 3, HDSWaWfvStream::ReadAhead{1, 1, 1}},
      {"in pieces, read ahead in blocks of three", 1, 3, HDSWaWfvStream::ReadAhead{3, 5, 2}},
  };
  for (const Way& way : ways) {
    const Outcome o = convertIn(wfv, [&way](const std::string& in, const std::string& wdb) {
      HDSWaConverter conv(in, wdb);
      if (way.runs) conv.setSortLimits(way.runs, way.pieceSamples);
      conv.setReadAhead(way.ahead);
      return conv.convert(true);
    });
    gWay = way.what;
    require(o.result == records.result, "the result", o.result, records.result);
    require(o.err == records.err, "standard error", o.err, records.err);
    require(o.messages == records.messages, "the messages", o.messages, records.messages);
    require(o.wdb == records.wdb, "the .wdb", o.wdb.substr(0, 2000), records.wdb.substr(0, 2000));
    require(o.wcfg == records.wcfg, "the .wcfg", o.wcfg, records.wcfg);
  }
  return 0;
}
