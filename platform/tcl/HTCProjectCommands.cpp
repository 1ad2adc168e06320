/*
 * Implements the project commands of the interpreter. Each project handler first finds the current
 * project, then reads its options and arguments from the HTCCall, and either sets a list result or
 * throws HEXUserException, which the entry point turns into a Tcl error. The listing commands
 * share select, which filters names by glob patterns and warns about patterns that match nothing.
 * create_fileset, add_files and remove_files check all their input before changing anything, and
 * are marked by changing so that a shell keeping the project file current saves after them.
 */
#include "platform/tcl/HTCProjectCommands.h"

#include <tcl.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "platform/acg/HACGIPInst.h"
#include "platform/acg/HACGIPMgr.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDAJob.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/da/HDGUIStatus.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/tcl/HTCCommandEntry.h"
#include "platform/ut/HUTFile.h"

namespace {

// The file set add_files uses without -fileset; a project with no set of this name makes add_files
// fail through fileSetNamed.
const char* const kDefaultFileSet = "sources_1";

// Every project command calls this before reading its arguments, so with no open project it fails,
// naming the command.
HDDASrcDB& currentProject(const HTCCall& call) {
  HDDASrcDB* db = HDDASrcDB::getCurrent();
  if (!db) throw HEXUserException(call.def().name + ": no project is open.");
  return *db;
}

HADAFileSet& fileSetNamed(const HTCCall& call, HDDASrcDB& db, const std::string& name) {
  HADAFileSet* set = db.getFileMgr()->getFileSet(name);
  if (!set) throw HEXUserException(call.def().name + ": the project has no file set named '" + name + "'.");
  return *set;
}

std::string fullPath(const std::string& path) {
  std::string out;
  HUTFile(path).getFullPath(out);
  return out;
}

std::string fileName(const std::string& path) {
  std::string out;
  HUTFile(path).getName(out);
  return out;
}

// Tcl's glob matching (*, ? and [...] as in "string match"), case-sensitive.
bool matches(const std::string& text, const std::string& pattern) {
  return Tcl_StringMatch(text.c_str(), pattern.c_str()) != 0;
}

// Items in the order they first came, each once; a project of many files stays quick to list.
class UniqueList {
public:
  // insert reports whether the item was new, so a duplicate keeps the place of its first
  // occurrence: adding a, b, a gives [a, b].
  void add(const std::string& item) {
    if (seen_.insert(item).second) items_.push_back(item);
  }
  bool has(const std::string& item) const { return seen_.count(item) != 0; }
  const std::vector<std::string>& items() const { return items_; }

private:
  std::vector<std::string> items_;
  std::unordered_set<std::string> seen_;
};

// The items that match any pattern (all items without patterns), in their
// order; a pattern that matches nothing is reported unless `quiet`.
std::vector<std::string> select(const std::vector<std::string>& items, const std::vector<std::string>& patterns,
                                bool quiet, const std::string& what,
                                bool (*match)(const std::string&, const std::string&)) {
  // Without patterns the items come back as given, duplicates included, and nothing is warned
  // about.
  if (patterns.empty()) return items;
  UniqueList out;
  for (const std::string& pattern : patterns) {
    bool any = false;
    for (const std::string& item : items) {
      if (!match(item, pattern)) continue;
      any = true;
      out.add(item);
    }
    // The warning gets the kind of item and the pattern, for example "files" and "*.vhd", once for
    // each pattern that matched no item.
    if (!any && !quiet)
      ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_WARNING, "@39-245@%s%s", what, pattern);
  }
  // In the items' order, not the patterns'.
  std::vector<std::string> ordered;
  // out only answers membership here; walking the items again keeps their order, so patterns b*
  // then a* over [a1, b1] still give [a1, b1].
  for (const std::string& item : items)
    if (out.has(item)) ordered.push_back(item);
  return ordered;
}

std::vector<HADAFileSet*> fileSetsOf(const HTCCall& call, HDDASrcDB& db) {
  std::vector<HADAFileSet*> sets;
  // With -fileset only that set is taken, and an unknown name throws; otherwise every set of the
  // project, in the file manager's order.
  if (call.has("-fileset")) {
    sets.push_back(&fileSetNamed(call, db, call.value("-fileset")));
  } else {
    for (const auto& set : db.getFileMgr()->getFileSets()) sets.push_back(set.get());
  }
  return sets;
}

void getFilesets(HTCCall& call) {
  HDDASrcDB& db = currentProject(call);
  std::vector<std::string> names;
  for (const auto& set : db.getFileMgr()->getFileSets()) names.push_back(set->getName());
  call.setResultList(select(names, call.args(), call.has("-quiet"), "file sets", matches));
}

void createFileset(HTCCall& call) {
  HDDASrcDB& db = currentProject(call);
  // The two flags would ask for two types, so they are refused before anything is created.
  if (call.has("-simset") && call.has("-constrset"))
    throw HEXUserException("create_fileset: -simset and -constrset cannot be given together.");
  // The definition takes exactly one argument (minArgs and maxArgs are 1), the name; an empty word
  // such as {} still counts as one and is refused below.
  const std::string name = call.args()[0];
  if (name.empty()) throw HEXUserException("create_fileset: a file set needs a name.");
  if (db.getFileMgr()->getFileSet(name))
    throw HEXUserException("create_fileset: the project already has a file set named '" + name + "'.");
  const int type = call.has("-simset") ? HTCProjectCommands::SIMULATION_SET : HTCProjectCommands::CONSTRAINT_SET;
  db.getFileMgr()->createFileSet(name, type, true);
  call.setResult(name);
}

void addFiles(HTCCall& call) {
  HDDASrcDB& db = currentProject(call);
  HADAFileSet& set = fileSetNamed(call, db, call.has("-fileset") ? call.value("-fileset") : kDefaultFileSet);
  const bool recurse = !call.has("-norecurse");
  // Everything is checked before anything is added, so a bad name adds nothing.
  std::vector<std::pair<std::string, const HDDASrcFileType*>> files;
  HSTVector<std::string> folders;
  // Each argument is split as a Tcl list, so "add_files {a.v b.v} c.v" yields three paths.
  for (const std::string& given : call.listArgs()) {
    // Paths are made full here, so the lookups in the set and the returned list both use full
    // paths.
    const std::string path = fullPath(given);
    const HUTFile file(path);
    if (!file.exists()) throw HEXUserException("add_files: the file '" + given + "' does not exist.");
    // Folders are only collected here; their contents are searched after every named file has
    // passed its checks.
    if (file.isDir()) {
      if (!recurse) throw HEXUserException("add_files: '" + given + "' is a folder, and -norecurse adds files only.");
      folders.push_back(path);
      continue;
    }
    std::string ext;
    file.getExt(ext);
    // The extension alone decides the file's kind; one unknown extension stops the whole command
    // before anything is added.
    const HDDASrcFileType* type = HDDATypeMgr::getGlobal()->getSFTForExt(ext);
    if (!type) throw HEXUserException("add_files: '" + given + "' is not a kind of file the project knows.");
    files.emplace_back(path, type);
  }
  HSTVector<std::string> inFolders;
  HDGUIStatus status;
  set.searchForSrcFiles(folders, true, inFolders, status);
  for (const std::string& path : inFolders) {
    std::string ext;
    HUTFile(path).getExt(ext);
    files.emplace_back(path, HDDATypeMgr::getGlobal()->getSFTForExt(ext));
  }
  std::vector<std::string> added;
  for (const auto& f : files) {
    // A file already in the set stays as it is; running a script twice is harmless.
    // One a source's generation added becomes the user's: the source no longer takes it out.
    if (HDDASrcFile* existing = set.getSrcFile(f.first)) {
      existing->setAddedBy("");
      continue;
    }
    // Only files addSrcFile accepted appear in the result, so running the same command twice
    // returns an empty list the second time.
    if (set.addSrcFile(f.first, f.second)) added.push_back(f.first);
  }
  call.setResultList(added);
}

// A pattern may match either the full path or just the name: both "*.v" and "top.v" find
// /work/top.v.
bool pathMatches(const std::string& path, const std::string& pattern) {
  return matches(path, pattern) || matches(fileName(path), pattern);
}

void getFiles(HTCCall& call) {
  HDDASrcDB& db = currentProject(call);
  // A file held by several sets is listed once, at the place where its first set holds it.
  UniqueList paths;
  for (HADAFileSet* set : fileSetsOf(call, db))
    for (const auto& f : set->getSrcFiles()) paths.add(f->getPath());
  call.setResultList(select(paths.items(), call.args(), call.has("-quiet"), "files", pathMatches));
}

void removeFiles(HTCCall& call) {
  HDDASrcDB& db = currentProject(call);
  const std::vector<HADAFileSet*> sets = fileSetsOf(call, db);
  // Each set and file pair is kept once, so a path given twice is deleted from a set only once.
  std::vector<std::pair<HADAFileSet*, HDDASrcFile*>> found;
  UniqueList removed;
  for (const std::string& given : call.listArgs()) {
    const std::string path = fullPath(given);
    bool any = false;
    for (HADAFileSet* set : sets) {
      HDDASrcFile* f = set->getSrcFile(path);
      if (!f) continue;
      any = true;
      if (std::find(found.begin(), found.end(), std::make_pair(set, f)) == found.end()) found.emplace_back(set, f);
    }
    // A path in none of the chosen sets stops the command here, before any set has been changed.
    if (!any) {
      throw HEXUserException("remove_files: the file '" + given + "' is not in " +
                             (call.has("-fileset") ? "the file set '" + call.value("-fileset") + "'."
                                                   : std::string("the project.")));
    }
    removed.add(path);
  }
  // The files a removed source's generation added go with it, from every set.
  std::vector<std::string> sources;
  // Every composite source is checked before the first deletion, so a running job fails the
  // command with nothing removed.
  for (const auto& f : found) {
    const HDDACompositeFile* composite = f.second->getCompositeFile();
    if (!composite) continue;
    // The job (the tool's callback asking, say) would go on with a source that no longer exists.
    if (HDDAJob::isRunningOn(composite)) {
      throw HEXUserException("remove_files: '" + f.second->getPath() +
                             "' is the source of a job that is running (a DSP source being generated, say); it "
                             "cannot be removed until the job has ended.");
    }
    sources.push_back(f.second->getPath());
  }
  // Deletion runs per pair, so without -fileset a file held by two sets is taken out of both.
  for (const auto& f : found) f.first->delSrcFiles({f.second}, true);
  // This runs after the deletions and works from the paths collected beforehand, not from the
  // deleted file objects.
  for (const std::string& source : sources) {
    for (const auto& set : db.getFileMgr()->getFileSets()) set->setFilesAddedBy(source, {});
  }
  // The result lists each given path once, as a full path, in the order the paths were given.
  call.setResultList(removed.items());
}

void getIps(HTCCall& call) {
  HDDASrcDB& db = currentProject(call);
  UniqueList names;
  for (HACGIPInst* inst : db.getIPMgr()->getIPInsts()) names.add(inst->getModuleName());
  call.setResultList(select(names.items(), call.args(), call.has("-quiet"), "IPs", matches));
}

void source(HTCCall& call) {
  const std::vector<Tcl_Obj*>& args = call.argObjs();
  const std::string encoding = call.value("-encoding");
  // Without -encoding a null encoding is passed, so Tcl uses the system encoding; passOn hands the
  // script's own completion code to the entry point, so its errors become this command's.
  call.passOn(Tcl_FSEvalFileEx(call.interp(), args[0], call.has("-encoding") ? encoding.c_str() : nullptr));
}

const std::size_t kAny = std::numeric_limits<std::size_t>::max();
const HTCOption kQuiet{"-quiet", "", "Says nothing when a pattern matches nothing."};

// Marks a definition as changing the project, so a shell keeping the project file current saves
// after it; the listing commands and source stay unmarked.
HTCCommandDef changing(HTCCommandDef def) {
  def.changesProject = true;
  return def;
}

}  // namespace

void HTCProjectCommands::registerAll(Tcl_Interp* interp) {
  HTCCommandEntry::create(
      interp,
      HTCCommandDef::make("get_filesets", "Lists the file sets of the current project whose names match the patterns.",
                          {kQuiet}, "[patterns...]", 0, kAny,
                          "Patterns are glob patterns (* ? [...]); without one, every file set is listed.\n"
                          "Returns a list of file set names (empty when nothing matched)."),
      getFilesets);
  HTCCommandEntry::create(
      interp,
      changing(HTCCommandDef::make(
          "create_fileset", "Creates an empty file set in the current project.",
          {{"-simset", "", "A simulation file set."}, {"-constrset", "", "A constraint file set (the default)."}},
          "name", 1, 1, "Returns the name. Fails when the project already has a file set of that name.")),
      createFileset);
  // add_files needs at least one word but has no upper bound; "add_files {}" passes the count,
  // splits into no paths and returns an empty list.
  HTCCommandEntry::create(
      interp,
      changing(HTCCommandDef::make(
          "add_files", "Adds files to a file set of the current project.",
          {{"-fileset", "name", "The file set to add to; sources_1 unless given."},
           {"-norecurse", "", "Takes files only; without it, files of known kinds inside named folders are added."}},
          "files...", 1, kAny,
          "Each argument is a Tcl list of paths; relative paths are taken from the current folder.\n"
          "Files already in the set are left as they are; one that a DSP source's generation added becomes\n"
          "the user's (the source no longer takes it out). Returns the list of files added (full paths).\n"
          "Fails, adding nothing, when a file does not exist or is not of a kind the project knows.")),
      addFiles);
  HTCCommandEntry::create(
      interp,
      HTCCommandDef::make(
          "get_files", "Lists the files of the current project's file sets that match the patterns.",
          {kQuiet, {"-fileset", "name", "Lists the files of this file set only."}}, "[patterns...]", 0, kAny,
          "A pattern is a glob pattern matched against the full path and against the file name.\n"
          "Members of composite sources (DSP sources, for instance) belong to their source and are not listed.\n"
          "Returns a list of full paths, each once."),
      getFiles);
  HTCCommandEntry::create(
      interp,
      changing(HTCCommandDef::make(
          "remove_files", "Removes files from the current project; the files themselves stay on disk.",
          {{"-fileset", "name", "Removes from this file set only; otherwise from every file set holding them."}},
          "files", 1, kAny,
          "Each argument is a Tcl list of paths, as get_files returns them; an empty list removes nothing.\n"
          "A DSP source takes the files its generation added with it.\n"
          "Returns the list of files removed. Fails, removing nothing, when a file is not in the project.")),
      removeFiles);
  HTCCommandEntry::create(
      interp,
      HTCCommandDef::make(
          "get_ips", "Lists the IPs of the current project whose module names match the patterns.", {kQuiet},
          "[patterns...]", 0, kAny,
          "Lists scoped IPs (those of DSP sources) and project-wide IPs (those whose IP file is in a file set).\n"
          "Returns a list of module names in alphabetical order."),
      getIps);
  // source takes exactly one file; -notrace and -quiet are read by nothing here, and are defined
  // only so that scripts passing them still parse.
  HTCCommandEntry::create(
      interp,
      HTCCommandDef::make("source", "Evaluates a Tcl script file.",
                          {{"-encoding", "name", "The script's character encoding."},
                           {"-notrace", "", "Accepted for the suite's scripts; commands are not echoed anyway."},
                           {"-quiet", "", "Accepted for the suite's scripts."}},
                          "file", 1, 1, "Returns what the script returns; its errors are the command's errors."),
      source);
}
