/*
 * Implements CommandLine. Each registered option becomes an Option whose set handler checks and
 * stores its value. parse walks the arguments once, trying a whole-word spelling first, then
 * unknown "--" words, then groups of short letters, and collects everything else as operands. help
 * builds its text from the same option list. Handlers report bad values by throwing UsageError,
 * which parse turns into one line on standard error and status 2. After --help or --version, parse
 * prints the answer and returns false with status 0.
 */
#include "tools/common/CommandLine.h"

#include <new>

#include "platform/msg/ComMsgInputContext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace {

// Splits on commas, trims spaces at both ends and drops empty pieces: "-q, --quiet" gives {"-q",
// "--quiet"}, and " , " gives nothing.
std::vector<std::string> splitNames(const std::string& names) {
  std::vector<std::string> out;
  std::istringstream in(names);
  for (std::string n; std::getline(in, n, ',');) {
    const auto b = n.find_first_not_of(' ');
    const auto e = n.find_last_not_of(' ');
    if (b != std::string::npos) out.push_back(n.substr(b, e - b + 1));
  }
  return out;
}

std::string quoted(const std::string& s) { return "'" + printable(s) + "'"; }

// Formats range bounds in messages the way a stream prints them, for integers and doubles alike.
template <typename T>
std::string numberText(T v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

// npos as the length means the text is never cut.
std::string printable(const std::string& text) { return ComMsgInputContext::shown(text, std::string::npos); }

// Compares against the what() of freshly made exceptions, so only this standard library's exact
// texts match.
bool isOutOfMemoryText(const std::string& text) {
  return text == std::bad_alloc().what() || text == std::bad_array_new_length().what();
}

// countOf(1, "clock") gives "1 clock", countOf(3, "signal") gives "3 signals", and countOf(2,
// "child", "children") gives "2 children".
std::string countOf(std::uint64_t n, const std::string& singular, const std::string& plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural.empty() ? singular + "s" : plural);
}

// --help and --version are registered first. add_ then inserts every later option in front of
// them.
CommandLine::CommandLine(std::string program, std::string synopsis, std::string about)
    : program_(std::move(program)), synopsis_(std::move(synopsis)), about_(std::move(about)) {
  flag("-h, --help", "show this help and exit", helpWanted_);
  flag("--version", "show the version and exit", versionWanted_);
}

CommandLine::Option& CommandLine::add_(const std::string& names, const std::string& value, const std::string& help,
                                      std::function<void(const std::string&, const std::string&)> set) {
  Option o;
  o.names = splitNames(names);
  o.value = value;
  o.help = help;
  o.set = std::move(set);
  // --help and --version stay last in the help text.
  return *options_.insert(options_.size() >= 2 ? options_.end() - 2 : options_.end(), std::move(o));
}

void CommandLine::flag(const std::string& names, const std::string& help, bool& target) {
  // The lambda keeps a reference to target, so the bool must outlive the calls to parse.
  add_(names, "", help, [&target](const std::string&, const std::string&) { target = true; });
}

void CommandLine::text(const std::string& names, const std::string& value, const std::string& help,
                       std::string& target) {
  add_(names, value, help, [&target](const std::string&, const std::string& v) { target = v; });
}

void CommandLine::whole(const std::string& names, const std::string& value, const std::string& help,
                        std::uint64_t& target, std::uint64_t min, std::uint64_t max) {
  add_(names, value, help, [&target, min, max](const std::string& name, const std::string& v) {
    std::uint64_t n = 0;
    const char* end = v.data() + v.size();
    const auto r = std::from_chars(v.data(), end, n);
    // from_chars for an unsigned type takes digits only. "-1" and "+1" fail as not whole numbers,
    // and so does "12x", because ptr stops before the end. "99999999999999999999" consumes every
    // digit but overflows, so it falls through to the range message.
    if (v.empty() || r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
      throw UsageError("option " + name + ": " + quoted(v) + " is not a whole number");
    }
    if (r.ec == std::errc::result_out_of_range || n < min || n > max) {
      throw UsageError("option " + name + ": " + quoted(v) + " is out of range (" + numberText(min) + " to " +
                       numberText(max) + ")");
    }
    target = n;
  });
}

void CommandLine::real(const std::string& names, const std::string& value, const std::string& help, double& target,
                       double min, double max) {
  add_(names, value, help, [&target, min, max](const std::string& name, const std::string& v) {
    double d = 0.0;
    const char* end = v.data() + v.size();
    const auto r = std::from_chars(v.data(), end, d);
    // An empty value is rejected before from_chars can report on it.
    if (v.empty() || r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
      throw UsageError("option " + name + ": " + quoted(v) + " is not a number");
    }
    // The negated test also rejects NaN, which fails every comparison. For example, "nan" with
    // range 0 to 1 is reported as out of range.
    if (r.ec == std::errc::result_out_of_range || !(d >= min && d <= max)) {
      throw UsageError("option " + name + ": " + quoted(v) + " is out of range (" + numberText(min) + " to " +
                       numberText(max) + ")");
    }
    target = d;
  });
}

void CommandLine::custom(const std::string& names, const std::string& value, const std::string& help,
                         std::function<void(const std::string&)> set) {
  // Only UsageError gets the option's name put in front; any other exception from set passes
  // through unchanged.
  add_(names, value, help, [set = std::move(set)](const std::string& name, const std::string& v) {
    try {
      set(v);
    } catch (const UsageError& e) {
      throw UsageError("option " + name + ": " + e.what());
    }
  });
}

void CommandLine::rest(const std::string& names, const std::string& value, const std::string& help,
                       std::vector<std::string>& target) {
  // The handler does nothing: wordOption_ sees the rest pointer and copies the remaining arguments
  // itself.
  add_(names, value, help, [](const std::string&, const std::string&) {}).rest = &target;
}

void CommandLine::alias(const std::string& existing, const std::string& spelling) {
  // An unknown existing spelling is ignored without error.
  if (Option* o = find_(existing)) o->names.push_back(spelling);
}

void CommandLine::operands(std::size_t min, std::size_t max, std::string first) {
  minOperands_ = min;
  maxOperands_ = max;
  firstOperand_ = std::move(first);
}

void CommandLine::epilogue(std::string text) { epilogue_ = std::move(text); }

// Returns the first option holding the spelling, so when two options share a spelling, the one
// registered earlier wins.
CommandLine::Option* CommandLine::find_(const std::string& spelling) {
  for (Option& o : options_)
    for (const std::string& n : o.names)
      if (n == spelling) return &o;
  return nullptr;
}

bool CommandLine::given(const std::string& name) const {
  for (const Option& o : options_)
    for (const std::string& n : o.names)
      if (n == name) return o.given;
  return false;
}

// A group of short options ("-qv", "-o VALUE", "-oVALUE"); returns the index of the last argument used.
std::size_t CommandLine::shortOptions_(const std::vector<std::string>& args, std::size_t i) {
  const std::string& arg = args[i];
  // Flags in the group are set one by one. The first letter that takes a value uses the rest of
  // the word ("-oVALUE") or else the next argument. For example, "-qo out" sets q, gives "out" to
  // o and returns i + 1.
  for (std::size_t k = 1; k < arg.size(); ++k) {
    const std::string spelling = std::string("-") + arg[k];
    Option* o = find_(spelling);
    // A word that is no group of short options ("-bogus") is named whole.
    if (!o && k == 1) throw UsageError("unknown option " + quoted(arg));
    // A bad letter after the first is named together with the group it came in.
    if (!o) throw UsageError("unknown option " + quoted(spelling) + " in " + quoted(arg));
    o->given = true;
    if (o->value.empty()) {
      o->set(spelling, "");
      continue;
    }
    if (k + 1 < arg.size()) {
      o->set(spelling, arg.substr(k + 1));
      return i;
    }
    if (i + 1 >= args.size()) throw UsageError("option " + spelling + " needs a value (" + o->value + ")");
    o->set(spelling, args[i + 1]);
    return i + 1;
  }
  return i;
}

std::size_t CommandLine::wordOption_(const std::vector<std::string>& args, std::size_t i, Option& o,
                                     const std::string& spelling, std::size_t eq) {
  const std::string& arg = args[i];
  o.given = true;
  // Takes every argument after this one. Returning the last index ends parse_'s loop, so nothing
  // after the option is parsed.
  if (o.rest) {
    if (eq != std::string::npos) throw UsageError("option " + spelling + " takes no value");
    o.rest->assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    return args.size() - 1;
  }
  if (o.value.empty()) {
    if (eq != std::string::npos) throw UsageError("option " + spelling + " takes no value");
    o.set(spelling, "");
  } else if (eq != std::string::npos) {
    // The value is everything after the first '='. "--seed=" passes an empty value, which whole
    // and real reject.
    o.set(spelling, arg.substr(eq + 1));
  } else if (i + 1 < args.size()) {
    // The next argument is taken as the value even when it starts with a dash.
    o.set(spelling, args[++i]);
  } else {
    throw UsageError("option " + spelling + " needs a value (" + o.value + ")");
  }
  return i;
}

void CommandLine::parse_(const std::vector<std::string>& args) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The spelling stops at the first '='. Whole-word lookup is tried only for spellings longer
    // than two characters. That lets "-mode" and "--seed" match whole, while "-q" goes to the
    // short path.
    const std::size_t eq = arg.find('=');
    const std::string spelling = arg.substr(0, eq);
    Option* whole = spelling.size() > 2 ? find_(spelling) : nullptr;
    // Once "--" has been seen, every argument is an operand; before that, "-" alone and any word
    // not starting with a dash are operands too.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands_.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (whole) {
      i = wordOption_(args, i, *whole, spelling, eq);
    } else if (arg.compare(0, 2, "--") == 0) {
      throw UsageError("unknown option " + quoted(spelling));
    } else {
      i = shortOptions_(args, i);
    }
    // Help and version answer at once, whatever else the line holds.
    if (helpWanted_ || versionWanted_) return;
  }
  // Counts are checked only after the whole line is read. With a minimum of 1 and nothing given,
  // the message is "no INPUT given", using the name passed to operands.
  if (operands_.size() < minOperands_) {
    throw UsageError(operands_.empty() ? "no " + firstOperand_ + " given" : "too few arguments");
  }
  // The first operand past the maximum is the one named.
  if (operands_.size() > maxOperands_) throw UsageError("unexpected argument " + quoted(operands_[maxOperands_]));
}

bool CommandLine::parse(int argc, const char* const* argv) {
  // argv[0] is skipped; when argc is 0, the list is empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  try {
    parse_(args);
  } catch (const UsageError& e) {
    status_ = usageError(e.what());
    return false;
  }
  // When both were asked for, help is printed and version is not.
  if (helpWanted_) {
    std::cout << help() << std::flush;
    status_ = 0;
    return false;
  }
  if (versionWanted_) {
    std::cout << program_ << " " << DSPPLUGIN_VERSION << std::endl;
    status_ = 0;
    return false;
  }
  return true;
}

int CommandLine::usageError(const std::string& text) const {
  // Always returns 2, whether the error came from parsing or from the tool after parsing.
  std::cerr << program_ << ": " << text << " (see " << program_ << " --help)" << std::endl;
  return 2;
}

std::string CommandLine::help() const {
  std::ostringstream out;
  out << "Usage: " << program_ << " " << synopsis_ << "\n";
  if (!about_.empty()) out << "\n" << about_ << (about_.back() == '\n' ? "" : "\n");
  out << "\nOptions:\n";
  for (const Option& o : options_) {
    std::string left;
    for (const std::string& n : o.names) left += (left.empty() ? "" : ", ") + n;
    // Long-only options line up with the long spelling of those that have a short one.
    if (o.names.front().compare(0, 2, "--") == 0) left = "    " + left;
    if (!o.value.empty()) left += " " + o.value;
    out << "  " << left;
    // The help text starts at column 26 (2 + 24). When the left part is 24 characters or more, the
    // help moves to the next line, indented 26.
    out << (left.size() < 24 ? std::string(24 - left.size(), ' ') : "\n" + std::string(26, ' ')) << o.help << "\n";
  }
  // Like about_, the epilogue is printed with exactly one closing newline.
  if (!epilogue_.empty()) out << "\n" << epilogue_ << (epilogue_.back() == '\n' ? "" : "\n");
  return out.str();
}
