#include "platform/da/HDDASrcDB.h"

#include "platform/acg/HPAParamMgr.h"
#include "platform/da/HADAFileMgr.h"

HDDASrcDB::HDDASrcDB()
    : fileMgr_(std::make_unique<HADAFileMgr>(this)),
      defaultLibrary_(HPAParamMgr::getParamMgr()->getValueAsString("project.defaultLibrary")) {}

HDDASrcDB::~HDDASrcDB() = default;
