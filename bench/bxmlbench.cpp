// bxmlbench: how the time to read a DSP source's composite file grows with what
// is in it, on inputs made to be slow.
//
//   members  a .bxml with 10,000 to 40,000 member files, read into a composite
//            (HDDAUtils::parseCompositeXmlFile) and written back; the time per
//            member must stay flat as the count grows (linear), not double with it.
//   project  a project file listing 10,000 to 40,000 source files, read into a
//            project database (HDDAProjectFile::read) and written back as text;
//            again the time per file must stay flat.
//   line     the generation-line matcher (HDSDspCompositeFile::matchGenerationLine)
//            on hostile lines of 2,400 to 19,200 characters that look like a
//            generation line almost everywhere and match nowhere. With --reference
//            the same lines also go through a backtracking matcher of the pattern
//            the lines are defined by, to show what the linear matcher saves.
//
// Each figure is the best of --repeat runs (the machine is shared and noisy).
#include <stdlib.h>

#include <algorithm>
#include <boost/xpressive/xpressive_static.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchTiming.h"
#include "dsp/HDSDspCompositeFile.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDAProjectFile.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDAUtils.h"

namespace fs = std::filesystem;

namespace {

using bench::bestSeconds;

std::string bxmlWithMembers(int count) {
  std::string text =
      "<Root MajorVersion=\"0\" MinorVersion=\"18\">\n"
      "<CompositeFile CompositeFileTopName=\"filt\" CanBeSetAsTop=\"false\" CanDisplayChildGraph=\"true\">\n"
      "<Generation Name=\"SYNTHESIS\" State=\"GENERATED\" Timestamp=\"1700000000\"/>\n"
      "<FileCollection Name=\"SOURCES\" Type=\"SOURCES\">\n";
  for (int i = 0; i < count; ++i) {
    text += "<File Name=\"brindle/gen/unit_" + std::to_string(i) +
            ".vhd\" Type=\"VHDL\">\n"
            "<Properties IsEditable=\"false\" IsVisible=\"true\" Timestamp=\"1700000000\" IsTrackable=\"false\"/>\n"
            "<Library Name=\"work\"/>\n<UsedIn Val=\"SYNTHESIS\"/>\n<UsedIn Val=\"SIMULATION\"/>\n</File>\n";
  }
  return text + "</FileCollection>\n</CompositeFile>\n</Root>\n";
}

void benchMembers(const std::string& scratch, int repeat) {
  std::printf("members: reading and writing a composite file\n");
  std::printf("  %8s %12s %12s %14s %14s\n", "members", "read s", "write s", "read us/member", "write us/member");
  double firstPerMember = 0;
  double lastPerMember = 0;
  for (const int count : {10000, 20000, 40000}) {
    const std::string path = scratch + "/filt.bxml";
    std::ofstream(path, std::ios::binary) << bxmlWithMembers(count);
    HDDASrcFile src(scratch + "/filt.mdl", nullptr, nullptr, nullptr);
    HDDACompositeFile composite(&src);
    const double read = bestSeconds(repeat, [&] { HDDAUtils::parseCompositeXmlFile(composite, path); });
    if (composite.getNumSrcFiles() != static_cast<std::size_t>(count)) {
      std::printf("  read %zu members of %d\n", composite.getNumSrcFiles(), count);
      std::exit(1);
    }
    const double write = bestSeconds(
        repeat, [&] { HDDAUtils::writeCompositeXmlFile(composite, scratch + "/out.bxml", scratch, false); });
    const double perMember = read / count * 1e6;
    if (firstPerMember == 0) firstPerMember = perMember;
    lastPerMember = perMember;
    std::printf("  %8d %12.4f %12.4f %14.2f %14.2f\n", count, read, write, perMember, write / count * 1e6);
  }
  std::printf("  read time per member, 40,000 against 10,000: x%.2f (1 is linear, 4 would be quadratic)\n\n",
              lastPerMember / firstPerMember);
}

std::string projectWithFiles(int count) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project Version=\"1\">\n"
      "<Settings TargetLanguage=\"VHDL\" DefaultLibrary=\"work\"/>\n<FileSet Name=\"sources_1\" Type=\"0\">\n";
  for (int i = 0; i < count; ++i) text += "<File Path=\"src/unit_" + std::to_string(i) + ".vhd\" Type=\"VHDL\"/>\n";
  return text + "</FileSet>\n</Project>\n";
}

void benchProject(const std::string& scratch, int repeat) {
  std::printf("project: reading and writing a project file\n");
  std::printf("  %8s %12s %12s %14s\n", "files", "read s", "write s", "read us/file");
  // The listed files exist, so that no warning per file is timed with the reading.
  fs::create_directories(scratch + "/proj/src");
  for (int i = 0; i < 40000; ++i) std::ofstream(scratch + "/proj/src/unit_" + std::to_string(i) + ".vhd");
  double firstPerFile = 0;
  double lastPerFile = 0;
  for (const int count : {10000, 20000, 40000}) {
    const std::string path = scratch + "/proj/p.dspproj";
    std::ofstream(path, std::ios::binary) << projectWithFiles(count);
    std::unique_ptr<HDDASrcDB> db;
    const double read = bestSeconds(repeat, [&] { db = HDDAProjectFile::read(path); });
    if (db->getFileMgr()->getFileSet("sources_1")->getSrcFiles().size() != static_cast<std::size_t>(count)) {
      std::printf("  read a project of the wrong size\n");
      std::exit(1);
    }
    const double write = bestSeconds(repeat, [&] { HDDAProjectFile::toText(*db); });
    const double perFile = read / count * 1e6;
    if (firstPerFile == 0) firstPerFile = perFile;
    lastPerFile = perFile;
    std::printf("  %8d %12.4f %12.4f %14.2f\n", count, read, write, perFile);
  }
  std::printf("  read time per file, 40,000 against 10,000: x%.2f (1 is linear, 4 would be quadratic)\n\n",
              lastPerFile / firstPerFile);
}

// Lines that look like a generation line almost everywhere and match nowhere,
// each failing at a different step: every quote could end a group, so a
// backtracking matcher tries each pair (and each end of the time stamp).
struct Hostile {
  const char* what;
  const char* unit;  // repeated after '<Generation Name="'
  const char* end;   // appended once
};
const Hostile kHostile[] = {
    {"no final />", "\" State=\"\" Timestamp=\"", ""},
    {"no time stamp", "\" State=\"", "/>"},
    {"no state", "\" Timestamp=\"", "/>"},
};

std::string hostileLine(const Hostile& h, std::size_t length) {
  std::string line = "<Generation Name=\"";
  const std::string end = h.end;
  while (line.size() + end.size() < length) line += h.unit;
  line.resize(length - end.size());
  return line + end;
}

void benchLine(int repeat, bool reference) {
  using namespace boost::xpressive;
  mark_tag nameTag(1);
  mark_tag stateTag(2);
  const sregex pattern = *_s >> '<' >> *_s >> "Generation" >> +_s >> "Name=\"" >> (nameTag = +_) >> '"' >> +_s >>
                         "State=\"" >> (stateTag = +_) >> '"' >> +_s >> "Timestamp=\"" >> *_ >> "/>" >> *_s;
  std::printf("line: hostile lines that never match\n");
  std::printf("  %-14s %8s %14s %16s\n", "kind", "chars", "matcher us", reference ? "backtracking s" : "");
  for (const Hostile& h : kHostile) {
    double first = 0;
    double last = 0;
    for (const std::size_t length : {2400u, 4800u, 9600u, 19200u}) {
      const std::string line = hostileLine(h, length);
      std::string name;
      std::string state;
      constexpr int kCalls = 200;
      bool matched = false;
      const auto calls = [&] {
        for (int i = 0; i < kCalls; ++i) matched |= HDSDspCompositeFile::matchGenerationLine(line, name, state);
      };
      const double ours = bestSeconds(repeat, calls) / kCalls;
      if (first == 0) first = ours;
      last = ours;
      std::printf("  %-14s %8zu %14.2f", h.what, length, ours * 1e6);
      if (reference) {
        smatch what;
        bool refMatched = false;
        const double theirs = bestSeconds(1, [&] { refMatched = regex_match(line, what, pattern); });
        std::printf(" %16.3f", theirs);
        if (refMatched != matched) std::printf("  (results differ!)");
      }
      std::printf("\n");
    }
    std::printf("  %-14s matcher time, 19,200 against 2,400 characters: x%.1f (8 is linear)\n", h.what, last / first);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  bool reference = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--reference") {
      reference = true;
    } else {
      std::printf(
          "usage: bxmlbench [--repeat N] [--reference]\n"
          "  Reads and writes composite files of 10,000 to 40,000 members and project files\n"
          "  of as many source files, and runs the generation-line matcher on hostile lines\n"
          "  of 2,400 to 19,200 characters.\n"
          "  --repeat N    best of N runs for each figure (default 3)\n"
          "  --reference   also time a backtracking matcher of the same pattern (slow: seconds)\n");
      return a == "--help" || a == "-h" ? 0 : 2;
    }
  }
  std::string scratch = (fs::temp_directory_path() / "bxmlbench-XXXXXX").string();
  if (!::mkdtemp(scratch.data())) {
    std::printf("cannot make a scratch folder\n");
    return 1;
  }
  benchMembers(scratch, repeat);
  benchProject(scratch, repeat);
  benchLine(repeat, reference);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
