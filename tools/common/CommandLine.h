// The command-line conventions every tool of the project follows, in one small parser:
// long options as "--name VALUE" or "--name=VALUE", short ones as "-q", "-qv" or
// "-o VALUE"; "--" ends the options and "-" alone is an operand; "--help" and
// "--version" in every tool; an unknown option, a missing or bad value, or a value
// out of its range is a usage error: one line naming it on standard error, exit status 2.
// A tool that follows the suite's own style (dspsh) may also spell options with one
// dash and a whole word ("-mode batch"); such a spelling is matched whole first.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Thrown by a value handler (or by the tool after parsing) for a value the tool refuses.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class CommandLine {
public:
  // `synopsis` follows the program name on the usage line ("[options] INPUT.wfv");
  // `about` is the text under it in --help.
  CommandLine(std::string program, std::string synopsis, std::string about);
  // The options hold references to this object's own fields.
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Options. `names` lists the spellings, short first: "-q, --quiet" or "--seed".
  // `value` names the value in --help ("N", "NAME"); `help` is one line of text.
  void flag(const std::string& names, const std::string& help, bool& target);
  void text(const std::string& names, const std::string& value, const std::string& help, std::string& target);
  // A whole number written in decimal digits only, refused outside [min, max].
  void whole(const std::string& names, const std::string& value, const std::string& help, std::uint64_t& target,
             std::uint64_t min, std::uint64_t max);
  // A decimal number, refused outside [min, max] (NaN is outside every range).
  void real(const std::string& names, const std::string& value, const std::string& help, double& target, double min,
            double max);
  // Any other value: `set` stores it or throws UsageError saying what is wrong with it.
  void custom(const std::string& names, const std::string& value, const std::string& help,
              std::function<void(const std::string&)> set);

  // Everything after this option, as given (options of another program included),
  // goes to `target`; nothing after it is parsed. `value` names the arguments in --help.
  void rest(const std::string& names, const std::string& value, const std::string& help,
            std::vector<std::string>& target);
  // One more spelling of an option already known by `existing` ("-help" for "--help").
  void alias(const std::string& existing, const std::string& spelling);

  // How many operands the tool takes; `first` names the first one in the error when it is missing.
  void operands(std::size_t min, std::size_t max, std::string first);
  // Text after the option list in --help (exit statuses, examples).
  void epilogue(std::string text);

  // Parses the arguments. True: the tool goes on. False: it ends with exitStatus(),
  // after --help or --version (0) or a usage error (2) has been printed.
  bool parse(int argc, const char* const* argv);
  int exitStatus() const { return status_; }
  const std::vector<std::string>& operandList() const { return operands_; }
  // Whether an option was given, by any of its spellings ("--clocks").
  bool given(const std::string& name) const;

  // Prints a usage error found after parsing (options that do not go together) and
  // returns the status to exit with.
  int usageError(const std::string& text) const;
  std::string help() const;
  const std::string& program() const { return program_; }

private:
  struct Option {
    std::vector<std::string> names;
    std::string value;  // empty: a flag
    std::string help;
    std::function<void(const std::string& spelling, const std::string& value)> set;
    bool given = false;
    std::vector<std::string>* rest = nullptr;
  };
  Option& add_(const std::string& names, const std::string& value, const std::string& help,
               std::function<void(const std::string&, const std::string&)> set);
  Option* find_(const std::string& spelling);
  void parse_(const std::vector<std::string>& args);
  std::size_t shortOptions_(const std::vector<std::string>& args, std::size_t i);
  // An option spelled as a whole word ("--name", "-name"), with its value; returns the index of the last argument used.
  std::size_t wordOption_(const std::vector<std::string>& args, std::size_t i, Option& o, const std::string& spelling,
                          std::size_t eq);

  std::string program_, synopsis_, about_, epilogue_;
  std::vector<Option> options_;
  std::vector<std::string> operands_;
  std::size_t minOperands_ = 0, maxOperands_ = 0;
  std::string firstOperand_;
  bool helpWanted_ = false, versionWanted_ = false;
  int status_ = 0;
};

// `text` as every message shows a name (ComMsgInputContext::shown, uncut): control
// bytes and bytes that are not UTF-8 as \xNN, so that a hostile name keeps a message
// on one line and the terminal as it was.
std::string printable(const std::string& text);
// Whether an error's text is the standard library's for a failed allocation: a library
// that reports failures as text (the converter, the property modifier) passes one on so,
// and a tool then says that memory ran out, and while doing what.
bool isOutOfMemoryText(const std::string& text);
// "1 signal", "2 signals"; `plural` defaults to `singular` + "s".
std::string countOf(std::uint64_t n, const std::string& singular, const std::string& plural = "");
