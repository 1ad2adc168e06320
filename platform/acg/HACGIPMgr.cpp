/*
 * Keeps the IP instances of one project, keyed by the canonical path of each IP file, and either
 * creates them from catalogue cores or reads them back from .xci XML files. Both creating and
 * loading end by storing an owned instance in insts_ and its index in byKey_, so known_ finds a
 * path already seen without touching the disk. Creating at a known path moves the fresh instance
 * over the stored one. readIPFile checks a file's root element, module name, scope flag, core
 * identity and parameters before load_ applies the values. getIPInsts walks every file set and
 * composite source of the project to read IP files not yet seen, then filters and sorts them.
 */
#include "platform/acg/HACGIPMgr.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/acg/HACGCatalog.h"
#include "platform/acg/HACGIPInst.h"
#include "platform/acg/HACGPComponent.h"
#include "platform/da/HADAFileMgr.h"
#include "platform/da/HADAFileSet.h"
#include "platform/da/HDDACompositeFile.h"
#include "platform/da/HDDASrcDB.h"
#include "platform/da/HDDASrcFile.h"
#include "platform/da/HDDASrcFileIter.h"
#include "platform/da/HDDASrcFileType.h"
#include "platform/da/HDDATypeMgr.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "platform/xml/HXMLText.h"
#include "platform/xml/HXMLWInterface.h"

namespace {

// Upper bound on a module name's length. It is checked before the character rules, so the message
// for a long name quotes only its first 40 characters.
const std::size_t kMaxModuleName = 200;

// Compared without regard to case, as VHDL does.
const std::set<std::string>& reservedWords() {
  // Built once, on first use. Every entry is lowercase, and the lookup matches only because
  // checkModuleName lowers the name first.
  static const std::set<std::string> words = {
      // VHDL
      "abs", "access", "after", "alias", "all", "and", "architecture", "array", "assert", "assume",
      "assume_guarantee", "attribute", "begin", "block", "body", "buffer", "bus", "case", "component",
      "configuration", "constant", "context", "cover", "default", "disconnect", "downto", "else", "elsif", "end",
      "entity", "exit", "fairness", "file", "for", "force", "function", "generate", "generic", "group", "guarded",
      "if", "impure", "in", "inertial", "inout", "is", "label", "library", "linkage", "literal", "loop", "map", "mod",
      "nand", "new", "next", "nor", "not", "null", "of", "on", "open", "or", "others", "out", "package", "parameter",
      "port", "postponed", "procedure", "process", "property", "protected", "pure", "range", "record", "register",
      "reject", "release", "rem", "report", "restrict", "restrict_guarantee", "return", "rol", "ror", "select",
      "sequence", "severity", "shared", "signal", "sla", "sll", "sra", "srl", "strong", "subtype", "then", "to",
      "transport", "type", "unaffected", "units", "until", "use", "variable", "vmode", "vprop", "vunit", "wait",
      "when", "while", "with", "xnor", "xor",
      // Verilog
      "always", "assign", "automatic", "buf", "bufif0", "bufif1", "casex", "casez", "cell", "cmos", "config",
      "deassign", "defparam", "design", "disable", "edge", "endcase", "endconfig", "endfunction", "endgenerate",
      "endmodule", "endprimitive", "endspecify", "endtable", "endtask", "event", "forever", "fork", "genvar",
      "highz0", "highz1", "ifnone", "incdir", "include", "initial", "input", "instance", "integer", "join", "large",
      "liblist", "localparam", "macromodule", "medium", "module", "negedge", "nmos", "noshowcancelled", "notif0",
      "notif1", "output", "pmos", "posedge", "primitive", "pull0", "pull1", "pulldown", "pullup",
      "pulsestyle_ondetect", "pulsestyle_onevent", "rcmos", "real", "realtime", "reg", "repeat", "rnmos", "rpmos",
      "rtran", "rtranif0", "rtranif1", "scalared", "showcancelled", "signed", "small", "specify", "specparam",
      "strong0", "strong1", "supply0", "supply1", "table", "task", "time", "tran", "tranif0", "tranif1", "tri",
      "tri0", "tri1", "triand", "trior", "trireg", "unsigned", "uwire", "vectored", "wand", "weak0", "weak1", "wire",
      "wor"};
  return words;
}

// Absolute form of `path` as HUTFile gives it; an instance stores this form as its IP file path.
std::string fullPath(const std::string& path) {
  std::string out;
  HUTFile(path).getFullPath(out);
  return out;
}

// Canonical name of `path`, used as Entry::key and as the key of byKey_, so two spellings that
// HUTFile canonicalises alike map to one instance.
std::string canonical(const std::string& path) {
  std::string out;
  HUTFile(path).getCanonicalName(out);
  return out;
}

// A file with no source type counts as not an IP file instead of being dereferenced.
bool isIPFile(const HDDASrcFile& f) {
  return f.getSrcFileType() && f.getSrcFileType()->getId() == HDDATypes::SFT_IP;
}

// A missing attribute reads as empty text, so the checks that follow report it as an invalid value
// rather than failing on null.
std::string attr(const HXMLWElement& e, const char* name) {
  const char* v = e.getAttrValue(name);
  return v ? v : "";
}

// What readIPFile extracts from a file: the catalogue core, the module name, the Scoped flag, and
// each Parameter element's value keyed by its parameter id.
struct IPFileContent {
  std::shared_ptr<const HACGCoreDef> core;
  std::string moduleName;
  bool scoped = false;
  HSTSmartMap<HACGParamId, HRSBMoParamValue> values;
};

// What an IP file called `fileName` holds; throws HEXDataException with the reason.
IPFileContent readIPFile(const HXMLWElement& root, const std::string& fileName) {
  IPFileContent c;
  // Checks run in order and the first failure throws, so a file with several faults reports only
  // the first one.
  if (std::string(root.getTagName()) != "IPInstance") throw HEXDataException("its root element is not IPInstance.");
  c.moduleName = attr(root, "ModuleName");
  std::string why;
  if (!HACGIPMgr::checkModuleName(c.moduleName, why)) throw HEXDataException(why);
  // The file name must be exactly the module name plus ".xci", with case significant: module fir_a
  // must sit in fir_a.xci, and Fir_a.xci is refused.
  if (c.moduleName + ".xci" != fileName)
    throw HEXDataException("it names the module '" + c.moduleName + "', which does not match its file name.");
  const std::string scoped = attr(root, "Scoped");
  // Only the exact lowercase words are accepted; an absent attribute reads as empty and fails.
  if (scoped != "true" && scoped != "false") throw HEXDataException("its Scoped attribute is not true or false.");
  c.scoped = scoped == "true";
  // An empty or colon-bearing attribute makes the identity invalid. The message below still shows
  // the four attributes joined by colons, because this constructor always builds that text.
  const HACGVersionedIdentifier id(attr(root, "Vendor"), attr(root, "Library"), attr(root, "Name"),
                                   attr(root, "Version"));
  c.core = HACGCatalog::get()->findCore(id);
  if (!c.core) throw HEXDataException("the IP catalogue has no core '" + HXMLText::shown(id.toString()) + "'.");
  // Built only to resolve parameter names against the core; its default values are not used here.
  const HACGPComponent names(c.core);
  if (const auto* list = root.getChildList()) {
    for (const auto& p : *list) {
      // Child elements other than Parameter are skipped rather than refused.
      if (std::string(p->getTagName()) != "Parameter") continue;
      const std::string name = attr(*p, "Name");
      // A name the core does not define gives an invalid id.
      const HACGParamId pid = names.findParameterId(name);
      if (!pid.isValid()) throw HEXDataException("the core has no parameter '" + HXMLText::shown(name) + "'.");
      // getSourceForName overwrites this on success, and a failure throws, so the 0 is never
      // stored.
      int source = 0;
      if (!HRSBMoParamValue::getSourceForName(attr(*p, "ValueSource"), source))
        throw HEXDataException("the parameter " + name + " has no valid value source.");
      // When emplace reports no insertion, the id was already present, so a repeated Parameter is
      // refused instead of overriding the first.
      if (!c.values.emplace(pid, HRSBMoParamValue(attr(*p, "Value"), source)).second)
        throw HEXDataException("the parameter " + name + " is given twice.");
    }
  }
  return c;
}

}  // namespace

HACGIPMgr::HACGIPMgr(HDDASrcDB* db) : db_(db) {}

HACGIPMgr::~HACGIPMgr() = default;

HACGIPMgr* HACGIPMgr::getIPMgr(const HADAFileSet* fileSet) {
  const HDDASrcDB* db = fileSet ? fileSet->getSrcDB() : nullptr;
  return db ? db->getIPMgr() : nullptr;
}

// Checks run in order: empty, length, characters, reserved words. `why` is set only when a check
// fails.
bool HACGIPMgr::checkModuleName(const std::string& name, std::string& why) {
  const std::string rule =
      "' is not a valid module name: it must start with a letter and hold only letters, digits and single "
      "underscores, not ending in one.";
  if (name.empty()) {
    why = "No module name was given.";
    return false;
  }
  // Example: a 250-character name fails here, and the message quotes its first 40 characters
  // followed by '...'.
  if (name.size() > kMaxModuleName) {
    why = "The module name '" + HXMLText::shown(name.substr(0, 40)) + "...' is longer than " + std::to_string(kMaxModuleName) +
          " characters.";
    return false;
  }
  // Plain character ranges, so only ASCII letters and digits pass, whatever the locale.
  const auto isAlnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  bool ok = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
  // The loop stops at the first bad character. An underscore passes only when the previous
  // character is not an underscore and another character follows: a_b passes, while a__b and ab_
  // fail.
  for (std::size_t i = 1; ok && i < name.size(); ++i)
    ok = isAlnum(name[i]) || (name[i] == '_' && name[i - 1] != '_' && i + 1 < name.size());
  if (!ok) {
    why = "'" + HXMLText::shown(name) + rule;
    return false;
  }
  std::string lower = name;
  // The cast through unsigned char keeps std::tolower defined for every byte.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (reservedWords().count(lower)) {
    why = "The module name '" + name + "' is a reserved word of VHDL or Verilog.";
    return false;
  }
  return true;
}

HACGIPInst* HACGIPMgr::createDSPScopedIP(const HACGVersionedIdentifier& id, const std::string& moduleName,
                                         const std::string& ipDir, HDDACompositeFile* file,
                                         HSTVector<std::string>& messages, HDGUIStatus& /*status*/) {
  // A scoped IP's scope is the path of the composite file's parent source; with no file or no
  // parent, nothing is created.
  const HDDASrcFile* src = file ? file->getParentSrcFile() : nullptr;
  if (!src) {
    messages.push_back("The scoped IP '" + HXMLText::shown(moduleName) + "' has no DSP source to belong to.");
    return nullptr;
  }
  return create_(id, moduleName, ipDir, true, src->getPath(), messages);
}

HACGIPInst* HACGIPMgr::createIP(const HACGVersionedIdentifier& id, const std::string& moduleName,
                                const std::string& ipDir, HADAFileSet* fileSet, HSTVector<std::string>& messages) {
  // The set must belong to this manager's database, so an IP cannot be registered in another
  // project's file set.
  if (!fileSet || fileSet->getSrcDB() != db_) {
    messages.push_back("The IP '" + HXMLText::shown(moduleName) + "' needs a file set of its project.");
    return nullptr;
  }
  HACGIPInst* inst = create_(id, moduleName, ipDir, false, "", messages);
  // The IP file is added only if the set lacks it, so recreating an existing IP does not list it
  // twice. Its type is the global type manager's IP source type.
  if (inst && !fileSet->getSrcFile(inst->getIPFilePath()))
    fileSet->addSrcFile(inst->getIPFilePath(), HDDATypeMgr::getGlobal()->getSFTForId(HDDATypes::SFT_IP));
  return inst;
}

HACGIPInst* HACGIPMgr::create_(const HACGVersionedIdentifier& id, const std::string& moduleName,
                               const std::string& ipDir, bool scoped, const std::string& scope,
                               HSTVector<std::string>& messages) {
  // Each failed check appends one message and returns null before anything is written to disk.
  std::string why;
  if (!checkModuleName(moduleName, why)) {
    messages.push_back(why);
    return nullptr;
  }
  if (!id.isValid()) {
    messages.push_back("'" + HXMLText::shown(id.toString()) + "' is not a complete IP identity (vendor:library:name:version).");
    return nullptr;
  }
  std::shared_ptr<const HACGCoreDef> core;
  // Catalogue errors arrive as HEXAll and are turned into a message instead of propagating to the
  // caller.
  try {
    std::shared_ptr<const HACGCatalog> catalog = HACGCatalog::get();
    core = catalog->findCore(id);
    if (!core) {
      messages.push_back("The IP catalogue '" + catalog->getFilePath() + "' has no core '" + HXMLText::shown(id.toString()) +
                         "'.");
      return nullptr;
    }
  } catch (const HEXAll& e) {
    messages.push_back(e.getText());
    return nullptr;
  }
  if (ipDir.empty() || !HUTFile(ipDir).isDir()) {
    messages.push_back("The IP folder '" + ipDir + "' does not exist.");
    return nullptr;
  }
  const std::string& sep = HUTFile::getDirSeparator();
  // Example: ipDir ip and module fir_a give the full path of ip, then fir_a, then fir_a.xci,
  // joined by the platform separator.
  const std::string path = fullPath(ipDir) + sep + moduleName + sep + moduleName + ".xci";
  // Without a database, the instance is made with the Verilog target off.
  const bool verilog = db_ && db_->isTargetLangVerilog();
  HACGIPInst fresh(std::make_unique<HACGPComponent>(core), moduleName, path, scoped, scope, verilog);
  // Files are written before the instance is registered, so a write failure leaves insts_ and
  // byKey_ unchanged.
  if (!fresh.writeFiles(why)) {
    messages.push_back("Could not write the files of the IP '" + moduleName + "': " + why);
    return nullptr;
  }
  const std::string key = canonical(path);
  // Assigning over the stored object keeps earlier pointers valid; they now see the renewed
  // instance with default values.
  if (HACGIPInst* existing = known_(key)) {
    *existing = std::move(fresh);
    return existing;
  }
  // The index is recorded before push_back, when it equals the new entry's position.
  byKey_.emplace(key, insts_.size());
  insts_.push_back({key, std::make_unique<HACGIPInst>(std::move(fresh))});
  return insts_.back().inst.get();
}

HACGIPInst* HACGIPMgr::findIPInst(const std::string& path) {
  // A path with no file on disk gives null, even when the manager holds an instance for it.
  if (path.empty() || !HUTFile(path).isFile()) return nullptr;
  const std::string key = canonical(path);
  // A known instance is returned without rereading its file.
  if (HACGIPInst* inst = known_(key)) return inst;
  return load_(path, key);
}

// The map gives an index into insts_. Entries are only appended, so a stored index never goes
// stale.
HACGIPInst* HACGIPMgr::known_(const std::string& key) const {
  const auto it = byKey_.find(key);
  return it == byKey_.end() ? nullptr : insts_[it->second].inst.get();
}

HACGIPInst* HACGIPMgr::load_(const std::string& path, const std::string& key) {
  std::string name;
  // The file's own name, which readIPFile compares with the module name.
  HUTFile(path).getName(name);
  try {
    // XML read errors and every check in readIPFile end in the catch below.
    IPFileContent c = readIPFile(*HXMLWInterface::readFromFile(path), name);
    bool inFileSet = false;
    // Only a scoped IP looks for an owning composite source; an unscoped one gets an empty scope.
    const std::string scope = c.scoped ? findScope_(key, inFileSet) : std::string();
    const bool verilog = db_ && db_->isTargetLangVerilog();
    auto inst = std::make_unique<HACGIPInst>(std::make_unique<HACGPComponent>(c.core), c.moduleName, fullPath(path),
                                             c.scoped, scope, verilog);
    // Checked as values a user sets are, so a file cannot hold what a user may not set.
    HSTVector<ComMsgMgrInstance> refused;
    if (!inst->setAndApplyUserParamValues(c.values, refused, true, false))
      throw HEXDataException(refused.empty() ? "a parameter value is not valid." : refused.front().getText());
    // Registered only after every value was accepted, so a rejected file leaves no entry and a
    // later call reads it again.
    byKey_.emplace(key, insts_.size());
    insts_.push_back({key, std::move(inst)});
    return insts_.back().inst.get();
  } catch (const HEXAll& e) {
    // Any failure is sent as an error message carrying the path and the reason, and null is
    // returned.
    ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-244@%s%s", path, e.getText());
    return nullptr;
  }
}

// Scans every source file of every file set. `inFileSet` turns true when a listed file
// canonicalises to `key`, and the scope becomes the first composite source in scan order that has
// it as a member.
std::string HACGIPMgr::findScope_(const std::string& key, bool& inFileSet) const {
  inFileSet = false;
  std::string scope;
  if (!db_) return scope;
  for (const auto& set : db_->getFileMgr()->getFileSets()) {
    for (const auto& f : set->getSrcFiles()) {
      if (canonical(f->getPath()) == key) inFileSet = true;
      const HDDACompositeFile* composite = f->getCompositeFile();
      // Once a scope is found, later composites are not iterated, but the direct-listing check
      // above still runs for every file.
      if (!composite || !scope.empty()) continue;
      std::unique_ptr<HDDASrcFileIter> it(composite->createSrcFileIter(nullptr, false));
      // Drains the iterator until isValid is false, skipping null members.
      while (it->isValid()) {
        const HDDASrcFile* member = it->next();
        if (member && canonical(member->getPath()) == key) scope = f->getPath();
      }
    }
  }
  return scope;
}

// Gathers the IP-type files listed directly in a file set or held as members of composite sources.
// A file reachable both ways appears twice, which findIPInst treats as an already known key.
std::vector<std::string> HACGIPMgr::projectIPFiles_() const {
  std::vector<std::string> out;
  if (!db_) return out;
  for (const auto& set : db_->getFileMgr()->getFileSets()) {
    for (const auto& f : set->getSrcFiles()) {
      if (isIPFile(*f)) out.push_back(f->getPath());
      const HDDACompositeFile* composite = f->getCompositeFile();
      if (!composite) continue;
      std::unique_ptr<HDDASrcFileIter> it(composite->createSrcFileIter(nullptr, false));
      while (it->isValid()) {
        const HDDASrcFile* member = it->next();
        if (member && isIPFile(*member)) out.push_back(member->getPath());
      }
    }
  }
  return out;
}

std::vector<HACGIPInst*> HACGIPMgr::getIPInsts() {
  // Reading first includes instances not yet loaded in this session; files that fail to read are
  // left out, and their error is sent.
  for (const std::string& path : projectIPFiles_()) findIPInst(path);
  std::vector<HACGIPInst*> out;
  for (const Entry& e : insts_) {
    // Instances whose file has been deleted stay stored but are not returned.
    if (!HUTFile(e.inst->getIPFilePath()).isFile()) continue;
    bool inFileSet = false;
    // An unscoped instance counts only when a file set lists its file directly; the scope found is
    // discarded.
    if (!e.inst->isScoped()) findScope_(e.key, inFileSet);
    if (e.inst->isScoped() || inFileSet) out.push_back(e.inst.get());
  }
  // The stable sort keeps equal module names in creation order. Names compare by character code,
  // so 'Zeta' comes before 'alpha'.
  std::stable_sort(out.begin(), out.end(),
                   [](const HACGIPInst* a, const HACGIPInst* b) { return a->getModuleName() < b->getModuleName(); });
  return out;
}
