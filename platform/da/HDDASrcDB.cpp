/*
 * Builds one project's source database with its file and IP managers, and keeps a process-wide
 * atomic pointer to whichever database is currently open.
 */
#include "platform/da/HDDASrcDB.h"

#include <atomic>

#include "platform/acg/HACGIPMgr.h"
#include "platform/acg/HPAParamMgr.h"
#include "platform/da/HADAFileMgr.h"

namespace {
std::atomic<HDDASrcDB*> s_current{nullptr};
}  // namespace

HDDASrcDB::HDDASrcDB()
    : fileMgr_(std::make_unique<HADAFileMgr>(this)),
      ipMgr_(std::make_unique<HACGIPMgr>(this)),
      defaultLibrary_(HPAParamMgr::getParamMgr()->getValueAsString("project.defaultLibrary")) {}

HDDASrcDB::~HDDASrcDB() {
  HDDASrcDB* self = this;
  // Resets the pointer only while it still names this database, so destroying a database that is
  // not current leaves the open project in place.
  s_current.compare_exchange_strong(self, nullptr);
}

HDDASrcDB* HDDASrcDB::getCurrent() { return s_current.load(); }

void HDDASrcDB::setCurrent(HDDASrcDB* db) { s_current.store(db); }
