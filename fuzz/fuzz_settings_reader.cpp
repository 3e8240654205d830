// The settings text reader on arbitrary file contents: no read past the input, and the values
// it finds survive the writer's default form.
#include "core/SettingsFile.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The store hands the reader at most this many bytes of the file.
  if (size > kSettingsReadBytes) size = kSettingsReadBytes;
  std::vector<unsigned char> bytes(data, data + size);
  const SettingsFileValues values = parseSettingsFile(bytes.data(), bytes.size());
  if (values.liveMode != 0 && values.liveMode != 1) std::abort();
  if (values.manualDelay != (values.manualDelayAmount >= 1.0)) std::abort();

  const std::string written = settingsFileBytes(values.liveMode, int64_t(values.manualDelayAmount));
  const SettingsFileValues again =
      parseSettingsFile(reinterpret_cast<const unsigned char*>(written.data()), written.size());
  if (again.liveMode != values.liveMode || again.manualDelay != values.manualDelay ||
      again.manualDelayAmount != values.manualDelayAmount)
    std::abort();
  return 0;
}
