// Gives a test its own view of the message log: cleared and silenced on entry,
// cleared again and echo restored on exit.
#pragma once

#include <string>
#include <vector>

#include "platform/msg/ComMsgMgr.h"

class MsgLogScope {
public:
  MsgLogScope();
  ~MsgLogScope();
  MsgLogScope(const MsgLogScope&) = delete;
  MsgLogScope& operator=(const MsgLogScope&) = delete;

  std::vector<ComMsgMgrInstance> messages() const { return ComMsgMgr::getLog(); }
  // The identifiers sent so far, in order.
  std::vector<std::string> ids() const;
  // Whether a message with this identifier was sent.
  bool has(const std::string& id) const;

private:
  bool echo_;
};
