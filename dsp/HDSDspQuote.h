// How the DSP source job writes names, folders and other outside text into the
// shell command lines, MATLAB code and Tcl scripts it runs: each value becomes
// exactly one shell word, one MATLAB string or one Tcl word that reads back as
// the value itself, whatever quotes, "$", braces or line breaks it holds. An
// ordinary value comes out as the plain text the scripts have always carried
// ('filt', {/w/My Designs/filt}), so the tool sees the same lines as before.
#pragma once

#include <string>

class HDSDspQuote {
public:
  // One /bin/sh word: the text itself when it holds only letters, digits and
  // _ . / + , : @ % - (nothing the shell reads), otherwise in single quotes
  // with each quote inside written '\''. The empty text is ''.
  static std::string shellWord(const std::string& text);
  // The inside of a double-quoted /bin/sh word that reads back as `text`:
  // $ ` " and \ get a back slash in front; nothing else changes.
  static std::string shellDoubleQuoted(const std::string& text);

  // A MATLAB expression for the character array `text`: 'text' with each quote
  // doubled. A text holding control characters (which no MATLAB string literal
  // can hold) is written as a concatenation: ['a' char(10) 'b'].
  static std::string matlabString(const std::string& text);
  // Whether matlabString(text) is one plain literal, as command syntax ("cd 'D';") needs.
  static bool isPlainMatlabString(const std::string& text);

  // A Tcl word in braces, {text}, when braces carry the text unchanged (it holds
  // no brace, back slash or NUL); otherwise a list element quoted by the
  // interpreter's own rules (HTCTclUtils::toWord).
  static std::string tclBraced(const std::string& text);
  // A Tcl word for a glob pattern (lsearch, get_files) that matches exactly
  // `text`: * ? [ ] and \ are escaped first. An identifier stays as it is.
  static std::string tclGlobLiteral(const std::string& text);
  // A Tcl word holding a list of the one element `item`, braced as above, for
  // commands that take each argument as a list of paths (add_files):
  // {/w/a.vhd}, {{/w/my files/b.vhd}}.
  static std::string tclListWord(const std::string& item);
};
