// Project commands of dspsh: one project open at a time, kept in its project
// file (HDDAProjectFile) and made the suite's current project while open.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dsp/HDSDspWorkingFolder.h"
#include "platform/ar/HARPartMgr.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HDDAJob.h"
#include "platform/da/HDDAProjectFile.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/msg/HEX.h"
#include "platform/st/HSTStringUtils.h"
#include "platform/tcl/HTCCall.h"
#include "platform/tcl/HTCCommandDef.h"
#include "platform/tcl/HTCCommandEntry.h"
#include "platform/tcl/HTCTclUtils.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFile.h"
#include "platform/xml/HXMLText.h"
#include "tools/dspsh/DspshCommands.h"

namespace dspsh {
namespace {

// The one open project. db is null when no project is open; file is the project file's full path,
// and name is taken from that file's base name.
struct Session {
  std::unique_ptr<HDDASrcDB> db;
  std::string name;
  std::string file;
  // The text of the project as last saved or opened; a different text means changes.
  std::string savedText;
};

// A function-local static, so the session is created on first use and is shared by the project
// commands and by currentProject and the other functions below.
Session& session() {
  static Session s;
  return s;
}

[[noreturn]] void fail(const HTCCall& call, const std::string& text) {
  throw HEXUserException(call.def().name + ": " + text);
}

// Only one project can be open, so create_project and open_project call this before they touch
// anything.
void requireNoProject(const HTCCall& call) {
  if (session().db) fail(call, "the project '" + session().name + "' is open; close it first (close_project).");
}

// When this returns, db is non-null, so callers use it without checking.
Session& requireProject(const HTCCall& call) {
  if (!session().db) fail(call, "no project is open.");
  return session();
}

// The names of the parts the part manager lists, joined by ", ", for error messages.
std::string knownParts() {
  std::string out;
  for (const auto& part : HARPartMgr::getGlobal()->getParts()) out += (out.empty() ? "" : ", ") + part->getName();
  return out;
}

// An unknown part name ends the command, and the message lists the known parts.
const HDARPart* partNamed(const HTCCall& call, const std::string& name) {
  const HDARPart* part = HARPartMgr::getGlobal()->getPart(name);
  if (!part) fail(call, "the part '" + name + "' is not known; known parts: " + knownParts() + ".");
  return part;
}

// Compares without regard to case: "vhdl" gives false and "VERILOG" gives true. Any other text
// fails.
bool isVerilog(const HTCCall& call, const std::string& language) {
  if (HSTStringUtils::iequals(language, "VHDL")) return false;
  if (HSTStringUtils::iequals(language, "Verilog")) return true;
  fail(call, "the language '" + language + "' is not known; it is VHDL or Verilog.");
}

// Refuses empty text, anything findInvalid flags, any byte at or below a space (blanks and control
// characters) and both kinds of quote. Bytes of 0x80 and above are compared unsigned, so UTF-8
// letters pass. Examples: "work" passes; "my lib" and "a'b" fail.
bool isPlainWord(const std::string& s) {
  if (s.empty() || HXMLText::findInvalid(s) != std::string::npos) return false;
  for (const char c : s) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'') return false;
  }
  return true;
}

// Writes the whole serialized database through HUTAtomicFile. savedText changes only after a
// successful write, so after a failed write the project still counts as unsaved.
void writeProject(const HTCCall& call, Session& s, HUTAtomicFile::Mode mode) {
  const std::string text = HDDAProjectFile::toText(*s.db);
  std::string error;
  if (!HUTAtomicFile::writeFile(s.file, text, error, mode)) {
    // In CreateOnly mode, an existing file is reported as needing -force instead of with the
    // writer's error text.
    if (mode == HUTAtomicFile::Mode::CreateOnly && HUTFile(s.file).exists())
      fail(call, "the project file '" + s.file + "' exists; give -force to replace it.");
    fail(call, "cannot write the project file '" + s.file + "': " + error);
  }
  s.savedText = text;
}

// Puts db into the session and makes it the suite's current project. savedText is not touched
// here, so each caller sets it afterwards.
void open(std::unique_ptr<HDDASrcDB> db, const std::string& file) {
  Session& s = session();
  s.db = std::move(db);
  s.file = file;
  HUTFile(file).getBaseName(s.name);
  HDDASrcDB::setCurrent(s.db.get());
}

void createProject(HTCCall& call) {
  requireNoProject(call);
  const std::string name = call.args()[0];
  const std::string dirGiven = call.args()[1];
  // The name becomes the project file's base name, so it must be a single name with no tab,
  // newline or carriage return.
  if (!HDSDspWorkingFolder::isSingleName(name) || HXMLText::findInvalid(name) != std::string::npos ||
      name.find_first_of("\t\n\r") != std::string::npos) {
    fail(call, "the project name '" + HXMLText::shown(name) +
                   "' must be a single file name (not empty, '.' or '..', without '/', '\\' or control characters).");
  }
  if (dirGiven.empty()) fail(call, "the project folder is empty.");
  auto db = std::make_unique<HDDASrcDB>();
  // A project always has a part: a generation records the part it was made for,
  // and output made for no part would read as stale at once.
  db->setCurrentPart(call.has("-part") ? partNamed(call, call.value("-part"))
                                       : HARPartMgr::getGlobal()->getDefaultPart());
  if (call.has("-language")) db->setTargetLangVerilog(isVerilog(call, call.value("-language")));
  const std::string dir = fullPath(dirGiven);
  // A path that exists but is not a folder is refused before mkDirRecursive is tried.
  if (HUTFile(dir).exists() && !HUTFile(dir).isDir()) fail(call, "'" + dir + "' exists and is not a folder.");
  if (!HUTFile(dir).mkDirRecursive()) fail(call, "cannot create the project folder '" + dir + "'.");
  db->setProjectDir(dir);
  // These are the file sets a new project starts with; the DSP source commands add models to
  // sources_1.
  db->getFileMgr()->createFileSet("sources_1", 0, true);
  db->getFileMgr()->createFileSet("constrs_1", 1, true);
  db->getFileMgr()->createFileSet("sim_1", 3, true);

  // The file is written from a local Session before the global session is touched. If the write
  // fails, for example because the file exists and -force was not given, no project is open
  // afterwards.
  Session s;
  s.db = std::move(db);
  // Example: name "top" with dir /work/p gives /work/p/top. followed by the project file
  // extension.
  s.file = (std::filesystem::path(dir) / (name + "." + HDDAProjectFile::getExtension())).string();
  writeProject(call, s, call.has("-force") ? HUTAtomicFile::Mode::Replace : HUTAtomicFile::Mode::CreateOnly);
  // open() replaces db, file and name but not savedText, so the text just written is kept here and
  // stored after the switch.
  const std::string saved = s.savedText;
  open(std::move(s.db), s.file);
  session().savedText = saved;
  call.setResult(session().file);
}

void openProject(HTCCall& call) {
  requireNoProject(call);
  const std::string file = fullPath(call.args()[0]);
  if (!HUTFile(file).exists()) fail(call, "the project file '" + file + "' does not exist.");
  if (!HUTFile(file).isFile()) fail(call, "'" + file + "' is not a project file.");
  // The session is not touched until read returns, so a file that fails to read leaves no project
  // open.
  std::unique_ptr<HDDASrcDB> db = HDDAProjectFile::read(file);
  // A project file that names no part (written before every project had one) opens with the default part.
  if (!db->getCurrentPart()) db->setCurrentPart(HARPartMgr::getGlobal()->getDefaultPart());
  open(std::move(db), file);
  try {
    // The baseline is taken after the default part is filled in, so that change alone does not
    // count as unsaved. If serializing throws, the baseline is emptied, and the project then reads
    // as changed.
    session().savedText = HDDAProjectFile::toText(*session().db);
  } catch (const HEXAll&) {
    session().savedText.clear();
  }
  call.setResult(session().name);
}

void saveProject(HTCCall& call) {
  Session& s = requireProject(call);
  writeProject(call, s, HUTAtomicFile::Mode::Replace);
  call.setResult(s.file);
}

void closeProject(HTCCall& call) {
  Session& s = requireProject(call);
  // A job of the project (the DSP tool's callback asking) would go on with a project that no longer exists.
  if (HDDAJob::isRunningIn(s.db.get())) {
    fail(call, "a DSP source job of the project '" + s.name + "' is running; the project cannot be closed until it "
               "has ended.");
  }
  // Unsaved changes are written unless -discard is given. A failed write throws here, before the
  // current project is cleared, so the project stays open.
  if (!call.has("-discard") && hasUnsavedChanges()) writeProject(call, s, HUTAtomicFile::Mode::Replace);
  // The suite's current pointer is cleared before the session is reset, because the reset destroys
  // the database it points to.
  HDDASrcDB::setCurrent(nullptr);
  // Assigning a fresh Session frees the database and empties name, file and savedText.
  s = Session();
}

// After every command that may change the project: the project file is kept as
// the project is, as the suite keeps it, also after a command that failed half way.
void saveAfterChange(const HTCCall& call) {
  // Does nothing when no project is open, or when the command's definition was not passed through
  // changing().
  Session& s = session();
  if (!s.db || !call.def().changesProject) return;
  // Inside a job (a command the DSP tool's callback runs) the job's own command saves, once, when it ends.
  if (HDDAJob::isRunningIn(s.db.get())) return;
  std::string text;
  try {
    text = HDDAProjectFile::toText(*s.db);
  } catch (const HEXAll& e) {
    fail(call, "the project file '" + s.file + "' could not be saved: " + e.getText());
  }
  // When the text is unchanged, nothing is written, so a changing command that changed nothing
  // leaves the file alone.
  if (text == s.savedText) return;
  std::string error;
  if (!HUTAtomicFile::writeFile(s.file, text, error, HUTAtomicFile::Mode::Replace)) {
    fail(call, "the project file '" + s.file + "' could not be saved: " + error);
  }
  s.savedText = text;
}

void currentProjectCmd(HTCCall& call) { call.setResult(requireProject(call).name); }

// Both property commands name these in their errors; directory and file can be read but not set.
const char* const kProperties = "part, target_language, default_lib, directory, file";

void setProjectProperty(HTCCall& call) {
  Session& s = requireProject(call);
  const std::string name = call.args()[0];
  const std::string value = call.args()[1];
  if (name == "part") {
    // An empty part is refused with its own message, because a project always keeps a part.
    if (value.empty()) fail(call, "a project always has a part; known parts: " + knownParts() + ".");
    s.db->setCurrentPart(partNamed(call, value));
  } else if (name == "target_language") {
    s.db->setTargetLangVerilog(isVerilog(call, value));
  } else if (name == "default_lib") {
    if (!isPlainWord(value))
      fail(call, "the library name '" + HXMLText::shown(value) +
                     "' must be one word without blanks, quotes or control characters.");
    s.db->setDefaultLibrary(value);
  } else if (name == "directory" || name == "file") {
    fail(call, "the property '" + name + "' cannot be set.");
  } else {
    fail(call, "the project has no property '" + name + "'; it has " + kProperties + ".");
  }
}

void getProjectProperty(HTCCall& call) {
  const Session& s = requireProject(call);
  const std::string name = call.args()[0];
  if (name == "part") {
    call.setResult(s.db->getCurrentPart() ? s.db->getCurrentPart()->getName() : "");
  } else if (name == "target_language") {
    call.setResult(s.db->isTargetLangVerilog() ? "Verilog" : "VHDL");
  } else if (name == "default_lib") {
    call.setResult(s.db->getDefaultLibrary());
  } else if (name == "directory") {
    call.setResult(s.db->getProjectDir());
  } else if (name == "file") {
    call.setResult(s.file);
  } else {
    fail(call, "the project has no property '" + name + "'; it has " + kProperties + ".");
  }
}

}  // namespace

// Used by the other command files; fails with "no project is open" when there is none.
HDDASrcDB& currentProject(const HTCCall& call) { return *requireProject(call).db; }

// Takes the definition by value and returns it with the flag set, so a registration can wrap
// HTCCommandDef::make(...) in changing(...). saveAfterChange reads the flag.
HTCCommandDef changing(HTCCommandDef def) {
  def.changesProject = true;
  return def;
}

std::string currentProjectFile() { return session().file; }

// Returns false when no project is open. Returns true when serializing fails, so close_project
// still tries to save and fails instead of dropping the changes.
bool hasUnsavedChanges() {
  const Session& s = session();
  if (!s.db) return false;
  try {
    return HDDAProjectFile::toText(*s.db) != s.savedText;
  } catch (const HEXAll&) {
    return true;
  }
}

void registerProjectCommands() {
  // Installs saveAfterChange as the hook that HTCCommandEntry runs after commands.
  HTCCommandEntry::setAfterCommand(saveAfterChange);
  const std::string ext = HDDAProjectFile::getExtension();
  // The -part help text reads the default part's name at registration, so the part manager must
  // already have a default part here.
  HTCTclUtils::registerCommand(
      HTCCommandDef::make(
          "create_project", "Creates a project, saves its project file and opens it.",
          {{"-part", "part",
            "The device part (see the error of an unknown part for the known ones); " +
                HARPartMgr::getGlobal()->getDefaultPart()->getName() + " unless given."},
           {"-language", "VHDL|Verilog", "The target language; VHDL unless given."},
           {"-force", "", "Replaces an existing project file of that name (and nothing else)."}},
          "name dir", 2,
          "The project file is dir/name." + ext +
              "; dir is created when missing. The project starts with the file sets sources_1,\n"
              "constrs_1 and sim_1. Fails when a project is open, and, without -force, when the project file exists.\n"
              "Returns the path of the project file."),
      createProject);
  HTCTclUtils::registerCommand(
      HTCCommandDef::make(
          "open_project", "Opens a project from its project file.", {}, "file", 1,
          "DSP sources are rebuilt from their composite files. Fails when a project is open or the file\n"
          "cannot be read (the error names the file and line). Returns the project's name."),
      openProject);
  HTCTclUtils::registerCommand(HTCCommandDef::make("save_project", "Saves the open project to its project file.", {},
                                                   "", 0,
                                                   "The file is replaced as a whole. Every command that changes the "
                                                   "project saves it\nafter itself already. Returns its path."),
                               saveProject);
  HTCTclUtils::registerCommand(
      HTCCommandDef::make("close_project", "Closes the open project, saving its changes first.",
                          {{"-discard", "", "Drops the changes made since the project was last saved."}}, "", 0,
                          "The project file is saved after every command that changes the project, so there is\n"
                          "rarely anything left to save or drop. Fails, leaving the project open, when the changes\n"
                          "cannot be saved or a DSP source job of the project is running."),
      closeProject);
  HTCTclUtils::registerCommand(HTCCommandDef::make("current_project", "Returns the name of the open project.", {}, "",
                                                   0, "Fails when no project is open."),
                               currentProjectCmd);
  HTCTclUtils::registerCommand(
      changing(HTCCommandDef::make(
          "set_project_property", "Sets a property of the open project.", {}, "name value", 2,
          std::string("Properties: part (a known part; a project always has one), target_language (VHDL or\n"
                      "Verilog), default_lib (one word). The project file is saved after the change."))),
      setProjectProperty);
  HTCTclUtils::registerCommand(HTCCommandDef::make("get_project_property", "Returns a property of the open project.",
                                                   {}, "name", 1, std::string("Properties: ") + kProperties + "."),
                               getProjectProperty);
}

}  // namespace dspsh
