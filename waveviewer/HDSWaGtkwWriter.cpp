#include "waveviewer/HDSWaGtkwWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/msg/HEX.h"
#include "platform/ut/HUTAtomicFile.h"
#include "platform/wvd/WVDWdbWriter.h"
#include "waveviewer/HDSWaAbstractData.h"
#include "waveviewer/HDSWaIWcfgModel.h"
#include "waveviewer/HDSWaWcfgObject.h"
#include "waveviewer/HDSWaWcfgWriter.h"

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw HEXUserException("Cannot write the GTKWave save file '" + path + "': " + why);
}

bool hasControl(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// The whole text into `path` through the one atomic replace, so that a failure
// leaves an earlier file as it was.
void replaceFile(const std::string& path, const std::string& text) {
  std::string error;
  if (!HUTAtomicFile::writeFile(path, text, error)) fail(path, error + ".");
}

// The zoom line's value that fits `span` units of a 1 ps dump into `pixels`.
double zoomToFit(long long span, int pixels) {
  // At zoom z GTKWave shows 2^-z / 200 units of a 1 ps dump per pixel (zoom base 2, its default).
  const double units = static_cast<double>(span < 1 ? 1 : span);
  return -std::log2(200.0 * units / (pixels < 1 ? 1 : pixels));
}

// GTKWave's trace colours as it draws them: 1 to 7, and 0 its default, green.
const long kPalette[8][3] = {{0, 255, 0},   {255, 0, 0}, {255, 127, 0}, {255, 255, 0},
                             {0, 255, 0},   {0, 0, 255}, {102, 0, 255}, {155, 0, 255}};
constexpr int kGreen = 4;

long colourDistance(long r, long g, long b, int colour) {
  const long dr = r - kPalette[colour][0], dg = g - kPalette[colour][1], db = b - kPalette[colour][2];
  return dr * dr + dg * dg + db * db;
}

bool parseRgb(const std::string& rgb, long& r, long& g, long& b) {
  if (rgb.size() != 7 || rgb[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(rgb[i]))) return false;
  r = std::strtol(rgb.substr(1, 2).c_str(), nullptr, 16);
  g = std::strtol(rgb.substr(3, 2).c_str(), nullptr, 16);
  b = std::strtol(rgb.substr(5, 2).c_str(), nullptr, 16);
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool isAnalog(const HDSWaGtkwWriter::Trace& t) {
  return (t.flags & (HDSWaGtkwWriter::TR_ANALOG_STEP | HDSWaGtkwWriter::TR_ANALOG_INTERPOLATED)) != 0;
}

int toInt(const std::string& s, int fallback) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) return fallback;
  return static_cast<int>(v);
}

}  // namespace

HDSWaGtkwWriter::HDSWaGtkwWriter(HDSWaIWcfgModel* model, std::string dumpPath)
    : model_(model), dumpPath_(std::move(dumpPath)) {}

bool HDSWaGtkwWriter::canNameDump(const std::string& dumpPath) {
  return !dumpPath.empty() && dumpPath.find('"') == std::string::npos && !hasControl(dumpPath);
}

std::string HDSWaGtkwWriter::getGtkwPath(const std::string& wcfgPath) {
  std::size_t slash = wcfgPath.rfind('/');
  std::size_t dot = wcfgPath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return wcfgPath + ".gtkw";
  return wcfgPath.substr(0, dot) + ".gtkw";
}

// GTKWave joins scopes and name with "."; a signal name that itself holds a "." (it
// would read as a further scope) or starts with "#" (a comment line in a save file)
// is shown with a leading "\", as GTKWave itself names it.
std::string HDSWaGtkwWriter::traceName(const std::string& fullName, int width) {
  if (width < 1) return "";
  std::string scope;
  std::string name = fullName;
  std::size_t last = fullName.rfind('/');
  if (!fullName.empty() && last != std::string::npos) {
    scope = fullName.substr(0, last);
    name = fullName.substr(last + 1);
  }
  std::string out;
  std::size_t start = 0;
  while (start <= scope.size()) {
    std::size_t end = scope.find('/', start);
    if (end == std::string::npos) end = scope.size();
    if (end > start) out += WVDAppInterface::WVDWdbWriter::toVcdName(scope.substr(start, end - start), out.empty()) + ".";
    start = end + 1;
  }
  std::string leaf = WVDAppInterface::WVDWdbWriter::toVcdName(name, out.empty());
  if (leaf[0] != '\\' && (leaf[0] == '#' || leaf.find('.') != std::string::npos)) leaf = "\\" + leaf;
  out += leaf;
  if (width > 1) out += "[" + std::to_string(width - 1) + ":0]";
  // A line starting with one of these is a directive, a comment or a blank row in a
  // save file. The database's names never start so; should one, it is left out rather
  // than change what the file says.
  if (std::string("!#(*+->?@[^").find(out[0]) != std::string::npos) return "";
  return out;
}

void HDSWaGtkwWriter::setTimeRange(long long start, long long end) {
  haveRange_ = true;
  start_ = start;
  end_ = end < start ? start : end;
}

int HDSWaGtkwWriter::nearestTraceColour(const std::string& rgb) {
  long r = 0, g = 0, b = 0;
  if (!parseRgb(rgb, r, g, b)) return 0;
  int best = 1;
  long bestDistance = LONG_MAX;
  for (int i = 1; i <= 7; ++i) {
    const long d = colourDistance(r, g, b, i);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void HDSWaGtkwWriter::distinguishColours(std::vector<Trace>& traces) {
  // The colours asked for, in order of first use; a trace without one shows GTKWave's green.
  std::vector<std::string> asked;
  std::vector<std::size_t> askedBy(traces.size());
  for (std::size_t t = 0; t < traces.size(); ++t) {
    const std::string rgb = traces[t].colour == 0 ? "#00FF00" : upper(traces[t].rgb);
    auto it = std::find(asked.begin(), asked.end(), rgb);
    askedBy[t] = static_cast<std::size_t>(it - asked.begin());
    if (it == asked.end()) asked.push_back(rgb);
  }
  struct Pair {
    long distance;
    std::size_t asked;
    int colour;
  };
  std::vector<Pair> pairs;
  for (std::size_t a = 0; a < asked.size(); ++a) {
    long r = 0, g = 0, b = 0;
    parseRgb(asked[a], r, g, b);
    for (int c = 1; c <= 7; ++c) pairs.push_back({colourDistance(r, g, b, c), a, c});
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.distance < y.distance; });
  std::vector<int> given(asked.size(), 0);
  bool used[8] = {};
  for (const Pair& p : pairs) {
    if (given[p.asked] != 0 || used[p.colour]) continue;
    given[p.asked] = p.colour;
    used[p.colour] = true;
  }
  // More colours than GTKWave has: the rest share the nearest.
  for (std::size_t a = 0; a < asked.size(); ++a)
    if (given[a] == 0) given[a] = nearestTraceColour(asked[a]);
  // Taken: the colours the data traces are drawn in, then those of the clocks placed so far.
  bool taken[8] = {};
  for (std::size_t t = 0; t < traces.size(); ++t) {
    const int colour = given[askedBy[t]];
    const bool ownColours = traces[t].colour == 0 && (colour == kGreen || isAnalog(traces[t]));
    traces[t].colour = ownColours ? 0 : colour;
    if (!traces[t].clock) taken[colour] = true;
  }
  // Yellow, orange and violet stand out best on GTKWave's black background.
  for (Trace& t : traces) {
    if (!t.clock) continue;
    int colour = t.colour == 0 ? kGreen : t.colour;
    if (taken[colour]) {
      for (int c : {3, 2, 7, 5, 6, 1}) {
        if (!taken[c]) {
          t.colour = colour = c;
          break;
        }
      }
    }
    taken[colour] = true;
  }
}

// The number format of a .wcfg radix; a fixed-point one also sets the shift.
unsigned long HDSWaGtkwWriter::numberFormat_(std::map<std::string, std::string>& p, int width, bool isSigned,
                                             int& fpShift) {
  const std::string radix = p["Radix"];
  const std::string realType = p["radix_realType"];
  // Hex is the configuration's radix for every plain wave; the bits of signed data
  // in hex would hide its sign.
  if (isSigned && width > 1 && (radix == "HEXRADIX" || radix.empty())) return TR_DEC | TR_SIGNED;
  if (radix == "BINARYRADIX") return TR_BIN;
  if (radix == "HEXRADIX") return TR_HEX;
  if (radix == "OCTALRADIX") return TR_OCT;
  if (radix == "SIGNEDDECRADIX") return TR_DEC | TR_SIGNED;
  if (radix == "UNSIGNEDDECRADIX") return TR_DEC;
  if (radix == "ASCIIRADIX") return TR_ASCII;
  if (radix == "REALRADIX" && realType == "FLOATINGPOINTRADIX") return TR_REAL;
  if (radix != "REALRADIX") return width == 1 ? TR_BIN : TR_HEX;
  unsigned long format = TR_DEC;
  if (realType != "UNSIGNEDFIXEDPOINTRADIX") format |= TR_SIGNED;
  fpShift = toInt(p["radix_fractionWidth"], 0);
  // GTKWave shifts by at most 63 places.
  if (fpShift > 0 && fpShift <= width && fpShift <= 63) return format | TR_FPDECSHIFT;
  fpShift = 0;
  return format;
}

HDSWaGtkwWriter::Trace HDSWaGtkwWriter::traceFor(std::map<std::string, std::string> p, const std::string& name,
                                                  int width, bool isSigned) {
  Trace t;
  t.name = name;
  t.flags = TR_RJUSTIFY | numberFormat_(p, width, isSigned, t.fpShift);
  if (p["WaveformStyle"] == "STYLE_ANALOG" && width > 1) {
    t.flags |= p["AnalogInterpolation"] == "ANALOG_INTERPOLATION_LINEAR" ? TR_ANALOG_INTERPOLATED : TR_ANALOG_STEP;
    // A GTKWave row is about 17 pixels high; the rest of the cell height becomes blank rows.
    int rows = (toInt(p["CellHeight"], 50) + 8) / 17;
    t.extraRows = rows < 2 ? 1 : rows > 20 ? 19 : rows - 1;
    return t;
  }
  if (p["UseCustomSignalColor"] == "true") {
    t.rgb = p["CustomSignalColor"];
    t.colour = nearestTraceColour(t.rgb);
  }
  return t;
}

// The waves in the order of the configuration, each with the properties its entry
// has there, taken from the entries the .wcfg writer makes for the model (merge with
// the earlier file included) as they are made: nothing is written or read back.
std::vector<HDSWaGtkwWriter::Trace> HDSWaGtkwWriter::collect_() const {
  // GTKWave renames the second and later signals of one name "$DUP0.", "$DUP1.", ...
  // in declaration order, which for equal names is the order of the waves.
  std::vector<std::string> names(static_cast<std::size_t>(std::max(0, model_->getObjectCount())));
  std::unordered_map<std::string, int> seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto* o = dynamic_cast<HDSWaWcfgObject*>(model_->getObject(static_cast<int>(i)));
    const HDSWaAbstractData* wave = o ? o->getProbe() : nullptr;
    if (!wave) continue;
    std::string& trace = names[i] = traceName(wave->getName(), wave->getWidth());
    if (trace.empty()) continue;
    const int n = seen[trace]++;
    if (n > 0) trace = "$DUP" + std::to_string(n - 1) + "." + trace;
  }
  std::vector<Trace> traces;
  HDSWaWcfgWriter::forEachEntry(*model_, false, [&](const HDSWaWcfgWriter::Entry& e) {
    const std::string& trace = names[static_cast<std::size_t>(e.index)];
    if (trace.empty()) return;
    const HDSWaAbstractData& wave = *static_cast<HDSWaWcfgObject*>(model_->getObject(e.index))->getProbe();
    std::map<std::string, std::string> properties;
    for (const HDSWaWcfgWriter::Property& p : e.properties) {
      const std::string name = p.name();
      if (!name.empty()) properties[name] = p.text;
    }
    traces.push_back(traceFor(std::move(properties), trace, wave.getWidth(), wave.isSigned()));
    traces.back().clock = wave.isClock();
  });
  return traces;
}

// The window, its panes and the zoom that show the whole time range. GTKWave widens
// its name pane to the longest name it shows (the last part of the trace name, in a
// font of about 8 pixels per character), so the pane is sized for that here and the
// rest of the window, less its frame, holds the waves.
std::string HDSWaGtkwWriter::view_(const std::vector<Trace>& traces) const {
  std::size_t longest = 0;
  for (const Trace& t : traces) {
    const std::size_t escaped = t.name.find('\\');
    const std::size_t dot = t.name.rfind('.');
    const std::size_t from = escaped != std::string::npos ? escaped : dot == std::string::npos ? 0 : dot + 1;
    longest = std::max(longest, t.name.size() - from);
  }
  // Longer names widen the window no further: GTKWave then widens the pane into the waves' room.
  const int frame = 64;
  const int names = std::max(120, static_cast<int>(std::min<std::size_t>(longest, 160)) * 17 / 2 + 24);
  const int width = std::max(1200, names + frame + 400);
  // A little room after the last event, so that it does not sit on the window's edge.
  const int waves = (width - names - frame) * 24 / 25;
  char zoom[64];
  std::snprintf(zoom, sizeof zoom, "*%f -1", zoomToFit(end_ - start_, waves));
  std::string out = "[timestart] " + std::to_string(start_) + "\n[size] " + std::to_string(width) + " 700\n";
  out += "[sst_expanded] 0\n[signals_width] " + std::to_string(names) + "\n" + zoom;
  // No named markers.
  for (int i = 0; i < 26; ++i) out += " -1";
  return out + "\n";
}

std::string HDSWaGtkwWriter::render_(const std::vector<Trace>& traces) const {
  std::string out = "[dumpfile] \"" + dumpPath_ + "\"\n";
  out += haveRange_ ? view_(traces) : "[timestart] 0\n";
  int fpShift = 0;
  for (const Trace& t : traces) {
    char flags[32];
    std::snprintf(flags, sizeof flags, "@%lx\n", t.flags);
    out += flags;
    // A colour holds for the one trace that follows it; the shift for all that follow.
    if (t.colour != 0) out += "[color] " + std::to_string(t.colour) + "\n";
    if (t.fpShift != fpShift) out += "[fpshift_count] " + std::to_string(fpShift = t.fpShift) + "\n";
    out += t.name + "\n";
    if (t.extraRows > 0) {
      std::snprintf(flags, sizeof flags, "@%lx\n", static_cast<unsigned long>(TR_ANALOG_BLANK_STRETCH));
      out += flags;
      for (int i = 0; i < t.extraRows; ++i) out += "-\n";
    }
  }
  return out;
}

std::string HDSWaGtkwWriter::write() {
  const std::string path = getGtkwPath(model_->getWcfgPath());
  if (!canNameDump(dumpPath_))
    fail(path, "the database path '" + dumpPath_ + "' cannot be named in a save file.");
  std::vector<Trace> traces = collect_();
  distinguishColours(traces);
  replaceFile(path, render_(traces));
  return path;
}
