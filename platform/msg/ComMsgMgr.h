// The suite's message manager: every user-visible note, warning and error of
// the library goes through here. Messages are shown on standard error at once
// and kept in a log that the host (and a test) can read back and clear.
#pragma once

#include <string>
#include <vector>

#include "platform/msg/ComMsgMgrInstance.h"

class ComMsgMgr {
public:
  enum MsgMask : unsigned {
    MSG_INFO = 0x4000000,
    MSG_WARNING = 0x8000000,
    MSG_CRITICAL_WARNING = 0x10000000,
    MSG_ERROR = 0x20000000,
  };

  // Records and shows one message; the caller goes on.
  struct sendMsg {
    template <typename... Args>
    static void eval(int argCount, const char* file, int line, const std::string& category, unsigned severity,
                     const std::string& id, const Args&... args) {
      sendMessage(ComMsgMgrInstance::createInstance::eval(argCount, file, line, category, severity, id, args...));
    }
  };

  static void sendMessage(const ComMsgMgrInstance& msg);

  // The messages sent since the last clearLog, oldest first.
  static std::vector<ComMsgMgrInstance> getLog();
  static void clearLog();
  // Whether sent messages are also written to standard error (on by default).
  static void setEcho(bool echo);
  static bool getEcho();

  static const char* severityName(unsigned severity);
};
