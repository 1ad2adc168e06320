// Reads the IP script (brindle/merrow_ip.tcl) that the DSP tool leaves in a DSP
// source's working folder after an edit or a generation, and brings the IP
// cores it names into the project as scoped IPs of the source. The script is
// read once: it is moved aside (merrow_ip.tcl_) as soon as it has been read.
#pragma once

#include <string>

#include "dsp/HDSDspScopedIP.h"
#include "platform/st/HSTVector.h"

class HDGUIStatus;
class HDSDspCompositeFile;
class HDSDspWorkingFolder;

class HDSDspQsMerrowCoreTclObject {
public:
  // Reads the script of the source `name` in `dir` and the IPs it names. A
  // script that is missing, that lies behind a link out of the folder, or a
  // folder or name the DSP source job refuses (error sent) leaves nothing to
  // import. `file` and `status` are not owned.
  HDSDspQsMerrowCoreTclObject(std::string dir, std::string name, HDSDspCompositeFile* file, HDGUIStatus* status);
  virtual ~HDSDspQsMerrowCoreTclObject();
  HDSDspQsMerrowCoreTclObject(const HDSDspQsMerrowCoreTclObject&) = delete;
  HDSDspQsMerrowCoreTclObject& operator=(const HDSDspQsMerrowCoreTclObject&) = delete;

  // Reads every IP from the cursor on; false when the cursor is outside the lines.
  bool readIPs();
  // Creates each IP read (a failing one does not stop the others) in dir/ip;
  // false, with an error sent, when that folder or the model is not usable, and
  // false when there was no script.
  bool createScopedIPs();

  int getCursor() const { return cursor_; }
  const HSTVector<std::string>& getLines() const { return lines_; }
  const HSTVector<HDSDspScopedIP>& getIPs() const { return ips_; }

private:
  void readScript_(const HDSDspWorkingFolder& folder);

  int cursor_ = 0;
  HDGUIStatus* status_;
  HDSDspCompositeFile* file_;
  std::string dir_;
  std::string name_;
  HSTVector<std::string> lines_;
  HSTVector<HDSDspScopedIP> ips_;
};
