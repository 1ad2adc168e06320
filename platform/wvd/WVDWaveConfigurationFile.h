// Opens a live wave configuration the way the viewer opens a database with
// its configuration file, and saves one as a configuration file (.wcfg) that
// the file writer's readers, and the viewer, read back to the same waves.
#pragma once

#include <memory>
#include <string>

namespace WVDAppInterface {

class WVDWaveConfiguration;
class WVDWaveDatabase;

class WVDWaveConfigurationFile {
public:
  // A configuration of the database `wdbPath`. With a `wcfgPath`, the file's
  // waves in its order (groups, dividers and virtual buses included), their
  // properties and the user unit; an entry whose signal the database lacks is
  // kept as it is. Without one, a wave for every signal of the database in
  // declaration order. Throws HEXUserException naming the file that cannot be read.
  static std::unique_ptr<WVDWaveConfiguration> load(const std::string& wdbPath, const std::string& wcfgPath);
  // The same on a database already open (not null).
  static std::unique_ptr<WVDWaveConfiguration> load(std::unique_ptr<WVDWaveDatabase> database,
                                                    const std::string& wcfgPath);

  // Writes `config` to `path`, replacing any file there only once it is complete.
  // The database is named relative to the file's folder where it can be. Entries,
  // properties and elements read from a file are written back with their attributes.
  // Throws HEXUserException when the file cannot be written; an earlier one stays.
  static void save(const WVDWaveConfiguration& config, const std::string& path);

  // A user unit as a configuration file writes it ("20ps", "2 ns") in picoseconds.
  // False for anything else, or a value out of range.
  static bool parseTime(const std::string& text, long long& picoseconds);

private:
  class Loader;
  class Saver;
};

}  // namespace WVDAppInterface
