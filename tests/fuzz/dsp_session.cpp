// Fuzz target: a working session of dspsh's project and DSP source commands, run in
// the suite's interpreter against a DSP tool that runs in the process (FakeDspTool)
// and fails, stops or calls back into the project when told to. Each byte of the
// input is one step: create, open or close the project; create, import, open,
// generate or reset a DSP source; remove a source; add one of its generated files
// by hand; write the simulation project; switch the target language; make the next
// tool run fail, stop half way or run a callback that closes the project, removes a
// source or starts another job; break a .bxml; delete a generated file by hand.
// After every step: nothing crashed, the project file on disk is the project as it
// is, "sim_1" holds of each source exactly the files of its simulation list that
// exist (none its list does not name), and the report lists only files that exist,
// shows a broken .bxml as unreadable and a failed generation as not generated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDAProjectFile.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/msg/HEX.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/tcl/task_manager.h"
#include "tests/fuzz/FakeDspTool.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tools/dspsh/DspshCommands.h"

namespace fs = std::filesystem;
using fuzz::FakeDspTool;

namespace {

constexpr std::size_t kMaxSteps = 48;
const char* const kNames[] = {"filt", "Lp2", "a b"};

std::string word(const std::string& text) { return HTCTclUtils::toWord(text); }

// With DSP_SESSION_TRACE set, every command and how it ended goes to standard
// error: what a finding did, step by step.
bool tracing() {
  static const bool on = std::getenv("DSP_SESSION_TRACE") != nullptr;
  return on;
}

// Runs a command in the suite's interpreter; false when it failed (as a Tcl error).
bool tcl(const std::string& script, std::string* result = nullptr) {
  try {
    std::string out;
    hdi::tcltasks::task_manager::eval_in_tcl_throw(script, &out, false);
    if (tracing()) std::fprintf(stderr, "%% %s\n%s\n", script.c_str(), out.c_str());
    if (result) *result = out;
    return true;
  } catch (const HEXAll& e) {
    if (tracing()) std::fprintf(stderr, "%% %s\nERROR: %s\n", script.c_str(), e.getText().c_str());
    return false;
  }
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  const std::size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

struct Source {
  HDSDspCompositeFile* composite;
  std::string path;  // of the model, as the project has it
  std::string name;
  std::string dir;
};

std::vector<Source> sources(const HDDASrcDB& db) {
  std::vector<Source> out;
  for (const auto& set : db.getFileMgr()->getFileSets()) {
    for (const auto& f : set->getSrcFiles()) {
      if (auto* c = dynamic_cast<HDSDspCompositeFile*>(f->getCompositeFile())) {
        out.push_back({c, f->getPath(), c->getBxmlFileBaseName(), fs::path(f->getPath()).parent_path().string()});
      }
    }
  }
  return out;
}

class Session {
public:
  explicit Session(std::string root) : root_(std::move(root)) {}

  void step(std::uint8_t byte);
  void check();

private:
  std::string name(unsigned arg) const { return kNames[arg % 3]; }
  std::string projectFile() const { return root_ + "/proj/p.dspproj"; }
  // How a generation (or reset) of `source` ended, for the checks; a source the
  // project does not have had no generation that could fail.
  void generated(const std::string& source, bool ok) {
    if (ok) {
      failed_.erase(source);
      tampered_.erase(source);
      return;
    }
    const HDDASrcDB* db = HDDASrcDB::getCurrent();
    if (db == nullptr) return;
    for (const Source& s : sources(*db)) {
      if (s.name == source) failed_.insert(source);
    }
  }
  void checkSimSet(const HDDASrcDB& db, const std::vector<Source>& all);
  void checkReport(const std::vector<Source>& all);

  std::string root_;
  // Sources whose last generation failed or was stopped: the report must not call them generated.
  std::set<std::string> failed_;
  // Sources one of whose generated files was deleted by hand since their last generation.
  std::set<std::string> tampered_;
};

void Session::step(std::uint8_t byte) {
  const unsigned op = byte & 15u;
  const unsigned arg = byte >> 4;
  const std::string n = name(arg);
  const std::string dir = root_ + "/proj/" + n;
  switch (op) {
    case 0:
      tcl("create_project p " + word(root_ + "/proj") + (arg & 1 ? " -part qd7c325tfbg900-2" : "") +
          (arg & 2 ? " -language Verilog" : "") + (arg & 4 ? " -force" : ""));
      break;
    case 1:
      tcl("open_project " + word(projectFile()));
      break;
    case 2:
      tcl(arg & 1 ? "close_project -discard" : "close_project");
      break;
    case 3:
      if (tcl("create_dsp_source " + word(n))) generated(n, true);
      break;
    case 4:
      generated(n, tcl("generate_dsp_source " + word(n) + (arg & 8 ? " -testbench" : "")));
      break;
    case 5:
      if (tcl("reset_dsp_source " + word(n))) generated(n, true);
      break;
    case 6:
      tcl("open_dsp_source " + word(n));
      break;
    case 7:
      tcl("remove_files [get_files -quiet -fileset sources_1 " + word("*/" + n + ".mdl") + "]");
      break;
    case 8:
      for (const char* ext : {".vhd", ".v"}) {
        const std::string f = dir + "/brindle/" + n + ext;
        if (fs::exists(f)) tcl("add_files -fileset sim_1 " + word(f));
      }
      break;
    case 9:
      tcl("write_sim_project " + word(root_ + "/behav.prj"));
      break;
    case 10:
      tcl(std::string("set_project_property target_language ") + (arg & 1 ? "Verilog" : "VHDL"));
      break;
    case 11: {
      // 0 to 4 a failure of the next run, 5 to 7 (and 13 to 15) a callback acting on the project.
      static const FakeDspTool::Fault faults[] = {FakeDspTool::Fault::Exit, FakeDspTool::Fault::ErrorCallback,
                                                  FakeDspTool::Fault::Stop, FakeDspTool::Fault::StopHalfway,
                                                  FakeDspTool::Fault::BadIPScript};
      const unsigned kind = arg % 8;
      if (kind < 5) {
        FakeDspTool::setFault(faults[kind]);
        break;
      }
      const std::string callbacks[] = {"close_project",
                                       "remove_files [get_files -quiet *.mdl]",
                                       "generate_dsp_source filt",
                                       "reset_dsp_source " + word(n),
                                       "close_project -discard",
                                       "create_dsp_source Lp2"};
      const std::string& callback = callbacks[kind - 5 + 3 * (arg >> 3)];
      FakeDspTool::setFault(FakeDspTool::Fault::Callback);
      FakeDspTool::setCallback(callback);
      // A generation the callback runs ends unseen: nothing is claimed about its source.
      if (callback.rfind("generate_dsp_source", 0) == 0) failed_.erase("filt");
      break;
    }
    case 12:
      if (fs::exists(dir + "/" + n + ".bxml")) std::ofstream(dir + "/" + n + ".bxml") << "<Root>\n<CompositeFile";
      break;
    case 13: {
      std::string ignored;
      tcl("report_dsp_sources -return_string", &ignored);
      break;
    }
    case 14: {
      std::error_code ec;
      const std::string victim = dir + "/brindle/" + n + (arg & 1 ? "_stub" : "") + ".vhd";
      if (fs::remove(victim, ec) || fs::remove_all(dir + "/ip/" + lower(FakeDspTool::hdlName(n)) + "_mult", ec)) {
        tampered_.insert(n);
      }
      break;
    }
    case 15:
      if (tcl("create_dsp_source " + word(n) + " -import " + word(root_ + "/given.mdl"))) generated(n, true);
      break;
  }
}

void Session::check() {
  const HDDASrcDB* db = HDDASrcDB::getCurrent();
  if (db == nullptr) return;
  std::string text;
  try {
    text = HDDAProjectFile::toText(*db);
  } catch (const HEXAll&) {
    return;
  }
  if (readText(projectFile()) != text) {
    fuzz::finding("the project file is not the project after a command:\n" + readText(projectFile()) + "---\n" + text);
  }
  const std::vector<Source> all = sources(*db);
  checkSimSet(*db, all);
  checkReport(all);
}

void Session::checkSimSet(const HDDASrcDB& db, const std::vector<Source>& all) {
  const HADAFileSet* sim = db.getFileMgr()->getFileSet("sim_1");
  if (sim == nullptr) return;
  std::map<std::string, const Source*> byPath;
  for (const Source& s : all) byPath[s.path] = &s;
  std::map<std::string, std::set<std::string>> owned;
  std::set<std::string> inSim;
  for (const auto& f : sim->getSrcFiles()) {
    inSim.insert(f->getPath());
    if (f->getAddedBy().empty()) continue;
    if (byPath.count(f->getAddedBy()) == 0) {
      fuzz::finding("sim_1 holds '" + f->getPath() + "' for a source no longer in the project");
    }
    owned[f->getAddedBy()].insert(f->getPath());
  }
  for (const Source& s : all) {
    std::set<std::string> listed;
    std::istringstream list(readText(s.dir + "/brindle/" + lower(s.name) + ".simset"));
    for (std::string line; std::getline(list, line);) {
      if (!line.empty()) listed.insert(line);
    }
    for (const std::string& f : owned[s.path]) {
      if (listed.count(f) == 0) fuzz::finding("sim_1 holds '" + f + "', which the list of " + s.name + " does not name");
      if (tampered_.count(s.name) == 0 && !fs::exists(f)) {
        fuzz::finding("sim_1 holds '" + f + "' of " + s.name + ", which does not exist");
      }
    }
    if (tampered_.count(s.name) != 0) continue;
    for (const std::string& f : listed) {
      if (fs::exists(f) && inSim.count(f) == 0) {
        fuzz::finding("the list of " + s.name + " names '" + f + "', which exists and is not in sim_1");
      }
    }
  }
}

void Session::checkReport(const std::vector<Source>& all) {
  std::string report;
  if (!tcl("report_dsp_sources -return_string", &report)) fuzz::finding("report_dsp_sources failed");
  if (all.empty()) return;
  std::istringstream in(report);
  std::string header;
  std::getline(in, header);
  const std::size_t folderAt = header.find("Folder");
  const std::size_t modelAt = header.find("Model");
  const std::size_t stateAt = header.find("Synthesis");
  const std::size_t stateEnd = header.find("Implementation");
  const std::size_t filesAt = header.find("Files");
  if (header.rfind("Name", 0) != 0 || filesAt == std::string::npos) fuzz::finding("no report table:\n" + report);
  std::size_t rows = 0;
  std::string folder;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    const bool continued = line[0] == ' ';
    if (!continued) {
      // Under the table: the notes on sources whose .bxml cannot be read.
      if (rows == all.size()) continue;
      ++rows;
      const std::string name = trimmed(line.substr(0, folderAt));
      folder = trimmed(line.substr(folderAt, modelAt - folderAt));
      const std::string state = trimmed(line.substr(stateAt, stateEnd - stateAt));
      const Source* s = nullptr;
      for (const Source& candidate : all) {
        if (candidate.name == name) s = &candidate;
      }
      if (s == nullptr) fuzz::finding("the report shows a source '" + name + "' the project does not have");
      if (!s->composite->getLoadError().empty() && state != "unreadable") {
        fuzz::finding("the report does not show the broken .bxml of " + name + ":\n" + report);
      }
      if (state == "generated" && failed_.count(name) != 0) {
        fuzz::finding("the report calls " + name + " generated after its generation failed:\n" + report);
      }
      if (state == "generated" && !s->composite->dspBxmlIsGenerated("SYNTHESIS", true)) {
        fuzz::finding("the report calls " + name + " generated, its .bxml does not:\n" + report);
      }
    }
    const std::string file = line.size() > filesAt ? line.substr(filesAt) : std::string("-");
    if (file != "-" && !fs::exists(fs::path(folder) / file)) {
      fuzz::finding("the report lists '" + file + "', which does not exist:\n" + report);
    }
  }
  if (rows != all.size()) fuzz::finding("the report does not show every source:\n" + report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::beginInput();
  static const bool once = [] {
    FakeDspTool::install();
    dspsh::registerAll();
    // What the callbacks print would only fill the fuzzer's output.
    tcl("rename puts ::fuzz_puts; proc puts args {}");
    return true;
  }();
  (void)once;
  tcl("catch {close_project -discard}");
  const std::string root = fuzz::emptyFolder("session");
  std::ofstream(root + "/given.mdl") << "model = fir\n";
  Session session(root);
  for (std::size_t i = 0; i < size && i < kMaxSteps; ++i) {
    session.step(data[i]);
    session.check();
  }
  tcl("catch {close_project -discard}");
  return 0;
}
