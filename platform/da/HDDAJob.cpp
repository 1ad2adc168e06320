#include "platform/da/HDDAJob.h"

#include <map>

namespace {
// Jobs run on the suite's one thread; a count per object, so jobs may nest
// (a source's generation generating its child sources).
std::map<const void*, unsigned>& running() {
  static std::map<const void*, unsigned> counts;
  return counts;
}

void enter(const void* p) {
  if (p) ++running()[p];
}

void leave(const void* p) {
  if (!p) return;
  const auto it = running().find(p);
  if (it != running().end() && --it->second == 0) running().erase(it);
}

bool has(const void* p) { return p && running().count(p) != 0; }
}  // namespace

HDDAJob::HDDAJob(HDDACompositeFile* composite, HDDASrcDB* db) : composite_(composite), db_(db) {
  enter(composite_);
  enter(db_);
}

HDDAJob::~HDDAJob() {
  leave(db_);
  leave(composite_);
}

bool HDDAJob::isRunningIn(const HDDASrcDB* db) { return has(db); }

bool HDDAJob::isRunningOn(const HDDACompositeFile* composite) { return has(composite); }
