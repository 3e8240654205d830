/*
 * Builds and applies program files through the chunk helpers. programFileBytes turns each
 * parameter's normalised value into its stored float and writes one chunk. applyProgramFile does
 * the reverse: it checks the chunk against the plug-in's parameter count and unique id before
 * anything in the plug-in is changed.
 */
#include "kit/IProgramFile.h"

#include "kit/IFileBytes.h"
#include "kit/IProgramChunk.h"

std::vector<uint8_t> programFileBytes(const IPlugBase& plug) {
  std::vector<float> values(size_t(plug.paramCount()));
  for (int i = 0; i < plug.paramCount(); ++i)
    values[size_t(i)] = fxchunk::storedNormalized(plug.getParam(i)->getNormalized());
  std::vector<uint8_t> bytes;
  bytes.reserve(fxchunk::programChunkBytes(plug.paramCount()));
  fxchunk::appendProgramChunk(bytes, plug.info().uniqueId, fxchunk::fileVersion(plug.info().version),
                              plug.programName(), values.data(), plug.paramCount());
  return bytes;
}

bool saveProgramFile(const IPlugBase& plug, const std::string& path) {
  return writeFileBytes(path, programFileBytes(plug), true);
}

bool loadProgramFile(IPlugBase& plug, const std::string& path) {
  auto bytes = readFileBytes(path, fxchunk::programChunkBytes(plug.paramCount()));
  return bytes && applyProgramFile(plug, *bytes);
}

bool applyProgramFile(IPlugBase& plug, const std::vector<uint8_t>& bytes) {
  auto chunk = fxchunk::readProgramChunk(bytes.data(), bytes.size(), plug.paramCount(), plug.info().uniqueId);
  // A failed check returns here, before the name, the parameters or the host are touched.
  if (!chunk) return false;
  std::vector<double> normalized(chunk->values.size());
  for (size_t i = 0; i < normalized.size(); ++i) normalized[i] = fxchunk::appliedNormalized(chunk->values[i]);
  // The name is set before the parameters, and the host hears of the change last, once both are in
  // place.
  plug.setProgramName(chunk->name);
  plug.restoreParameters(normalized, IPlugBase::ValueForm::normalized);
  plug.host().informHostOfProgramChange();
  return true;
}
