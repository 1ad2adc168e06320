// DSP source commands of dspsh: create (or import), open, generate and reset a
// DSP source of the open project through the DSP source manager, and a report of
// every DSP source with its generation state. While the DSP tool runs, each
// status text the job sets is shown on standard error.
#include <tcl.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "dsp/HDSDspCompositeFile.h"
#include "dsp/HDSDspUtils.h"
#include "dsp/HDSDspWorkingFolder.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDAGenerationTarget.h"
#include "platform/da/HDDAJob.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/HEX.h"
#include "platform/st/HSTStringUtils.h"
#include "platform/tcl/HTCCall.h"
#include "platform/tcl/HTCCommandDef.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/ut/HUTEnv.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"
#include "platform/xml/HXMLText.h"
#include "tools/dspsh/DspshCommands.h"

namespace dspsh {
namespace {

[[noreturn]] void fail(const HTCCall& call, const std::string& text) {
  throw HEXUserException(call.def().name + ": " + text);
}

// A name or path for a message: control characters and bytes that are not UTF-8 escaped.
std::string shown(const std::string& text) { return HXMLText::shown(text); }

// The task's status object, with every new status text shown on standard error as it is set.
class ShownStatus : public HDGUIStatus {
public:
  ShownStatus() {
    setTextObserver([](const std::string& text) { std::cerr << "STATUS: " << text << std::endl; });
  }
};

// Runs one step of the DSP source job; its errors become the command's, with
// the catalogue number where there is one.
template <typename Step>
auto run(const HTCCall& call, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const HEXAll& e) {
    const auto& msg = e.getMessage();
    const std::string number = msg ? msg->getNumber() : std::string();
    fail(call, (number.empty() ? std::string() : "[" + msg->getCategory() + " " + number + "] ") + e.getText());
  }
}

// A stop by the user (Ctrl-C) ends the command with an error, so that a script goes no further.
void failIfStopped(const HTCCall& call, const HDGUIStatus& status, const std::string& name, const std::string& what,
                   const std::string& next) {
  if (status.getState() != HDGUIStatus::STATE_USER_INTERRUPTED) return;
  fail(call, what + " of the DSP source '" + shown(name) + "' was stopped (Ctrl-C); " + next);
}

// A failed or stopped creation takes back what it made; this says whether that left the way clear.
std::string createAgainHint(const std::string& name, const std::string& dir) {
  for (const char* ext : {".mdl", ".slx"}) {
    const std::string model = dir + "/" + name + ext;
    if (HUTFileUtils::entryExists(model)) {
      return "the model '" + shown(model) + "' was left behind; remove it before creating the source again.";
    }
  }
  return "nothing of it was kept, and create_dsp_source can be run again.";
}

std::string resetHint(const std::string& name) {
  return "reset_dsp_source " + HTCTclUtils::toWord(name) + " clears what the DSP tool may have left half done.";
}

std::string rebuildHint(const std::string& name) {
  return "reset_dsp_source " + HTCTclUtils::toWord(name) + " rebuilds it.";
}

// "~" and "~/..." name the home folder, as in Tcl's own file commands.
std::string expandHome(const std::string& path) {
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
  const char* home = HUTEnv::getEnv("HOME");
  return home && *home ? std::string(home) + path.substr(1) : path;
}

// Whether the project file can hold the text (it is XML, one element per line).
bool projectCanHold(const std::string& text) {
  return HXMLText::findInvalid(text) == std::string::npos && text.find_first_of("\t\n\r") == std::string::npos;
}

struct Source {
  HDSDspCompositeFile* composite;
  HDDASrcFile* file;
  std::string name;
};

std::vector<Source> dspSources(const HDDASrcDB& db) {
  std::vector<Source> out;
  for (const auto& set : db.getFileMgr()->getFileSets()) {
    for (const auto& f : set->getSrcFiles()) {
      if (auto* dsp = dynamic_cast<HDSDspCompositeFile*>(f->getCompositeFile())) {
        out.push_back({dsp, f.get(), dsp->getBxmlFileBaseName()});
      }
    }
  }
  return out;
}

// The DSP source of that name in the project, or of that model path when the
// name alone does not tell which.
Source findSource(const HTCCall& call, const HDDASrcDB& db, const std::string& name) {
  const std::vector<Source> all = dspSources(db);
  std::vector<Source> named;
  for (const Source& s : all) {
    if (s.name == name || s.file->getPath() == fullPath(expandHome(name))) named.push_back(s);
  }
  if (named.size() == 1) return named.front();
  if (named.empty()) {
    std::string known;
    for (const Source& s : all) known += (known.empty() ? "" : ", ") + shown(s.name);
    fail(call, "the project has no DSP source '" + shown(name) + "'" +
                   (known.empty() ? std::string(" (it has none).") : "; it has " + known + "."));
  }
  std::string models;
  for (const Source& s : named) models += (models.empty() ? "" : ", ") + shown(s.file->getPath());
  fail(call, "the project has several DSP sources named '" + shown(name) + "' (" + models +
                 "); give the path of the model instead.");
}

std::string languageOf(const HTCCall& call, const HDDASrcDB& db) {
  if (!call.has("-language")) return db.isTargetLangVerilog() ? "Verilog" : "VHDL";
  const std::string language = call.value("-language");
  if (HSTStringUtils::iequals(language, "VHDL")) return "VHDL";
  if (HSTStringUtils::iequals(language, "Verilog")) return "Verilog";
  fail(call, "the language '" + shown(language) + "' is not known; it is VHDL or Verilog.");
}

// The model to import, checked before anything is touched.
std::string importModelOf(const HTCCall& call) {
  if (!call.has("-import")) return std::string();
  const std::string given = call.value("-import");
  if (given.empty()) fail(call, "-import needs the model file to import.");
  const std::string model = fullPath(expandHome(given));
  std::string ext;
  HUTFile(model).getExt(ext);
  if (ext != "mdl" && ext != "slx") fail(call, "the model to import '" + shown(model) + "' is not a .mdl or .slx file.");
  if (!HUTFile(model).isFile()) fail(call, "the model to import '" + shown(model) + "' does not exist or is not a file.");
  return model;
}

void createDspSource(HTCCall& call) {
  HDDASrcDB& db = currentProject(call);
  const std::string name = call.args()[0];
  if (!HDSDspWorkingFolder::isSingleName(name) || !projectCanHold(name)) {
    fail(call, "the DSP source name '" + shown(name) +
                   "' must be a single file name (not empty, '.' or '..', without '/', '\\' or control characters).");
  }
  for (const Source& s : dspSources(db)) {
    if (s.name == name) fail(call, "the project has a DSP source '" + shown(name) + "' already (" + shown(s.file->getPath()) + ").");
  }
  if (call.has("-dir") && call.value("-dir").empty()) fail(call, "-dir needs a folder.");
  const std::string dir =
      fullPath(call.has("-dir") ? expandHome(call.value("-dir")) : db.getProjectDir() + "/" + name);
  if (!projectCanHold(dir)) {
    fail(call, "the folder '" + shown(dir) + "' holds a control character or bytes that are not UTF-8, which the "
                   "project file cannot carry.");
  }
  // The DSP job takes a back slash for a separator, as on the tool's other platform: the
  // model would land in one folder and everything else in another.
  if (dir.find('\\') != std::string::npos) {
    fail(call, "the folder '" + shown(dir) + "' holds a back slash, which the DSP tool takes for a folder "
                   "separator; name a folder without one.");
  }
  const std::string language = languageOf(call, db);
  const std::string importModel = importModelOf(call);

  ShownStatus status;
  std::string model;
  run(call, [&] {
    HDSDspCompositeFile::createDSPSource(name, dir, language, db.getCurrentPart(), model, status, importModel);
  });
  failIfStopped(call, status, name, "the creation", createAgainHint(name, dir));
  if (model.empty()) fail(call, "the DSP tool did not create the DSP source '" + shown(name) + "'.");

  HADAFileSet* sources = db.getFileMgr()->getFileSet("sources_1");
  if (!sources) sources = db.getFileMgr()->createFileSet("sources_1", 0, true);
  const HDDASrcFile* added = run(call, [&] {
    return sources->addSrcFile(model, HDDATypeMgr::getGlobal()->getSFTForId(HDDATypes::SFT_DSP));
  });
  if (!added) fail(call, "the model '" + shown(model) + "' could not be added to the project's sources.");
  call.setResult(model);
}

void openDspSource(HTCCall& call) {
  const Source s = findSource(call, currentProject(call), call.args()[0]);
  ShownStatus status;
  run(call, [&] { return s.composite->launchExternalEditor(status); });
  failIfStopped(call, status, s.name, "the opening", resetHint(s.name));
  call.setResult(s.file->getPath());
}

// The files of the tool's simulation list of the source, as the project has them.
std::vector<std::string> simulationFiles(const Source& s) {
  std::string name, dir, model;
  s.composite->getCompositeInfo(name, dir, model);
  const std::string list = HDSDspUtils::findSimSetFile(HDSDspUtils::checkWorkingFolder(s.composite, dir), name);
  HSTVector<std::string> files;
  if (!list.empty()) HDSDspUtils::getSimSetSimFiles(list, files);
  std::vector<std::string> out;
  for (const std::string& f : files) out.push_back(fullPath(f[0] == '/' ? f : dir + "/" + f));
  return out;
}

void generateDspSource(HTCCall& call) {
  const Source s = findSource(call, currentProject(call), call.args()[0]);
  ShownStatus status;
  const bool ok = run(call, [&] {
    if (call.has("-testbench")) {
      HSTVector<std::string> files;
      return s.composite->generateTestBench(files, status);
    }
    return s.composite->generateFor(HSTVector<std::string>{"All"}, status, true);
  });
  failIfStopped(call, status, s.name, "the generation", resetHint(s.name));
  if (!ok) fail(call, "the DSP tool did not generate the DSP source '" + shown(s.name) + "'.");
  call.setResultList(run(call, [&] { return simulationFiles(s); }));
}

void resetDspSource(HTCCall& call) {
  const Source s = findSource(call, currentProject(call), call.args()[0]);
  ShownStatus status;
  run(call, [&] { s.composite->reset(HSTVector<std::string>{"All"}, status); });
}

std::string stateName(HDDATypes::GenerationState state) {
  switch (state) {
    case HDDATypes::GS_GENERATED: return "generated";
    case HDDATypes::GS_STALE: return "stale";
    case HDDATypes::GS_NOT_GENERATED: break;
  }
  return "not generated";
}

// Why the generated output is out of date, or "no".
std::string staleness(HDSDspCompositeFile& c, bool anyStale) {
  if (!anyStale) return "no";
  if (c.needGenerateDspChildCompositeFile("Synthesis")) return "yes: child sources";
  if (c.isMdlFileStaled()) return "yes: model changed";
  if (c.isPartChanged()) return "yes: part changed";
  // A stale state in the .bxml file was recorded when the DSP tool changed the model.
  const HDDAGenerationTarget* synthesis = c.getGenerationTarget("Synthesis");
  if (synthesis && synthesis->getState() == HDDATypes::GS_STALE) return "yes: model changed";
  return "yes";
}

std::string relativeTo(const std::string& dir, std::string path) {
  HUTFileUtils::makeRelativeToPath(dir, path);
  return path;
}

using Row = std::vector<std::string>;

// The members of the source and the files of its simulation list that exist,
// relative to its folder, each once.
std::vector<std::string> filesOf(const Source& s, const std::string& dir) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  const auto add = [&](const std::string& path) {
    // A file a failed generation removed, or the user deleted, is no file of the source now.
    if (!HUTFileUtils::entryExists(path)) return;
    std::string rel = relativeTo(dir, path);
    if (seen.insert(rel).second) out.push_back(std::move(rel));
  };
  const std::unique_ptr<HDDASrcFileIter> it(s.composite->createSrcFileIter(nullptr, false));
  while (it->isValid()) add(it->next()->getPath());
  try {
    for (const std::string& f : simulationFiles(s)) add(f);
  } catch (const HEXAll&) {
    // A source in a folder the job refuses (the project's own, say) has no list the job would read.
  }
  return out;
}

struct Report {
  std::vector<Row> rows;
  // One line per source whose composite file cannot be read, said under the table.
  std::vector<std::string> notes;
};

Report reportRows(const HDDASrcDB& db) {
  Report report;
  std::vector<Row>& rows = report.rows;
  rows = {{"Name", "Folder", "Model", "Synthesis", "Implementation", "Simulation", "Stale", "Files"}};
  for (const Source& s : dspSources(db)) {
    std::string name, dir, model;
    s.composite->getCompositeInfo(name, dir, model);
    // From the .bxml file as it is now: an earlier query may have marked a target stale in memory only.
    // Not while a job runs on the source (the tool's callback asking): that would take its members from under it.
    if (!HDDAJob::isRunningOn(s.composite)) {
      try {
        s.composite->refresh(false, false);
      } catch (const HEXAll&) {
        // The load error says why, below.
      }
    }
    Row row = {shown(name), shown(dir), shown(relativeTo(dir, model))};
    const std::string& broken = s.composite->getLoadError();
    if (!broken.empty()) {
      for (int t = 0; t < 3; ++t) row.push_back("unreadable");
      row.push_back("-");
      report.notes.push_back(shown(name) + ": " + shown(broken) + " " + rebuildHint(name));
    } else {
      bool anyStale = false;
      for (const char* target : {"Synthesis", "Implementation", "Simulation"}) {
        // Output that was never generated is not generated, whatever the model's or the part's age.
        HDDATypes::GenerationState state = s.composite->getGeneratedStateFor(target, true);
        if (state != HDDATypes::GS_NOT_GENERATED) state = s.composite->getGeneratedStateFor(target, false);
        anyStale = anyStale || state == HDDATypes::GS_STALE;
        row.push_back(stateName(state));
      }
      row.push_back(staleness(*s.composite, anyStale));
    }
    const std::vector<std::string> files = filesOf(s, dir);
    row.push_back(files.empty() ? "-" : shown(files.front()));
    rows.push_back(row);
    // Every further file on a row of its own, under the first.
    for (std::size_t i = 1; i < files.size(); ++i) {
      Row more(row.size());
      more.back() = shown(files[i]);
      rows.push_back(more);
    }
  }
  return report;
}

// The columns a cell takes at a terminal: its characters, not its bytes (the
// cells are shown(), so every byte is part of a whole UTF-8 character).
std::size_t columns(const std::string& cell) {
  return static_cast<std::size_t>(
      std::count_if(cell.begin(), cell.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string table(const std::vector<Row>& rows) {
  std::vector<std::size_t> width(rows.front().size(), 0);
  for (const Row& r : rows)
    for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], columns(r[c]));
  std::string out;
  for (const Row& r : rows) {
    std::string line;
    for (std::size_t c = 0; c < r.size(); ++c) {
      line += r[c];
      if (c + 1 < r.size()) line += std::string(width[c] - columns(r[c]) + 2, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

void reportDspSources(HTCCall& call) {
  const HDDASrcDB& db = currentProject(call);
  const Report report = run(call, [&] { return reportRows(db); });
  std::string text = report.rows.size() == 1 ? std::string("The project has no DSP source.\n") : table(report.rows);
  for (const std::string& note : report.notes) text += note + "\n";
  if (call.has("-return_string")) {
    call.setResult(text);
  } else {
    call.setResult("");
    if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) Tcl_WriteChars(out, text.data(), static_cast<int>(text.size()));
  }
}

}  // namespace

void registerDspSourceCommands() {
  HTCTclUtils::registerCommand(
      changing(HTCCommandDef::make(
          "create_dsp_source", "Creates a DSP source in the open project, or imports a model as one.",
          {{"-dir", "dir", "The working folder of the source; a folder 'name' in the project's folder unless given."},
           {"-language", "VHDL|Verilog",
            "The HDL language the DSP tool starts the design in; the project's target "
            "language unless given (generation always follows the project's)."},
           {"-import", "model", "A .mdl or .slx model to start from; it is copied into the working folder."}},
          "name", 1,
          "The DSP tool makes the model dir/name.mdl (or copies the imported one there) and the composite file\n"
          "dir/name.bxml; the model is then added to sources_1 and the project saved. The working folder\n"
          "is emptied first of an earlier source of that name. It must be empty, new, or hold name.bxml: '/', the\n"
          "home folder, the project's folder and a folder holding one of them are refused, and so are a name with a\n"
          "model in the folder already, a folder inside another DSP source's folder or holding one, and a folder\n"
          "with a back slash. A create that fails or is stopped removes what it made, so it can be run again.\n"
          "Returns the path of the model.")),
      createDspSource);
  HTCTclUtils::registerCommand(
      changing(HTCCommandDef::make(
          "open_dsp_source", "Opens a DSP source of the open project in the DSP tool.", {}, "name", 1,
          "The tool may change the model and list the IP cores it uses, which become scoped IPs of the source.\n"
          "'name' is the source's name, or the path of its model when several sources share the name.\n"
          "Returns the path of the model.")),
      openDspSource);
  HTCTclUtils::registerCommand(
      changing(HTCCommandDef::make(
          "generate_dsp_source", "Generates the HDL of a DSP source of the open project with the DSP tool.",
          {{"-testbench", "", "Also generates a test bench."}}, "name", 1,
          "The generated simulation files join the file set sim_1, the scoped IPs the tool used are created, and\n"
          "the source's targets become generated. Returns the files of the tool's simulation list.")),
      generateDspSource);
  HTCTclUtils::registerCommand(
      changing(HTCCommandDef::make(
          "reset_dsp_source", "Removes the generated data of a DSP source of the open project.", {}, "name", 1,
          "The generated files, scoped IPs and the tool's scripts and logs go, and the files of the tool's\n"
          "simulation list leave sim_1; the model stays. The source is then not generated.")),
      resetDspSource);
  HTCTclUtils::registerCommand(
      HTCCommandDef::make(
          "report_dsp_sources", "Shows the DSP sources of the open project.",
          {{"-return_string", "", "Returns the report instead of printing it."}}, "", 0,
          "One row per source: name, working folder, model, the state of each target (generated, not generated,\n"
          "stale), whether and why the generated output is stale, and its files that exist (members and the\n"
          "tool's simulation list, one per row) relative to its folder. A source whose composite file cannot be\n"
          "read shows 'unreadable', and a line under the table says why."),
      reportDspSources);
}

}  // namespace dspsh
