/*
 * Keeps one configured IP instance and writes its two files: the IP file, an XML record of the
 * core identity and every parameter's value and value source, and an HDL black-box declaration
 * whose ports come from the catalogue core and whose widths come from parameter values.
 * setAndApplyUserParamValues checks each value against the core's HACGParamDef before handing
 * accepted ones to the component, and may then call writeFiles. writeFiles creates the instance
 * folder, writes the stub, then the IP file, each in ReplaceEntry mode. The move assignment keeps
 * the existing component object so outside pointers to it survive a renewal.
 */
#include "platform/acg/HACGIPInst.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/acg/HACGCatalog.h"
#include "platform/acg/HACGPComponent.h"
#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFile.h"
#include "platform/xml/HXMLWriterBase.h"

namespace {

// The instance's files are generated: a link planted at one of their names is
// replaced, never written through, as the folder holding them is never a link.
constexpr HUTAtomicFile::Mode kFileMode = HUTAtomicFile::Mode::ReplaceEntry;

std::string folderOf(const std::string& path) {
  std::string out;
  HUTFile(path).getParent(out);
  return out;
}

// The instance's own folder: made when missing, never followed when it is a link.
bool ensureFolder(const std::string& folder, std::string& why) {
  // lstat, not stat, so a link at the folder's name is reported as a link rather than followed.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    why = "'" + folder + "' is " + (S_ISLNK(st.st_mode) ? "a link" : "not a folder") + ".";
    return false;
  }
  // Only the last folder is made, so a missing parent makes mkdir fail and strerror gives the
  // reason; the mode is narrowed by the process umask.
  if (::mkdir(folder.c_str(), 0777) == 0) return true;
  why = "cannot create the folder '" + folder + "': " + std::strerror(errno) + ".";
  return false;
}

}  // namespace

HACGIPInst::HACGIPInst(std::unique_ptr<HACGPComponent> component, std::string moduleName, std::string ipFilePath,
                       bool scoped, std::string scope, bool verilog)
    : component_(std::move(component)),
      moduleName_(std::move(moduleName)),
      ipFilePath_(std::move(ipFilePath)),
      scoped_(scoped),
      scope_(std::move(scope)),
      verilog_(verilog) {}

HACGIPInst::~HACGIPInst() = default;
HACGIPInst::HACGIPInst(HACGIPInst&&) noexcept = default;
// When either side has no component, the pointer itself is taken, so this instance may end up with
// none; otherwise the content moves into the existing object.
HACGIPInst& HACGIPInst::operator=(HACGIPInst&& other) noexcept {
  // The component object stays, so that pointers to it remain valid across a renewal.
  if (component_ && other.component_) {
    *component_ = std::move(*other.component_);
  } else {
    component_ = std::move(other.component_);
  }
  moduleName_ = std::move(other.moduleName_);
  ipFilePath_ = std::move(other.ipFilePath_);
  scoped_ = other.scoped_;
  scope_ = std::move(other.scope_);
  verilog_ = other.verilog_;
  return *this;
}

const HACGVersionedIdentifier& HACGIPInst::getIdentifier() const { return component_->getIdentifier(); }

// For example, ipFilePath ".../ip/fir/fir.xci" with module fir gives ".../ip/fir/fir_stub.v", or
// "fir_stub.vhd" for VHDL.
std::string HACGIPInst::getStubFilePath() const {
  return folderOf(ipFilePath_) + HUTFile::getDirSeparator() + moduleName_ + (verilog_ ? "_stub.v" : "_stub.vhd");
}

// Works in two passes: every value is checked and the accepted ones are collected with their
// index, and only then is anything set, so an all-or-nothing refusal leaves the component
// untouched.
bool HACGIPInst::setAndApplyUserParamValues(const HSTSmartMap<HACGParamId, HRSBMoParamValue>& values,
                                            HSTVector<ComMsgMgrInstance>& messages, bool allOrNothing,
                                            bool writeAfterwards) {
  const HACGCoreDef& core = component_->getCoreDef();
  std::vector<std::pair<std::size_t, HRSBMoParamValue>> accepted;
  bool refused = false;
  for (const auto& entry : values) {
    // A negative index means the component has no such parameter.
    const int index = component_->indexOf_(entry.first);
    if (index < 0) {
      refused = true;
      messages.push_back(ComMsgMgrInstance::createInstance::eval(
          2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-241@%s%s", entry.first.getName(), moduleName_));
      continue;
    }
    const HACGParamDef& def = core.params[static_cast<std::size_t>(index)];
    if (!def.accepts(entry.second.getValue())) {
      refused = true;
      messages.push_back(ComMsgMgrInstance::createInstance::eval(
          2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-240@%s%s", entry.second.getValue(),
          "the parameter " + def.name + " of the IP '" + moduleName_ + "' (" + def.describeLegalValues() + ")"));
      continue;
    }
    accepted.emplace_back(static_cast<std::size_t>(index), entry.second);
  }
  // For example, with values A (legal) and B (out of range): under allOrNothing the messages name
  // B and then the instance, and nothing is set; otherwise A is set and false is returned for B.
  if (refused && allOrNothing) {
    messages.push_back(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR,
                                                               "@39-242@%s", moduleName_));
    return false;
  }
  for (auto& a : accepted) component_->setValue_(a.first, std::move(a.second));
  // Files are rewritten only when something was set; a failed write returns false although the new
  // values stay in the component.
  if (writeAfterwards && !accepted.empty()) {
    std::string why;
    if (!writeFiles(why)) {
      messages.push_back(ComMsgMgrInstance::createInstance::eval(
          2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-243@%s%s", moduleName_, why));
      return false;
    }
  }
  return !refused;
}

bool HACGIPInst::writeFiles() {
  std::string why;
  if (writeFiles(why)) return true;
  ComMsgMgr::sendMsg::eval(2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR, "@39-243@%s%s", moduleName_, why);
  return false;
}

// The stub is written before the IP file, so a failed stub leaves the IP file as it was, while a
// failed IP file may follow a stub that is already new.
bool HACGIPInst::writeFiles(std::string& why) {
  if (!ensureFolder(folderOf(ipFilePath_), why)) return false;
  std::string error;
  if (!HUTAtomicFile::writeFile(getStubFilePath(), stubText_(), error, kFileMode)) {
    why = error;
    return false;
  }
  // Errors from writing the IP file arrive as HEXAll and are turned into `why`, so both overloads
  // report the same way.
  try {
    writeIPFile_();
  } catch (const HEXAll& e) {
    why = e.getText();
    return false;
  }
  return true;
}

void HACGIPInst::writeIPFile_() const {
  const HACGVersionedIdentifier& id = getIdentifier();
  // Each element's attributes are added just before its start tag is written.
  HXMLWriterBase w(ipFilePath_, kFileMode);
  w.addAttr("ModuleName", moduleName_);
  w.addAttr("Vendor", id.getVendor());
  w.addAttr("Library", id.getLibrary());
  w.addAttr("Name", id.getName());
  w.addAttr("Version", id.getVersion());
  w.addAttr("Scoped", scoped_ ? "true" : "false");
  w.wrStartTag("IPInstance");
  for (const std::string& name : component_->getParameterNames()) {
    const HRSBMoParamValue* value = component_->getParameterValue(name);
    w.addAttr("Name", name);
    w.addAttr("Value", value->getValue());
    w.addAttr("ValueSource", HRSBMoParamValue::getSourceName(value->getValueSource()));
    w.wrStartTag("Parameter");
    w.wrEndTag("Parameter");
  }
  w.wrEndTag("IPInstance");
  w.finish();
}

// A width that names a parameter of the component takes that parameter's value; otherwise the text
// itself is read. n starts at 1 and parseInteger leaves it so on failure, so an unreadable width
// gives 1. For example, width "N" with N set to 16 gives 16, and width "8" gives 8.
long long HACGIPInst::portWidth_(const std::string& width) const {
  long long n = 1;
  if (const HRSBMoParamValue* v = component_->getParameterValue(width)) {
    HACGCatalog::parseInteger(v->getValue(), n);
  } else {
    HACGCatalog::parseInteger(width, n);
  }
  return n;
}

std::string HACGIPInst::stubText_() const {
  const HACGCoreDef& core = component_->getCoreDef();
  const std::string& m = moduleName_;
  const std::string header = "Black-box declaration of the IP " + m + " (" + core.id.toString() +
                             "), as configured in " + m + ".xci.";
  std::string out;
  if (verilog_) {
    // For example, an input port din of width 16 becomes "input wire [15:0] din"; ports are
    // separated by commas with none after the last.
    out = "// " + header + "\n\nmodule " + m + " (";
    for (std::size_t i = 0; i < core.ports.size(); ++i) {
      const HACGPortDef& p = core.ports[i];
      // A width given by a parameter stays a vector even when it is 1, as the parameter may change.
      const bool vector = component_->getParameterValue(p.width) != nullptr || portWidth_(p.width) > 1;
      out += std::string(i ? "," : "") + "\n  " + (p.output ? "output" : "input") + " wire " +
             (vector ? "[" + std::to_string(portWidth_(p.width) - 1) + ":0] " : "") + p.name;
    }
    return out + "\n);\nendmodule\n";
  }
  // For example, an input port din of width 16 becomes "din : in std_logic_vector(15 downto 0)",
  // and a fixed width of 1 becomes "std_logic"; ';' separates ports and none follows the last, as
  // VHDL requires.
  out = "-- " + header + "\n\nlibrary ieee;\nuse ieee.std_logic_1164.all;\n\nentity " + m + " is\n  port (";
  for (std::size_t i = 0; i < core.ports.size(); ++i) {
    const HACGPortDef& p = core.ports[i];
    const bool vector = component_->getParameterValue(p.width) != nullptr || portWidth_(p.width) > 1;
    out += std::string(i ? ";" : "") + "\n    " + p.name + " : " + (p.output ? "out" : "in") + " " +
           (vector ? "std_logic_vector(" + std::to_string(portWidth_(p.width) - 1) + " downto 0)" : "std_logic");
  }
  // The architecture is empty, so the entity only declares the module's ports.
  return out + "\n  );\nend entity " + m + ";\n\narchitecture stub of " + m + " is\nbegin\nend architecture stub;\n";
}
