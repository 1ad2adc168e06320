/*
 * Registers C++ commands with a Tcl interpreter and runs them. create hands Tcl a heap-held copy
 * of the definition and handler. On each call invoke_ builds an HTCCall, lets parse_ read the
 * words, answers "-help" with helpText, and otherwise runs the handler. Any exception is caught
 * and turned into a Tcl error result. release_ frees the copy when Tcl deletes the command.
 */
#include "platform/tcl/HTCCommand.h"

#include <tcl.h>

#include <exception>
#include <memory>

#include "platform/msg/HEX.h"

namespace {

// Owned by Tcl through clientData from create until release_.
struct Registered {
  HTCCommandDef def;
  HTCHandler handler;
};

std::string str(Tcl_Obj* obj) {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj, &length);
  return std::string(bytes, static_cast<std::size_t>(length));
}

Tcl_Obj* obj(const std::string& s) { return Tcl_NewStringObj(s.data(), static_cast<int>(s.size())); }

// Sets the error text; never lets an exception out, even when the text cannot be built.
template <typename Text>
void setError(Tcl_Interp* interp, const Text& text) noexcept {
  // A script the command evaluated may have failed first; the error trace then
  // starts over from this command's own text instead of that script's.
  Tcl_ResetResult(interp);
  // Building the text can itself throw, for example on allocation; the fixed literal then stands
  // in for it.
  try {
    Tcl_SetObjResult(interp, obj(text()));
  } catch (...) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("out of memory", -1));
  }
}

const HTCOption* findOption(const HTCCommandDef& def, const std::string& word) {
  for (const HTCOption& o : def.options)
    if (o.name == word) return &o;
  return nullptr;
}

}  // namespace

// Copies every field as given; the overload in the header passes one count as both minArgs and
// maxArgs.
HTCCommandDef HTCCommandDef::make(std::string name, std::string summary, std::vector<HTCOption> options,
                                  std::string argsSynopsis, std::size_t minArgs, std::size_t maxArgs,
                                  std::string details) {
  HTCCommandDef d;
  d.name = std::move(name);
  d.summary = std::move(summary);
  d.options = std::move(options);
  d.argsSynopsis = std::move(argsSynopsis);
  d.minArgs = minArgs;
  d.maxArgs = maxArgs;
  d.details = std::move(details);
  return d;
}

std::string HTCCommandDef::usage() const {
  std::string out = name;
  // Each option appears in brackets, with its value name for a non-flag. "-help" is never listed.
  for (const HTCOption& o : options) out += " [" + o.name + (o.valueName.empty() ? "" : " " + o.valueName) + "]";
  if (!argsSynopsis.empty()) out += " " + argsSynopsis;
  return out;
}

std::string HTCCommandDef::helpText() const {
  std::string out = "Usage: " + usage() + "\n\n" + summary + "\n";
  if (!options.empty()) {
    out += "\nOptions:\n";
    for (const HTCOption& o : options)
      out += "  " + o.name + (o.valueName.empty() ? "" : " " + o.valueName) + "\n      " + o.help + "\n";
    // The "-help" entry is shown only when the command has other options.
    out += "  -help\n      Shows this text.\n";
  }
  if (!details.empty()) out += "\n" + details + "\n";
  return out;
}

HTCCall::HTCCall(Tcl_Interp* interp, const HTCCommandDef& def) : interp_(interp), def_(def) {}

std::string HTCCall::value(const std::string& option) const {
  const auto it = options_.find(option);
  return it == options_.end() ? std::string() : it->second;
}

std::vector<std::string> HTCCall::args() const {
  std::vector<std::string> out;
  for (Tcl_Obj* a : args_) out.push_back(str(a));
  return out;
}

std::vector<std::string> HTCCall::listArgs() const {
  std::vector<std::string> out;
  for (Tcl_Obj* a : args_) {
    int count = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(nullptr, a, &count, &items) != TCL_OK)
      throw HEXUserException(def_.name + ": '" + str(a) + "' is not a well-formed Tcl list.");
    for (int i = 0; i < count; ++i) out.push_back(str(items[i]));
  }
  return out;
}

void HTCCall::setResult(const std::string& text) { Tcl_SetObjResult(interp_, obj(text)); }

void HTCCall::setResultList(const std::vector<std::string>& items) {
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const std::string& item : items) Tcl_ListObjAppendElement(nullptr, list, obj(item));
  Tcl_SetObjResult(interp_, list);
}

void HTCCall::passOn(int code) {
  code_ = code;
  passOn_ = true;
}

// A word counts as an option only when it starts with "-" and has two or more characters; all
// other words are arguments.
bool HTCCall::parse_(int objc, Tcl_Obj* const objv[]) {
  const std::string should = "should be \"" + def_.usage() + "\"";
  bool optionsEnd = false;
  for (int i = 1; i < objc; ++i) {
    const std::string word = str(objv[i]);
    if (optionsEnd || word.size() < 2 || word[0] != '-') {
      args_.push_back(objv[i]);
      continue;
    }
    if (word == "--") {
      optionsEnd = true;
      continue;
    }
    // A later malformed word is never checked, because "-help" returns first.
    if (word == "-help") return false;
    const HTCOption* option = findOption(def_, word);
    if (!option) throw HEXUserException(def_.name + ": unknown option '" + word + "': " + should + ".");
    if (options_.count(word)) throw HEXUserException(def_.name + ": the option " + word + " is given twice.");
    if (option->valueName.empty()) {
      options_[word] = "";
    } else if (i + 1 < objc) {
      options_[word] = str(objv[++i]);
    } else {
      throw HEXUserException(def_.name + ": the option " + word + " needs a value: " + should + ".");
    }
  }
  // The defaults of 0 and the size_t maximum leave the count unchecked.
  if (args_.size() < def_.minArgs || args_.size() > def_.maxArgs)
    throw HEXUserException("wrong # args: " + should);
  return true;
}

// The unique_ptr holds the copy until Tcl accepts it. After release, Tcl owns it and passes it
// back to invoke_ and release_.
void HTCCommandEntry::create(Tcl_Interp* interp, const HTCCommandDef& def, HTCHandler handler) {
  auto entry = std::make_unique<Registered>(Registered{def, std::move(handler)});
  Tcl_CreateObjCommand(interp, def.name.c_str(), invoke_, entry.release(), release_);
}

int HTCCommandEntry::invoke_(void* clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  const Registered& entry = *static_cast<const Registered*>(clientData);
  try {
    // Clears any result left by an earlier command, so a handler that sets nothing returns an
    // empty result.
    Tcl_ResetResult(interp);
    HTCCall call(interp, entry.def);
    if (!call.parse_(objc, objv)) {
      call.setResult(entry.def.helpText());
      return TCL_OK;
    }
    entry.handler(call);
    // Without passOn the handler's code is TCL_OK. With it, the script's own code, even TCL_ERROR,
    // goes back as it was.
    return call.passOn_ ? call.code_ : TCL_OK;
  } catch (const HEXAll& e) {
    // Uses getText, the bare message without severity, number or input location, since Tcl adds
    // its own error trace.
    setError(interp, [&] { return e.getText(); });
  } catch (const std::exception& e) {
    // Other standard exceptions are prefixed with the command name, because their text may not say
    // where they came from.
    setError(interp, [&] { return entry.def.name + ": " + e.what(); });
  } catch (...) {
    setError(interp, [&] { return entry.def.name + ": an unexpected error ended the command."; });
  }
  // Reached only after a catch has set the error result.
  return TCL_ERROR;
}

// Called by Tcl when the command is deleted or replaced, or when the interpreter is deleted.
void HTCCommandEntry::release_(void* clientData) { delete static_cast<Registered*>(clientData); }
