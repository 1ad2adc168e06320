/*
 * Builds command definitions and renders their usage line and "-help" text from the stored fields;
 * helpText starts from usage, so both show the options in the same order and form.
 */
#include "platform/tcl/HTCCommandDef.h"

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
  // Each option shows in brackets, with its value name when it has one: options -fileset (value
  // "name") and -norecurse with synopsis "files" give "add_files [-fileset name] [-norecurse]
  // files".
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
    out += "  -help\n      Shows this text.\n";
  }
  if (!details.empty()) out += "\n" + details + "\n";
  return out;
}
