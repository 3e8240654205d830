// The program chunk shared by program files (.fxp) and banks (.fxb): the published layout with one
// 32-bit float per parameter. Integers and floats are big-endian; tags are four ASCII characters.
#pragma once

#include "kit/IPlugBase.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fxchunk {

constexpr uint32_t kChunkTag = fourCharCode("CcnK");
constexpr uint32_t kProgramTag = fourCharCode("FxCk");
constexpr uint32_t kBankTag = fourCharCode("FxBk");
constexpr int kNameBytes = 28;
constexpr int kMaxNameLength = kNameBytes - 1;
constexpr size_t kProgramHeaderBytes = 28 + kNameBytes;

constexpr size_t programChunkBytes(int paramCount) { return kProgramHeaderBytes + 4 * size_t(paramCount); }

uint32_t readU32(const uint8_t* bytes);
void appendU32(std::vector<uint8_t>& out, uint32_t value);

// The version field of both files: major * 10000 + minor * 100 + patch of the kit's 0xMMMMmmpp.
uint32_t fileVersion(int kitVersion);

// The float stored for a normalised value: the nearest float that is not below it, so that an
// enumeration (which rounds down when read back) returns on the same step.
float storedNormalized(double normalized);
// A value read from a file as it may be applied: not-a-number becomes 0, the rest is limited to 0..1.
double appliedNormalized(float stored);

// A name cut to 27 characters and at its first zero byte.
std::string limitedName(std::string_view name);

void appendProgramChunk(std::vector<uint8_t>& out, uint32_t pluginCode, uint32_t pluginVersion,
                        std::string_view name, const float* values, int count);

struct ProgramChunk {
  std::string name;
  std::vector<float> values;
};

// Reads the chunk at the start of bytes[0, size). It must carry the chunk and program tags, format
// version 1 and paramCount values, and fit in size; a given plug-in code must match too.
std::optional<ProgramChunk> readProgramChunk(const uint8_t* bytes, size_t size, int paramCount,
                                             std::optional<uint32_t> requiredPluginCode);

} // namespace fxchunk
