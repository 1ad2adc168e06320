/*
 * Keeps one process-wide message log behind a single mutex. Every function takes that lock, so
 * sending, reading, clearing and toggling echo may run from any thread.
 */
#include "platform/msg/ComMsgMgr.h"

#include <cstdlib>
#include <iostream>
#include <mutex>

namespace {
struct MessageLog {
  std::mutex mutex;
  std::vector<ComMsgMgrInstance> entries;
  bool echo = true;
};

// Function-local static: it is built on first use, and C++ makes that initialisation thread-safe.
MessageLog& theLog() {
  static MessageLog log;
  return log;
}
}  // namespace

void ComMsgMgr::sendMessage(const ComMsgMgrInstance& msg) {
  MessageLog& log = theLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.entries.push_back(msg);
  // Echoing under the lock keeps lines from concurrent senders from interleaving; std::endl
  // flushes each one.
  if (log.echo) {
    std::cerr << msg.format() << std::endl;
  }
}

std::vector<ComMsgMgrInstance> ComMsgMgr::getLog() {
  MessageLog& log = theLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  // Returns a copy, so the caller can read it after the lock is released.
  return log.entries;
}

void ComMsgMgr::clearLog() {
  MessageLog& log = theLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.entries.clear();
}

void ComMsgMgr::setEcho(bool echo) {
  MessageLog& log = theLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.echo = echo;
}

bool ComMsgMgr::getEcho() {
  MessageLog& log = theLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.echo;
}

const char* ComMsgMgr::severityName(unsigned severity) {
  switch (severity) {
    case MSG_INFO:
      return "INFO";
    case MSG_WARNING:
      return "WARNING";
    case MSG_CRITICAL_WARNING:
      return "CRITICAL WARNING";
    case MSG_ERROR:
      return "ERROR";
    // Any other value, including several mask bits combined, falls here.
    default:
      return "MESSAGE";
  }
}
