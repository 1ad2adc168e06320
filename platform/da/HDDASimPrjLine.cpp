/*
 * Builds one line of a simulation project listing, in the form `vhdl|verilog library "path"`, for
 * VHDL and Verilog sources; any other type gets an empty string. The path is refused when it holds
 * a quote or line break, since it sits inside quotes on one line, and the library must be a plain
 * word.
 */
#include "platform/da/HDDASimPrjLine.h"

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"

namespace {

bool isPlainWord(const std::string& s) {
  if (s.empty()) return false;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Refused are space, any control byte at or below it, DEL and the quote; bytes of 0x80 and
    // above pass.
    if (u <= ' ' || u == 0x7f || c == '"') return false;
  }
  return true;
}

}  // namespace

bool HDDASimPrjLine::hasLine(unsigned typeId) {
  return typeId == HDDATypes::SFT_VHDL || typeId == HDDATypes::SFT_VERILOG;
}

std::string HDDASimPrjLine::lineFor(unsigned typeId, const std::string& library, const std::string& path) {
  if (!hasLine(typeId)) return std::string();
  if (path.find_first_of("\"\n\r") != std::string::npos) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(1, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR,
                                                          "@39-280@%s", path));
  }
  if (!isPlainWord(library)) {
    throw HEXAll(ComMsgMgrInstance::createInstance::eval(2, __FILE__, __LINE__, "dsp", ComMsgMgr::MSG_ERROR,
                                                          "@39-281@%s%s", library, path));
  }
  // For example, VHDL, "work" and "/p/a.vhd" give `vhdl work "/p/a.vhd"` followed by a newline.
  return std::string(typeId == HDDATypes::SFT_VHDL ? "vhdl " : "verilog ") + library + " \"" + path + "\"\n";
}
