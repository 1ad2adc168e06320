// A handle that ties the messages of one source object to that object's name.
// Composite files hold one for their whole lifetime.
#pragma once

#include <string>
#include <utility>

class ComMsgMgrSrcHandle {
public:
  explicit ComMsgMgrSrcHandle(std::string source) : source_(std::move(source)) {}
  const std::string& getSource() const { return source_; }

private:
  std::string source_;
};
