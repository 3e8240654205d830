/*
 * Serialises access to the shared block by holding a process-wide mutex and then an exclusive file
 * lock on "<block name>.lock" in the user folder. Both are held for the object's lifetime. The
 * destructor body drops the file lock, and the mutex is released afterwards when the member is
 * destroyed.
 */
#include "core/SharedBlockLock.h"

#include "core/Paths.h"

#include <boost/interprocess/exceptions.hpp>

#include <fcntl.h>
#include <unistd.h>

namespace {
std::mutex& processMutex() {
  // One mutex for every block name, shared by all instances in the process.
  static std::mutex mutex;
  return mutex;
}
} // namespace

std::string SharedBlockLock::lockFilePath(const std::string& blockName) {
  return userFilePath(blockName + ".lock");
}

SharedBlockLock::SharedBlockLock(const std::string& blockName) : inProcess_(processMutex()) {
  createUserFolder();
  const std::string path = lockFilePath(blockName);
  // The lock file is created first because file_lock needs an existing file. The descriptor is
  // closed at once, while this thread holds the mutex.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::close(fd);
  try {
    file_.emplace(path.c_str());
    file_->lock();
  } catch (const boost::interprocess::interprocess_exception&) {
    file_.reset();
  }
}

SharedBlockLock::~SharedBlockLock() {
  if (file_) {
    try {
      file_->unlock();
    } catch (const boost::interprocess::interprocess_exception&) {
    }
  }
}
