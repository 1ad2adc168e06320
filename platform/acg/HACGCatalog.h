// The IP cores the suite's catalogue offers, read from a small XML data file
// shipped with the library: each core's identity, its parameters with their
// defaults and legal values, and its ports. The file in use is the one the
// variable DSPPLUGIN_IP_CATALOG names, else the one shipped with the library
// (share/dspplugin/ beside the installed library, found from where it is loaded).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/acg/HACGVersionedIdentifier.h"

struct HACGParamDef {
  enum Kind { INTEGER, CHOICE };

  std::string name;
  Kind kind = INTEGER;
  long long min = 0;  // INTEGER only
  long long max = 0;
  std::vector<std::string> choices;  // CHOICE only
  std::string defaultValue;

  // Whether `value` is a legal value: for an integer a plain decimal number in
  // range (no sign but a leading "-", no leading zero, no blanks), for a choice
  // exactly one of the choices.
  bool accepts(const std::string& value) const;
  // The legal values in words: "an integer from 1 to 64", "one of Auto, Logic, DSP_Block".
  std::string describeLegalValues() const;
};

struct HACGPortDef {
  std::string name;
  bool output = false;
  // A whole number, or the name of an integer parameter that gives the width.
  std::string width;
};

struct HACGCoreDef {
  HACGVersionedIdentifier id;
  std::string description;
  std::vector<HACGParamDef> params;
  std::vector<HACGPortDef> ports;

  // The index of the parameter called `name`; -1 when the core has none.
  int findParam(const std::string& name) const;
};

class HACGCatalog {
public:
  // The variable that names another catalogue file.
  static const char* const PATH_VARIABLE;

  // The catalogue file in use: $DSPPLUGIN_IP_CATALOG when set and not empty,
  // otherwise the file shipped with the library.
  static std::string getPath();
  // The file shipped with the library: for the shared library, the catalogue in its
  // installation (a path relative to the folder it was loaded from, so an installation
  // can be moved); for a program linked with the static library in the build, the
  // file in the sources.
  static std::string getShippedPath();
  // The catalogue in use, read once per file. Throws HEXDataException naming
  // the file when it cannot be read or does not describe a valid catalogue.
  static std::shared_ptr<const HACGCatalog> get();
  // Reads a catalogue file; throws as get() does.
  static std::shared_ptr<const HACGCatalog> load(const std::string& path);

  const std::string& getFilePath() const { return path_; }
  const std::vector<std::shared_ptr<const HACGCoreDef>>& getCores() const { return cores_; }
  // Null when the catalogue has no core of that identity.
  std::shared_ptr<const HACGCoreDef> findCore(const HACGVersionedIdentifier& id) const;

  // Reads a plain decimal number as accepts() takes it; false otherwise.
  static bool parseInteger(const std::string& text, long long& value);

private:
  std::string path_;
  std::vector<std::shared_ptr<const HACGCoreDef>> cores_;
};
