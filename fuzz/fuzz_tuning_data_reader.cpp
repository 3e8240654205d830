// The tuning data file reader on arbitrary contents: short files are refused, and what a full
// file gives is what the writer puts back, the folder through the recorder's own text.
#include "core/SettingsTuningFile.h"
#include "recorder/WaveOutput.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> bytes(data, data + size);
  TuningData tuning;
  char folder[kTuningFileFolderSize + 1];
  if (!decodeTuningFile(bytes.data(), bytes.size(), tuning, folder)) {
    if (size >= kTuningFileSize) std::abort();
    return 0;
  }
  if (size < kTuningFileSize || folder[kTuningFileFolderSize] != '\0') std::abort();
  if (std::memcmp(encodeTuningFile(tuning, folder).data(), data, kTuningFileSize) != 0) std::abort();

  WaveOutput recorder(1);
  recorder.setFolder(folder, kTuningFileFolderSize);
  char field[kTuningFileFolderSize];
  recorder.copyFolderField(field, sizeof field);
  const size_t length = strnlen(folder, kTuningFileFolderSize);
  if (std::memcmp(field, folder, length) != 0) std::abort();
  for (size_t i = length; i < sizeof field; ++i)
    if (field[i] != 0) std::abort();
  return 0;
}
