/*
 * Maps one named shared-memory block used by every running instance. Bytes 0 to 1023 are
 * per-instance slot flags, 1024 holds the owning slot, and the tuning doubles, two pulse-width
 * doubles and a 256-byte folder field follow. Claiming or freeing a slot and writing the owner
 * happen under SharedBlockLock. Tuning and folder data are loaded and published element by element
 * without the lock, so a reader can see a mix of old and new elements.
 */
#include "core/SharedBlock.h"

#include "core/SharedBlockLock.h"

#include <atomic>
#include <cstdlib>

namespace bip = boost::interprocess;

// Layout of the block (little-endian).
namespace {
constexpr size_t kOwnerOffset = 1024;
constexpr size_t kTableOffset = 1032;
// The table spans bytes 1032 to 1991, which is 960 bytes or 120 doubles.
constexpr size_t kPulseWidthLowOffset = 1992;
constexpr size_t kPulseWidthRangeOffset = 2000;
constexpr size_t kFolderOffset = 2008;

// Every access is a single atomic load or store of the mapped bytes: instances in other threads
// and processes read and write them without a lock (slot and owner writes take the file lock).
template <typename T>
std::atomic_ref<T> shared(unsigned char* at) {
  return std::atomic_ref<T>(*reinterpret_cast<T*>(at));
}

bip::shared_memory_object openBlock(const std::string& name) {
  bip::permissions ownerOnly;
  ownerOnly.set_permissions(0600);
  bip::shared_memory_object memory(bip::open_or_create, name.c_str(), bip::read_write, ownerOnly);
  // Resizing to kSize on every open sizes a new block; for an existing one of that size the
  // contents are kept.
  memory.truncate(SharedBlock::kSize);
  return memory;
}
} // namespace

std::string SharedBlock::blockName() {
  const char* name = std::getenv("OSTREL_SHM_NAME");
  return name && name[0] ? name : "ostrelSharedMemory";
}

SharedBlock::SharedBlock(const TuningData* tuningFromFile, const char* folderField) : name_(blockName()) {
  SharedBlockLock lock(name_);
  memory_ = openBlock(name_);
  region_ = bip::mapped_region(memory_, bip::read_write, 0, kSize);
  base_ = static_cast<unsigned char*>(region_.get_address());

  bool allFree = true;
  // Every flag is scanned: the first zero becomes this slot, and any nonzero flag means other
  // instances are running.
  for (int32_t i = 0; i < kSlotCount; ++i) {
    if (shared<unsigned char>(at(size_t(i))).load() == 0) {
      if (slot_ == kNoSlot) slot_ = i;
    } else {
      allFree = false;
    }
  }
  // All slots taken: this instance stays without one and never writes outside the slot area.
  if (slot_ == kNoSlot) return;
  // The flag is set under the lock, so two instances cannot claim the same slot.
  shared<unsigned char>(at(size_t(slot_))).store(1);

  // Only the first instance seeds the data; later ones keep whatever is already published.
  if (allFree && tuningFromFile) {
    // A zero-filled block would read owner 0, meaning slot 0; -1 means no owner.
    shared<int32_t>(at(kOwnerOffset)).store(kNoOwner);
    publishTuning(*tuningFromFile);
    publishFolderField(folderField);
  }
}

SharedBlock::~SharedBlock() { release(); }

int32_t SharedBlock::owner() const { return shared<int32_t>(at(kOwnerOffset)).load(); }

void SharedBlock::writeOwner(int32_t owner) {
  SharedBlockLock lock(name_);
  shared<int32_t>(at(kOwnerOffset)).store(owner);
}

bool SharedBlock::requestLink() {
  // After release the slot may already belong to another instance, so it is no longer used.
  if (slot_ == kNoSlot || released_) return false;
  writeOwner(slot_);
  return true;
}

bool SharedBlock::giveUpLink() {
  if (slot_ == kNoSlot || released_) return false;
  SharedBlockLock lock(name_);
  int32_t mine = slot_;
  // The compare-exchange clears the owner only while it is still this slot; with owner 3 and slot
  // 5 it returns false and 3 stays.
  return shared<int32_t>(at(kOwnerOffset)).compare_exchange_strong(mine, kNoOwner);
}

void SharedBlock::loadTuning(TuningData& tuning) const {
  for (int o = 0; o < TuningData::kOscillators; ++o)
    for (int j = 0; j < TuningData::kSlots; ++j)
      tuning.table[o][j] = shared<double>(at(kTableOffset + 8 * size_t(o * TuningData::kSlots + j))).load();
  tuning.pulseWidthLow = shared<double>(at(kPulseWidthLowOffset)).load();
  tuning.pulseWidthRange = shared<double>(at(kPulseWidthRangeOffset)).load();
}

void SharedBlock::loadFolderField(char* field) const {
  for (size_t i = 0; i < kFolderFieldSize; ++i) field[i] = shared<char>(at(kFolderOffset + i)).load();
}

void SharedBlock::publishTuning(const TuningData& tuning) {
  if (slot_ == kNoSlot) return;
  for (int o = 0; o < TuningData::kOscillators; ++o)
    for (int j = 0; j < TuningData::kSlots; ++j)
      shared<double>(at(kTableOffset + 8 * size_t(o * TuningData::kSlots + j))).store(tuning.table[o][j]);
  shared<double>(at(kPulseWidthLowOffset)).store(tuning.pulseWidthLow);
  shared<double>(at(kPulseWidthRangeOffset)).store(tuning.pulseWidthRange);
}

void SharedBlock::publishFolderField(const char* field) {
  if (slot_ == kNoSlot || !field) return;
  for (size_t i = 0; i < kFolderFieldSize; ++i) shared<char>(at(kFolderOffset + i)).store(field[i]);
}

void SharedBlock::release() {
  if (released_) return;
  released_ = true;
  if (slot_ == kNoSlot) return;
  SharedBlockLock lock(name_);
  // The flag is cleared first, then the scan decides whether this was the last instance.
  shared<unsigned char>(at(size_t(slot_))).store(0);
  for (int32_t i = 0; i < kSlotCount; ++i)
    if (shared<unsigned char>(at(size_t(i))).load() != 0) return;
  // The name is removed, so the next instance creates a fresh, zero-filled block.
  bip::shared_memory_object::remove(name_.c_str());
}
