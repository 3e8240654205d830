/*
 * Reads and writes the settings text file. parseSettingsFile looks for each key only near the
 * start of the data and reads the value after one separator byte. Live mode accepts a single '0'
 * or '1', and the manual delay accepts up to ten digits. settingsFileBytes builds a block padded
 * with zero bytes to 288 bytes and then turns each LF into CR LF.
 */
#include "core/SettingsFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string_view>

namespace {
constexpr std::string_view kLiveModeKey = "Live_mode_by_default =";
constexpr std::string_view kManualDelayKey = "Manual_delay_amount =";
constexpr size_t kBlockSize = 288;
constexpr size_t kNumberField = 10;

// Offset of key in the searched part of the file, or npos.
size_t find(const unsigned char* data, size_t size, std::string_view key) {
  // The key must end inside the searched bytes; its value may lie past them, up to `size`.
  const size_t searched = std::min(size, kSettingsSearchedBytes);
  if (searched < key.size()) return std::string_view::npos;
  for (size_t p = 0; p + key.size() <= searched; ++p) {
    size_t i = 0;
    while (i < key.size() && (data[p + i] == 0 ? ' ' : char(data[p + i])) == key[i]) ++i;
    if (i == key.size()) return p;
  }
  return std::string_view::npos;
}
} // namespace

SettingsFileValues parseSettingsFile(const unsigned char* data, size_t size) {
  SettingsFileValues values;
  // The value follows the key and one space, whatever that character is.
  if (size_t p = find(data, size, kLiveModeKey); p != std::string_view::npos) {
    const size_t at = p + kLiveModeKey.size() + 1;
    // Any other byte, or one past the end of the data, leaves liveMode at 0.
    if (at < size && (data[at] == '0' || data[at] == '1')) values.liveMode = data[at] - '0';
  }
  if (size_t p = find(data, size, kManualDelayKey); p != std::string_view::npos) {
    const size_t at = p + kManualDelayKey.size() + 1;
    // At most ten digits are read; "Manual_delay_amount = 512" gives 512.
    const size_t end = std::min(size, at + kNumberField);
    int64_t number = 0;
    size_t digits = 0;
    for (size_t i = at; i < end && data[i] >= '0' && data[i] <= '9'; ++i, ++digits)
      number = number * 10 + (data[i] - '0');
    // Ten digits can exceed the 32-bit range; like atoi on the first platform, saturate.
    number = std::min<int64_t>(number, INT_MAX);
    // No digits or a value of 0 leaves manualDelay false, which means automatic delay.
    if (digits > 0 && number > 0) {
      values.manualDelay = true;
      values.manualDelayAmount = double(number);
    }
  }
  return values;
}

std::string settingsFileBytes(int32_t liveMode, int64_t manualDelay) {
  std::string block = "Ostrel Settings\n"
                      "Close all plugin instances before editing.\n"
                      "It is recommended you make a backup copy before editing.\n"
                      "\n"
                      "Live_mode_by_default = ";
  // Live mode is written as one digit, clamped to 0 through 9.
  block += char('0' + std::clamp(liveMode, 0, 9));
  block += "\n"
           "\n"
           "Manual delay - for hosts that don't like plugins to change their delay whilst running "
           "(0 to use automatic mode).\n"
           "Manual_delay_amount = ";
  char number[24];
  std::snprintf(number, sizeof number, "%lld", static_cast<long long>(manualDelay));
  // Longer numbers are cut to their first ten characters.
  block.append(number, std::min(std::string_view(number).size(), kNumberField));
  // The padding comes before the CR insertion, and the block holds seven line breaks, so the
  // written file is 295 bytes.
  block.resize(kBlockSize, '\0');

  std::string file;
  for (char c : block) {
    if (c == '\n') file += '\r';
    file += c;
  }
  return file;
}
