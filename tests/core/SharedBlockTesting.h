// Shared-block tests run on a block of their own name with a temporary user folder, and look at
// the raw bytes through a mapping of their own.
#pragma once

#include "core/SharedBlock.h"
#include "tests/TemporaryFolder.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <atomic>
#include <cstring>
#include <string>
#include <unistd.h>

// The process id keeps names apart across concurrent test processes, and the atomic counter keeps
// them apart within one process, even across threads: "ostrelTest-4242-0", then
// "ostrelTest-4242-1".
inline std::string uniqueBlockName() {
  static std::atomic<int> counter{0};
  return "ostrelTest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Opening with open_only throws when no block of that name exists, so the exception is the answer;
// the temporary object closes its handle on return.
inline bool blockExists(const std::string& name) {
  try {
    boost::interprocess::shared_memory_object memory(boost::interprocess::open_only, name.c_str(),
                                                     boost::interprocess::read_only);
    return true;
  } catch (const boost::interprocess::interprocess_exception&) {
    return false;
  }
}

// name is initialised before shmName exports it, and the destructor removes the block by that name
// when the environment goes out of scope.
struct TestBlockEnvironment {
  TemporaryAppData appData;
  std::string name = uniqueBlockName();
  ScopedEnv shmName{"OSTREL_SHM_NAME", name};
  ~TestBlockEnvironment() { boost::interprocess::shared_memory_object::remove(name.c_str()); }
};

// A second mapping of an existing block, for reading and planting raw bytes.
class RawBlock {
public:
  // Throws if the block does not exist yet; maps SharedBlock::kSize bytes from offset 0.
  explicit RawBlock(const std::string& name)
      : memory_(boost::interprocess::open_only, name.c_str(), boost::interprocess::read_write),
        region_(memory_, boost::interprocess::read_write, 0, SharedBlock::kSize) {}
  unsigned char* bytes() { return static_cast<unsigned char*>(region_.get_address()); }
  int32_t owner() {
    int32_t value;
    // The owner field is four bytes at offset 1024; memcpy avoids needing an aligned address.
    std::memcpy(&value, bytes() + 1024, 4);
    return value;
  }
  void setOwner(int32_t value) { std::memcpy(bytes() + 1024, &value, 4); }

private:
  boost::interprocess::shared_memory_object memory_;
  boost::interprocess::mapped_region region_;
};

inline TuningData tuningWithBase(double base) {
  TuningData tuning;
  for (int o = 0; o < TuningData::kOscillators; ++o)
    for (int j = 0; j < TuningData::kSlots; ++j) tuning.table[o][j] = base + o * 100 + j;
  tuning.pulseWidthLow = base / 1000;
  tuning.pulseWidthRange = base / 2000;
  return tuning;
}

inline std::string folderField(const std::string& text) {
  std::string field = text;
  // Pads with NUL bytes, or truncates, to exactly kFolderFieldSize.
  field.resize(SharedBlock::kFolderFieldSize, '\0');
  return field;
}
