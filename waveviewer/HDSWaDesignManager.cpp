#include "waveviewer/HDSWaDesignManager.h"

#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <stdexcept>

#include <boost/algorithm/string/replace.hpp>
#include <boost/thread/thread.hpp>

#include "platform/ut/HUTAtomicFile.h"
#include "platform/ut/HUTFileUtils.h"
#include "platform/wvd/QSDatabase.h"
#include "platform/wvd/SimBridgeObject.h"

namespace {

HDSWaDesignManager* s_instance = nullptr;

}  // namespace

HDSWaDesignManager* HDSWaDesignManager::getInstance() {
  if (!s_instance) {
    s_instance = new (std::nothrow) HDSWaDesignManager;
    if (!s_instance) throw std::runtime_error("Failed to allocate HDSWaDesignManager object in.");
  }
  return s_instance;
}

HDSWaDesignManager::HDSWaDesignManager() = default;

HDSWaDesignManager::~HDSWaDesignManager() {
  if (monitorThread) {
    monitorThread->interrupt();
    // The monitor cannot wait for itself: from its own thread (exit handlers) it is let go.
    if (monitorThread->get_id() == boost::this_thread::get_id()) {
      monitorThread->detach();
    } else {
      monitorThread->join();
    }
    delete monitorThread;
    monitorThread = nullptr;
  }
  delete database;
}

std::string HDSWaDesignManager::getObjectName(const QS_Model::IDatabase* db, const SimBridge::IObject* object) const {
  return getObjectName(db, object, false, false);
}

std::string HDSWaDesignManager::getObjectName(const QS_Model::IDatabase*, const SimBridge::IObject* object,
                                              bool shortName, bool withRange) const {
  if (!object) return "";
  if (const auto* data = dynamic_cast<const SimBridge::IDataObj*>(object)) {
    return data->getFormattedName(shortName, withRange);
  }
  return object->getName();
}

std::string HDSWaDesignManager::getObjectText(const QS_Model::IDatabase*, const SimBridge::IObject* object,
                                              bool withRange) const {
  if (!object) return "";
  if (const auto* data = dynamic_cast<const SimBridge::IDataObj*>(object)) {
    return data->getFormattedText(true, withRange);
  }
  return object->getText();
}

std::string HDSWaDesignManager::getSelectionFilePath(const std::string& databasePath) {
  // Without ".wdb" in it, replacing nothing would name the database itself.
  if (databasePath.find(".wdb") == std::string::npos) return databasePath + ".xws";
  return boost::algorithm::replace_first_copy(databasePath, ".wdb", ".xws");
}

// The name the object reports (the entry's own when that is empty), without a bus range.
std::string HDSWaDesignManager::exportName_(const SelectedObject& entry) {
  std::string name = entry.object ? entry.object->getName() : "";
  if (name.empty()) name = entry.name;
  const auto bracket = name.rfind('[');
  if (bracket != std::string::npos) name.erase(bracket);
  return name;
}

// The other side reads each name as a single-quoted string: a quote or a
// backslash in a name is escaped so that it cannot end the string early.
std::string HDSWaDesignManager::quoted_(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

void HDSWaDesignManager::handleSelection(const QS_Model::IDatabase* db, const std::set<SelectedObject>& selection) const {
  if (!db) return;
  const std::string databasePath = db->getFileName();
  const std::string path = getSelectionFilePath(databasePath);
  std::string text = "{\n\t'selections' => [\n";
  for (const SelectedObject& entry : selection) text += "\t\t{\n\t\t\t'name' => '" + quoted_(exportName_(entry)) + "'\n\t\t},\n";
  text += "\t],\n}\n";
  std::string error;
  // A selection file that is the database through a link would overwrite the database;
  // a database without a name has no folder to put the file beside.
  if (databasePath.empty() || HUTFileUtils::isSameFile(path, databasePath) || !HUTAtomicFile::writeFile(path, text, error)) {
    std::cout << "Error: Couldn't open file " << path << " for writing.\n" << std::endl;
  }
}

bool HDSWaDesignManager::isRunningProcess(int pid) { return ::kill(pid, 0) == 0; }

void HDSWaDesignManager::setPPid(int pid) {
  parentPid.store(pid);
  if (!monitorThread) monitorThread = new boost::thread(&HDSWaDesignManager::monitorParentProcess, this);
}

void HDSWaDesignManager::monitorParentProcess() {
  for (;;) {
    // The destructor interrupts the thread here or in the sleep: it never reads a destroyed object.
    boost::this_thread::interruption_point();
    if (!isRunningProcess(parentPid.load())) std::exit(0);
    boost::this_thread::sleep(boost::posix_time::seconds(5));
  }
}
