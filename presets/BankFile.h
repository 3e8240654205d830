// Bank files (.fxb): a 156-byte header, then one program chunk per preset in list order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Preset {
  std::string name;          // at most 27 characters
  std::vector<float> values; // normalised, one per parameter
};

namespace bankfile {

constexpr size_t kHeaderBytes = 156;
constexpr int kMaxPrograms = 1024;

std::vector<uint8_t> encodeBank(uint32_t pluginCode, uint32_t pluginVersion, const std::vector<Preset>& presets);

// The presets of a bank, or nothing when the header is not a bank of this plug-in (chunk tag or
// plug-in code differ). A program count of 0 or less gives no presets; beyond 1024 only the first
// 1024 are read. Reading stops at the first program chunk that fails its checks or does not fit
// in size, keeping the presets before it.
std::optional<std::vector<Preset>> decodeBank(const uint8_t* bytes, size_t size, uint32_t pluginCode, int paramCount);

// The most bytes a bank of this plug-in can use.
size_t largestBankBytes(int paramCount);

} // namespace bankfile
