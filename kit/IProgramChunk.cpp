/*
 * Writes and parses the program chunk as big-endian 32-bit words, with appendU32 writing them and
 * readU32 reading them back. After the words come a fixed 28-byte name field and one float bit
 * pattern per parameter. appendProgramChunk and readProgramChunk share the same offsets: tags at 0
 * and 8, format version at 12, plug-in code at 16, plug-in version at 20, value count at 24, name
 * at 28, and values from kProgramHeaderBytes on. storedNormalized and appliedNormalized handle a
 * value on its way into and out of the float field. limitedName cuts names the same way on both
 * sides.
 */
#include "kit/IProgramChunk.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace fxchunk {

uint32_t readU32(const uint8_t* bytes) {
  // Most significant byte first: the bytes 00 00 01 02 give 258.
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

uint32_t fileVersion(int kitVersion) {
  uint32_t v = uint32_t(kitVersion);
  // Each field becomes decimal digits: 0x00010203 gives 1 * 10000 + 2 * 100 + 3 = 10203.
  return (v >> 16) * 10000 + ((v >> 8) & 0xFF) * 100 + (v & 0xFF);
}

float storedNormalized(double normalized) {
  // The negated test also sends not-a-number to 0, since every comparison with it is false.
  if (!(normalized > 0.0)) return 0.0f;
  if (normalized >= 1.0) return 1.0f;
  float stored = static_cast<float>(normalized);
  // The cast may round to a float below the double; one step toward 1 keeps the stored value at or
  // above it, as the header's rounding rule needs.
  if (static_cast<double>(stored) < normalized) stored = std::nextafter(stored, 1.0f);
  return stored;
}

double appliedNormalized(float stored) {
  if (std::isnan(stored)) return 0.0;
  return std::clamp(static_cast<double>(stored), 0.0, 1.0);
}

std::string limitedName(std::string_view name) {
  // find gives npos when there is no zero byte, so the min leaves the 27-character limit in
  // charge.
  name = name.substr(0, std::min(name.find('\0'), size_t(kMaxNameLength)));
  return std::string(name);
}

void appendProgramChunk(std::vector<uint8_t>& out, uint32_t pluginCode, uint32_t pluginVersion,
                        std::string_view name, const float* values, int count) {
  appendU32(out, kChunkTag);
  appendU32(out, 0); // byte size: written as zero, never read
  appendU32(out, kProgramTag);
  appendU32(out, 1);
  appendU32(out, pluginCode);
  appendU32(out, pluginVersion);
  appendU32(out, uint32_t(count));
  std::string cut = limitedName(name);
  // Zero-filled, so a shorter name is padded, and at least one zero byte always follows the name,
  // because cut holds at most 27 bytes.
  uint8_t field[kNameBytes] = {};
  std::memcpy(field, cut.data(), cut.size());
  out.insert(out.end(), field, field + kNameBytes);
  // Each float's bit pattern is stored big-endian like the integers.
  for (int i = 0; i < count; ++i) appendU32(out, std::bit_cast<uint32_t>(values[i]));
}

std::optional<ProgramChunk> readProgramChunk(const uint8_t* bytes, size_t size, int paramCount,
                                             std::optional<uint32_t> requiredPluginCode) {
  // The size check comes before any read, so every offset below, up to the last value, lies inside
  // the buffer. A negative count fails before programChunkBytes sees it.
  if (paramCount < 0 || size < programChunkBytes(paramCount)) return std::nullopt;
  if (readU32(bytes) != kChunkTag || readU32(bytes + 8) != kProgramTag || readU32(bytes + 12) != 1 ||
      readU32(bytes + 24) != uint32_t(paramCount))
    return std::nullopt;
  // With no required code, a chunk from any plug-in passes.
  if (requiredPluginCode && readU32(bytes + 16) != *requiredPluginCode) return std::nullopt;
  ProgramChunk chunk;
  // All 28 bytes are passed, and limitedName stops at the first zero byte or after 27.
  chunk.name = limitedName(std::string_view(reinterpret_cast<const char*>(bytes + 28), kNameBytes));
  chunk.values.resize(size_t(paramCount));
  const uint8_t* values = bytes + kProgramHeaderBytes;
  for (int i = 0; i < paramCount; ++i) chunk.values[size_t(i)] = std::bit_cast<float>(readU32(values + 4 * i));
  return chunk;
}

} // namespace fxchunk
