// One IP instance of a project: a catalogue core configured under a module name,
// kept in its IP file (ipDir/M/M.xci) beside an HDL declaration of the module
// (M_stub.vhd or M_stub.v, in the project's language). A scoped instance
// belongs to a DSP source rather than to the project at large.
#pragma once

#include <memory>
#include <string>

#include "platform/acg/HACGParamId.h"
#include "platform/acg/HRSBMoParamValue.h"
#include "platform/msg/ComMsgMgrInstance.h"
#include "platform/st/HSTSmartMap.h"
#include "platform/st/HSTVector.h"

class HACGPComponent;

class HACGIPInst {
public:
  // `ipFilePath` is ipDir/M/M.xci; `scope` the path of the DSP source a scoped
  // instance belongs to (may be unknown, i.e. empty, for one read back from its file).
  HACGIPInst(std::unique_ptr<HACGPComponent> component, std::string moduleName, std::string ipFilePath,
             bool scoped, std::string scope, bool verilog);
  ~HACGIPInst();
  HACGIPInst(HACGIPInst&&) noexcept;
  // Takes over `other`'s state; this instance's component object stays (with
  // the new content), so pointers to the instance and its component stay valid.
  HACGIPInst& operator=(HACGIPInst&& other) noexcept;

  const std::string& getModuleName() const { return moduleName_; }
  const HACGVersionedIdentifier& getIdentifier() const;
  // The IP file, as an absolute path.
  const std::string& getIPFilePath() const { return ipFilePath_; }
  // The HDL declaration written beside it.
  std::string getStubFilePath() const;
  HACGPComponent* getComponentInstance() const { return component_.get(); }
  bool isScoped() const { return scoped_; }
  // The DSP source a scoped instance belongs to; empty when not known or not scoped.
  const std::string& getScope() const { return scope_; }

  // Sets the given parameters. Every value is checked against its parameter's
  // legal values first; each one refused (unknown parameter, value out of range
  // or not among the choices) adds an error message naming the parameter and the
  // value. With `allOrNothing` one refusal leaves every parameter as it was;
  // otherwise the accepted values are set. With `writeAfterwards` the files are
  // written when something was set. True when every value was set (and written).
  bool setAndApplyUserParamValues(const HSTSmartMap<HACGParamId, HRSBMoParamValue>& values,
                                  HSTVector<ComMsgMgrInstance>& messages, bool allOrNothing, bool writeAfterwards);

  // Writes the IP file and the HDL declaration, each replaced atomically. The
  // instance's folder is created when missing (its parent must exist); one that
  // is a link or not a folder is refused. False, with an error message sent,
  // when a file could not be written.
  bool writeFiles();
  // As writeFiles, but says why in `why` instead of sending a message.
  bool writeFiles(std::string& why);

private:
  void writeIPFile_() const;
  std::string stubText_() const;
  // The width of a port: a number, or the value of the parameter it names.
  long long portWidth_(const std::string& width) const;

  std::unique_ptr<HACGPComponent> component_;
  std::string moduleName_;
  std::string ipFilePath_;
  bool scoped_ = false;
  std::string scope_;
  bool verilog_ = false;
};
