// One kind of project source file (Verilog, VHDL, IP, constraints, DSP source):
// its id, the token a composite file stores for it, the name shown to the user
// and the extension files of that kind are given by default.
#pragma once

#include <string>
#include <utility>

#include "platform/da/HDDATypes.h"

class HDDASrcFileType {
public:
  HDDASrcFileType(HDDATypes::SFTId id, std::string token, std::string prettyName, std::string defaultExt)
      : id_(id), token_(std::move(token)), prettyName_(std::move(prettyName)), defaultExt_(std::move(defaultExt)) {}

  HDDATypes::SFTId getId() const { return id_; }
  // The Type attribute of a member file in a composite file ("IP").
  const std::string& getToken() const { return token_; }
  const std::string& getPrettyName() const { return prettyName_; }
  // Without the dot.
  const std::string& getDefaultTypeExt() const { return defaultExt_; }

private:
  HDDATypes::SFTId id_;
  std::string token_;
  std::string prettyName_;
  std::string defaultExt_;
};
