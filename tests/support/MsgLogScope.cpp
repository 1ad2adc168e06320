/*
 * Isolates a test from the shared ComMsgMgr log. The constructor saves the echo setting, clears
 * the log and turns echo off, and the destructor clears the log again and restores echo; ids and
 * has read the current log.
 */
#include "tests/support/MsgLogScope.h"

#include <algorithm>

MsgLogScope::MsgLogScope() : echo_(ComMsgMgr::getEcho()) {
  ComMsgMgr::clearLog();
  ComMsgMgr::setEcho(false);
}

MsgLogScope::~MsgLogScope() {
  ComMsgMgr::clearLog();
  ComMsgMgr::setEcho(echo_);
}

std::vector<std::string> MsgLogScope::ids() const {
  std::vector<std::string> out;
  for (const auto& m : ComMsgMgr::getLog()) out.push_back(m.getId());
  return out;
}

bool MsgLogScope::has(const std::string& id) const {
  const auto all = ids();
  return std::find(all.begin(), all.end(), id) != all.end();
}
