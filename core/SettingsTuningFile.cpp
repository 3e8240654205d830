/*
 * Converts between TuningData and the fixed file image. The table is stored at offset 0, the two
 * pulse-width doubles at 960 and 968, and the 256-byte folder field at 976. The rest is
 * zero-filled.
 */
#include "core/SettingsTuningFile.h"

#include <bit>
#include <cstring>

// The doubles are stored in the machine's own order; the file is little-endian.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(TuningData) == 976, "table, low and range are the first 976 bytes");

TuningFileBytes encodeTuningFile(const TuningData& tuning, const char* folder) {
  TuningFileBytes bytes{};
  // The table is copied raw, in its in-memory order.
  std::memcpy(bytes.data(), tuning.table, sizeof tuning.table);
  std::memcpy(bytes.data() + 960, &tuning.pulseWidthLow, 8);
  std::memcpy(bytes.data() + 968, &tuning.pulseWidthRange, 8);
  std::memcpy(bytes.data() + kTuningFileFolderOffset, folder, kTuningFileFolderSize);
  return bytes;
}

bool decodeTuningFile(const unsigned char* data, size_t size, TuningData& tuning,
                      char (&folder)[kTuningFileFolderSize + 1]) {
  // The size is checked before any copy, so short input changes neither output.
  if (!data || size < kTuningFileSize) return false;
  std::memcpy(tuning.table, data, sizeof tuning.table);
  std::memcpy(&tuning.pulseWidthLow, data + 960, 8);
  std::memcpy(&tuning.pulseWidthRange, data + 968, 8);
  std::memcpy(folder, data + kTuningFileFolderOffset, kTuningFileFolderSize);
  // The terminator at index 256 lets callers treat the field as a C string even when all 256 bytes
  // are used.
  folder[kTuningFileFolderSize] = '\0';
  return true;
}
