// Serialises slot claims, slot releases and owner writes on the shared block between threads of
// this process and between processes. The lock between processes is a file lock, which the
// kernel releases when its process dies, so a crashed instance never blocks the others.
#pragma once

#include <boost/interprocess/sync/file_lock.hpp>

#include <mutex>
#include <optional>
#include <string>

class SharedBlockLock {
public:
  // Waits for the lock of the block with this name. Without a usable lock file (the user folder
  // cannot be created) only the threads of this process are serialised.
  explicit SharedBlockLock(const std::string& blockName);
  ~SharedBlockLock();
  SharedBlockLock(const SharedBlockLock&) = delete;
  SharedBlockLock& operator=(const SharedBlockLock&) = delete;

  // The lock file beside the settings.
  static std::string lockFilePath(const std::string& blockName);

private:
  // File locks belong to the process, not to a thread, and closing any descriptor of the file
  // drops them: so one thread of the process at a time holds (and opens) the file.
  std::unique_lock<std::mutex> inProcess_;
  std::optional<boost::interprocess::file_lock> file_;
};
