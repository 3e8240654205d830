// This instance's view of the block that running instances share: a slot per instance, the
// owner of the USB link, and the tuning data and recording folder an owner takes over.
#pragma once

#include "common/TuningData.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

class SharedBlock {
public:
  static constexpr size_t kSize = 2272;
  static constexpr int32_t kSlotCount = 1024;
  static constexpr int32_t kNoSlot = 1024;
  static constexpr int32_t kNoOwner = -1;
  static constexpr size_t kFolderFieldSize = 256;

  // Opens or creates the block, takes the first free slot, and when this is the first running
  // instance and tuning data was read from the file (tuningFromFile not null), publishes it with
  // the folder field (kFolderFieldSize bytes) and sets the owner to -1. Throws
  // boost::interprocess::interprocess_exception when the block cannot be opened, created, sized
  // or mapped.
  SharedBlock(const TuningData* tuningFromFile, const char* folderField);
  // Releases the slot, if release() has not already done so.
  ~SharedBlock();
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  // "ostrelSharedMemory", or the value of OSTREL_SHM_NAME when set.
  static std::string blockName();

  int32_t slot() const { return slot_; }
  int32_t owner() const;
  // The owner is honoured only by the instance holding that slot; without a slot, never.
  bool ownsLink() const { return slot_ != kNoSlot && owner() == slot_; }
  // "USB Active" on: this slot becomes the owner. False (nothing written) without a slot.
  bool requestLink();
  // Link stopped: when this slot owns the link, no instance owns it until one requests it. The
  // owner another instance requested stays: hosts create and destroy instances all the time.
  // True when this slot gave the link up.
  bool giveUpLink();

  void loadTuning(TuningData& tuning) const;
  void loadFolderField(char* field) const;
  void publishTuning(const TuningData& tuning);
  void publishFolderField(const char* field);

  // Frees the slot; the last instance removes the block so the next first instance starts from a
  // zero-filled one.
  void release();

private:
  unsigned char* at(size_t offset) const { return base_ + offset; }
  void writeOwner(int32_t owner);

  std::string name_;
  boost::interprocess::shared_memory_object memory_;
  boost::interprocess::mapped_region region_;
  unsigned char* base_ = nullptr;
  int32_t slot_ = kNoSlot;
  bool released_ = false;
};
