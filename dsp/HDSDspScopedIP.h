// One IP core that the DSP tool asked for in its IP script (merrow_ip.tcl): its
// catalogue identity, the module name of the instance and its configuration.
// It reads itself from the script's lines and creates itself in the project as
// a scoped IP of the DSP source, entered in the source's .bxml file.
#pragma once

#include <string>
#include <utility>

#include "platform/st/HSTVector.h"

class HACGIPInst;
class HACGIPMgr;
class HDGUIStatus;
class HDSDspCompositeFile;
class HDSDspScopedIPImport;

class HDSDspScopedIP {
public:
  // The script's lines, each matched as a whole ("\s" the locale's blanks,
  // groups greedy). An IP starts at a create_ip line with its options in this
  // order, takes the property lines that follow and ends at a line "}".
  static const char* const kIPStartPattern;
  static const char* const kPropertyPattern;      // set_property -name CONFIG.K -value {V} -objects $ip_obj
  static const char* const kListPropertyPattern;  // lappend L CONFIG.K {V}

  HDSDspScopedIP() = default;
  virtual ~HDSDspScopedIP();
  HDSDspScopedIP(const HDSDspScopedIP&) = default;
  HDSDspScopedIP& operator=(const HDSDspScopedIP&) = default;

  // Reads the next IP from `cursor` on: its start line, then its properties up
  // to its end line. The index after what was read, or -1 when no IP starts
  // before the last line.
  int readIP(const int& cursor, const HSTVector<std::string>& lines);
  // Finds the next start line from `cursor` on and takes its five values; the
  // index after it, or -1 when there is none.
  int readVlnv(const int& cursor, const HSTVector<std::string>& lines);
  // Takes property lines from `cursor` on up to and past an end line (true);
  // false when the lines run out first.
  bool readProperties(int& cursor, const HSTVector<std::string>& lines);
  // "vendor:library:name:version"; empty when any of the four is.
  std::string getVlnvString() const;

  // Creates the IP under `ipDir` as a scoped IP of `file`, enters it in the
  // .bxml file and applies the properties. Failures are error messages: false.
  bool createScopedIP(std::string bxmlPath, std::string ipDir, std::string modelPath, HDSDspCompositeFile* file,
                      HDGUIStatus* status);
  // The same as one IP of an import of many: the .bxml file is the import's,
  // written when the import commits.
  bool createScopedIP(HDSDspScopedIPImport& import, const std::string& ipDir, const std::string& modelPath,
                      HDSDspCompositeFile* file, HDGUIStatus* status);
  // Sets the properties the IP's core knows (others are skipped) all at once and
  // writes the IP's files; sends what the catalogue says. False when refused.
  bool setScopedIPProperties(HACGIPInst* inst);
  // Enters the IP file in the .bxml file before each closing file-collection tag,
  // with its path relative to the .bxml's folder (as written, no link resolved)
  // and the last library the file names (else `library`). A file that lists the
  // IP file already is left as it is; one that cannot be read is an error
  // ("@39-263@%s%s"), and so is an entry XML cannot hold ("@39-264@%s%s").
  void addScopedIPtoBxml(std::string bxmlPath, std::string ipFilePath, const std::string& library);
  // The instance of dir/M/M.xci; null when `mgr` is null or there is no such file.
  HACGIPInst* getScopedIPInst(std::string dir, HACGIPMgr* mgr);
  // Takes a project-wide IP of the same module name out of the project (its
  // files stay on disk), through the suite's Tcl commands.
  void cleanUpGlobalIP();

  const std::string& getName() const { return name_; }
  const std::string& getVersion() const { return version_; }
  const std::string& getVendor() const { return vendor_; }
  const std::string& getLibrary() const { return library_; }
  const std::string& getModuleName() const { return moduleName_; }
  const HSTVector<std::pair<std::string, std::string>>& getProperties() const { return properties_; }

private:
  std::string name_;
  std::string version_;
  std::string vendor_;
  std::string library_;
  std::string moduleName_;
  HSTVector<std::pair<std::string, std::string>> properties_;
};
