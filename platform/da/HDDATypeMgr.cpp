/*
 * Keeps the fixed list of source-file types in one global registry built on first use, and finds a
 * type by a linear search on its id, its token or an extension.
 */
#include "platform/da/HDDATypeMgr.h"

#include "platform/st/HSTStringUtils.h"

HDDATypeMgr* HDDATypeMgr::getGlobal() {
  // Built on the first call; the constructor is private, so this is the only instance.
  static HDDATypeMgr mgr;
  return &mgr;
}

HDDATypeMgr::HDDATypeMgr()
    : types_{
          {HDDATypes::SFT_VERILOG, "VERILOG", "Verilog", "v"},
          {HDDATypes::SFT_VHDL, "VHDL", "VHDL", "vhd"},
          {HDDATypes::SFT_IP, "IP", "IP", "xci"},
          {HDDATypes::SFT_NETLIST_CONSTRAINTS, "NCF", "Netlist Constraints", "ncf"},
          {HDDATypes::SFT_USER_CONSTRAINTS, "UCF", "User Constraints", "ucf"},
          {HDDATypes::SFT_DSP, "DSP", "DSP Source", "mdl"},
      } {}

const HDDASrcFileType* HDDATypeMgr::getSFTForId(unsigned id) const {
  for (const HDDASrcFileType& t : types_) {
    if (t.getId() == id) return &t;
  }
  return nullptr;
}

const HDDASrcFileType* HDDATypeMgr::getSFTForToken(const std::string& token) const {
  for (const HDDASrcFileType& t : types_) {
    // Tokens compare without regard to case, so "ip" and "Ip" both find the IP type.
    if (HSTStringUtils::iequals(t.getToken(), token)) return &t;
  }
  return nullptr;
}

const HDDASrcFileType* HDDATypeMgr::getSFTForExt(const std::string& ext) const {
  // Extensions match after lowering, so "VHD" finds VHDL; every default extension in the table is
  // already lower case.
  const std::string lower = HSTStringUtils::to_lower(ext);
  // A DSP source is its model, saved in either of the tool's two formats.
  if (lower == "slx") return getSFTForId(HDDATypes::SFT_DSP);
  // Besides the table's "vhd", a file such as "top.VHDL" lowers to "vhdl" and is taken as VHDL
  // before the table is searched.
  if (lower == "vhdl") return getSFTForId(HDDATypes::SFT_VHDL);
  for (const HDDASrcFileType& t : types_) {
    if (t.getDefaultTypeExt() == lower) return &t;
  }
  return nullptr;
}
