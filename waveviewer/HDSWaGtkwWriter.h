// Writes a GTKWave save file (.gtkw) beside a written wave configuration, so
// that the converted database opens in GTKWave showing the same waves, in the
// same order, with the nearest GTKWave form of each wave's display properties.
#pragma once

#include <map>
#include <string>
#include <vector>

class HDSWaIWcfgModel;

class HDSWaGtkwWriter {
public:
  // `model` is the configuration whose .wcfg has been written (not owned);
  // `dumpPath` is the VCD database the save file opens.
  HDSWaGtkwWriter(HDSWaIWcfgModel* model, std::string dumpPath);

  // The database times of the first and last event: the save file then opens GTKWave
  // with this whole range in view. Without it GTKWave chooses the view itself.
  void setTimeRange(long long start, long long end);

  // Writes the save file (temporary file, then rename) and returns its path. The
  // waves, their order and properties are those of the .wcfg that the model gives,
  // merge with an earlier file included, whether or not that .wcfg is written; they
  // are taken from the model in memory, no configuration is written or read for them.
  // Throws HEXUserException when the save file cannot be written.
  std::string write();

  // Whether a save file can name this database: a quote or a control character cannot
  // be written in its file name line.
  static bool canNameDump(const std::string& dumpPath);
  // The save file's path: the .wcfg's with the extension ".gtkw".
  static std::string getGtkwPath(const std::string& wcfgPath);
  // The name GTKWave gives the database's signal for a wave of this full name and
  // width (scopes joined by ".", a bus with its "[msb:lsb]"); empty for a wave the
  // database does not hold or a save file cannot name.
  static std::string traceName(const std::string& fullName, int width);
  // GTKWave's trace colour (1 red, 2 orange, 3 yellow, 4 green, 5 blue, 6 indigo,
  // 7 violet) nearest to "#RRGGBB"; 0 (the default colour) when it is not such a text.
  static int nearestTraceColour(const std::string& rgb);

  // GTKWave's trace flags used here.
  enum Flags : unsigned long {
    TR_HEX = 0x2,
    TR_DEC = 0x4,
    TR_BIN = 0x8,
    TR_OCT = 0x10,
    TR_RJUSTIFY = 0x20,
    TR_BLANK = 0x200,
    TR_SIGNED = 0x400,
    TR_ASCII = 0x800,
    TR_ANALOG_STEP = 0x8000,
    TR_ANALOG_INTERPOLATED = 0x10000,
    TR_ANALOG_BLANK_STRETCH = 0x20000,
    TR_REAL = 0x40000,
    TR_FPDECSHIFT = 0x40000000
  };

  // One line group of the save file.
  struct Trace {
    std::string name;
    unsigned long flags = TR_RJUSTIFY | TR_HEX;
    int fpShift = 0;
    int colour = 0;
    int extraRows = 0;
    std::string rgb;     // the configuration's colour, empty for the viewer's default
    bool clock = false;  // a clock wave, shown apart from the data
  };
  // The trace for a wave of `width` bits from the properties of its .wcfg entry
  // (property name to text). A signed wave that the configuration shows in hex, as it
  // shows every plain wave, is shown in signed decimal. An analog trace keeps GTKWave's
  // own colours: a trace colour would also fill its unknown stretches, which GTKWave
  // otherwise draws in its colour for unknowns.
  static Trace traceFor(std::map<std::string, std::string> properties, const std::string& name, int width,
                        bool isSigned = false);
  // GTKWave has seven trace colours where a configuration has sixteen: colours that
  // differ in the configuration get different trace colours while there are enough
  // (the closest pairs first, the default green counting as one), and each clock gets
  // a colour no data trace and no other clock has, while there is one.
  static void distinguishColours(std::vector<Trace>& traces);

private:
  static unsigned long numberFormat_(std::map<std::string, std::string>& properties, int width, bool isSigned,
                                     int& fpShift);
  std::vector<Trace> collect_() const;
  std::string render_(const std::vector<Trace>& traces) const;
  std::string view_(const std::vector<Trace>& traces) const;

  HDSWaIWcfgModel* model_;
  std::string dumpPath_;
  bool haveRange_ = false;
  long long start_ = 0;
  long long end_ = 0;
};
