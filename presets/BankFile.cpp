/*
 * Turns a list of presets into bank-file bytes and back. encodeBank writes a fixed 156-byte header
 * and then one program chunk per preset through the fxchunk helpers. decodeBank checks the
 * header's chunk tag and plug-in code, reads the program count, and walks the chunks at a fixed
 * stride for the given parameter count. largestBankBytes gives the size bound that readers use for
 * a full bank.
 */
#include "presets/BankFile.h"

#include "kit/IProgramChunk.h"

#include <algorithm>

namespace bankfile {

std::vector<uint8_t> encodeBank(uint32_t pluginCode, uint32_t pluginVersion, const std::vector<Preset>& presets) {
  std::vector<uint8_t> bytes;
  // The first preset's value count only sizes the reservation; each chunk is written with its own
  // preset's value count.
  int paramCount = presets.empty() ? 0 : int(presets.front().values.size());
  bytes.reserve(kHeaderBytes + presets.size() * fxchunk::programChunkBytes(paramCount));
  fxchunk::appendU32(bytes, fxchunk::kChunkTag);
  fxchunk::appendU32(bytes, 0); // byte size: written as zero, never read
  fxchunk::appendU32(bytes, fxchunk::kBankTag);
  // The header words, in order, are chunk tag, size, bank tag, version 2, plug-in code, plug-in
  // version, program count and current program. That places the code at byte 16 and the count at
  // byte 24, where decodeBank reads them.
  fxchunk::appendU32(bytes, 2);
  fxchunk::appendU32(bytes, pluginCode);
  fxchunk::appendU32(bytes, pluginVersion);
  fxchunk::appendU32(bytes, uint32_t(presets.size()));
  fxchunk::appendU32(bytes, 0); // current program
  // The eight words take 32 bytes, so this pads 124 zero bytes to reach the 156-byte header.
  bytes.resize(kHeaderBytes, 0);
  for (const Preset& preset : presets)
    fxchunk::appendProgramChunk(bytes, pluginCode, pluginVersion, preset.name, preset.values.data(),
                                int(preset.values.size()));
  return bytes;
}

std::optional<std::vector<Preset>> decodeBank(const uint8_t* bytes, size_t size, uint32_t pluginCode, int paramCount) {
  if (size < 28 || fxchunk::readU32(bytes) != fxchunk::kChunkTag || fxchunk::readU32(bytes + 16) != pluginCode)
    return std::nullopt;
  // A count at or above 0x80000000 turns negative after the cast, so the loop below reads nothing.
  int32_t programs = std::min(int32_t(fxchunk::readU32(bytes + 24)), int32_t(kMaxPrograms));
  std::vector<Preset> presets;
  size_t blockBytes = fxchunk::programChunkBytes(paramCount);
  for (int32_t k = 0; k < programs; ++k) {
    // Chunks are laid out back to back at a fixed size, so chunk 2 starts at 156 + 2 × blockBytes.
    size_t offset = kHeaderBytes + size_t(k) * blockBytes;
    if (offset > size) break;
    auto chunk = fxchunk::readProgramChunk(bytes + offset, size - offset, paramCount, std::nullopt);
    if (!chunk) break;
    presets.push_back({std::move(chunk->name), std::move(chunk->values)});
  }
  return presets;
}

size_t largestBankBytes(int paramCount) { return kHeaderBytes + kMaxPrograms * fxchunk::programChunkBytes(paramCount); }

} // namespace bankfile
