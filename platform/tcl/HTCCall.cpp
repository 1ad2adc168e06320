/*
 * Reads one Tcl command call against its definition and hands the handler options, arguments and a
 * way to set the result. parse_ runs first, filling options_ and args_. The accessors then read
 * those, and the result setters write straight into the interpreter.
 */
#include "platform/tcl/HTCCall.h"

#include <tcl.h>

#include "platform/msg/HEX.h"

namespace {

// Copies by length, so embedded null bytes survive.
std::string str(Tcl_Obj* obj) {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj, &length);
  return std::string(bytes, static_cast<std::size_t>(length));
}

Tcl_Obj* obj(const std::string& s) { return Tcl_NewStringObj(s.data(), static_cast<int>(s.size())); }

const HTCOption* findOption(const HTCCommandDef& def, const std::string& word) {
  for (const HTCOption& o : def.options)
    if (o.name == word) return &o;
  return nullptr;
}

}  // namespace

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
    // No interpreter is passed, so no Tcl error text is left behind; the exception carries the
    // message.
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

// Built once per call because several errors below quote the usage.
bool HTCCall::parse_(int objc, Tcl_Obj* const objv[]) {
  const std::string should = "should be \"" + def_.usage() + "\"";
  bool optionsEnd = false;
  for (int i = 1; i < objc; ++i) {
    const std::string word = str(objv[i]);
    // An empty word, a lone "-", and every word after "--" count as arguments.
    if (optionsEnd || word.size() < 2 || word[0] != '-') {
      args_.push_back(objv[i]);
      continue;
    }
    if (word == "--") {
      optionsEnd = true;
      continue;
    }
    // "-help" wins wherever it appears and stops reading at once.
    if (word == "-help") return false;
    const HTCOption* option = findOption(def_, word);
    if (!option) throw HEXUserException(def_.name + ": unknown option '" + word + "': " + should + ".");
    if (options_.count(word)) throw HEXUserException(def_.name + ": the option " + word + " is given twice.");
    if (option->valueName.empty()) {
      options_[word] = "";
    } else if (i + 1 < objc) {
      // The next word is taken as the value even when it starts with "-".
      options_[word] = str(objv[++i]);
    } else {
      throw HEXUserException(def_.name + ": the option " + word + " needs a value: " + should + ".");
    }
  }
  // The count is checked only after all words are read, so options may come between arguments.
  if (args_.size() < def_.minArgs || args_.size() > def_.maxArgs)
    throw HEXUserException("wrong # args: " + should);
  return true;
}
