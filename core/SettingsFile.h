// The hand-editable settings text file "OstrelSettings.txt": its two keys and its default form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SettingsFileValues {
  int32_t liveMode = 0;          // 0 or 1
  bool manualDelay = false;      // a fixed latency instead of the measured one
  double manualDelayAmount = 0.0; // samples, meaningful while manualDelay is set
};

// Keys are searched in the first kSearchedBytes bytes (zero bytes count as spaces there); their
// values may lie a few bytes beyond, so callers pass the first kReadBytes bytes of the file.
constexpr size_t kSettingsSearchedBytes = 10000;
constexpr size_t kSettingsReadBytes = kSettingsSearchedBytes + 32;

SettingsFileValues parseSettingsFile(const unsigned char* data, size_t size);

// The file as written: the 288-byte block (text, the number, zero bytes) with CR LF line breaks.
std::string settingsFileBytes(int32_t liveMode, int64_t manualDelay);
