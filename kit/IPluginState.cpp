/*
 * Writes and reads the saved state laid out in the header, integer by integer and value by value
 * in little-endian order apart from the tag, so the bytes do not depend on the machine. decode
 * first asks bytesAfterHeader whether the first 12 bytes are this plug-in's header and what exact
 * size follows, then reads the values and, for a headed state, the name and the program position.
 */
#include "kit/IPluginState.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace pluginstate {
namespace {

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t readU32(const uint8_t* bytes) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(bytes[i]) << (8 * i);
  return value;
}

void appendDouble(std::vector<uint8_t>& out, double value) {
  // bit_cast keeps every bit of the double, so readDouble gives the same value back.
  uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

double readDouble(const uint8_t* bytes) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t(bytes[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

// The tag is the plug-in code's four characters in reading order.
bool hasTag(const uint8_t* bytes, uint32_t pluginCode) {
  for (int i = 0; i < 4; ++i)
    if (bytes[i] != static_cast<uint8_t>(pluginCode >> (24 - 8 * i))) return false;
  return true;
}

// The count field, N values, the name and the position: for N = 3 that is 4 + 24 + 28 + 4 = 60,
// and a whole state of 72 bytes.
constexpr size_t lengthFor(int count) { return 4 + 8 * size_t(count) + kNameBytes + 4; }

std::optional<std::vector<double>> readValues(const uint8_t* bytes, int count) {
  std::vector<double> values(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    values[size_t(i)] = readDouble(bytes + 8 * size_t(i));
    // Infinities are refused as well as NaN.
    if (!std::isfinite(values[size_t(i)])) return std::nullopt;
  }
  return values;
}

// A header of this plug-in's format version with the length its parameters need; anything else is
// read as a state from before the header.
bool isHeader(const uint8_t* bytes, uint32_t pluginCode, int count) {
  return hasTag(bytes, pluginCode) && readU32(bytes + 4) == kFormatVersion && readU32(bytes + 8) == lengthFor(count);
}

} // namespace

std::vector<uint8_t> encode(uint32_t pluginCode, const PluginState& state) {
  const int count = static_cast<int>(state.values.size());
  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes + lengthFor(count));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(pluginCode >> (24 - 8 * i)));
  appendU32(out, kFormatVersion);
  appendU32(out, static_cast<uint32_t>(lengthFor(count)));
  appendU32(out, static_cast<uint32_t>(count));
  for (double value : state.values) appendDouble(out, value);
  char name[kNameBytes] = {};
  // At most 27 bytes of the name are copied, so the zero-filled buffer always ends in the zero
  // that decode requires.
  std::memcpy(name, state.name.data(), std::min(state.name.size(), kNameBytes - 1));
  out.insert(out.end(), name, name + kNameBytes);
  appendU32(out, static_cast<uint32_t>(state.program));
  return out;
}

std::optional<size_t> bytesAfterHeader(std::span<const uint8_t, kHeaderBytes> header, uint32_t pluginCode, int count) {
  // A state of no parameters has no size.
  if (count <= 0) return std::nullopt;
  if (isHeader(header.data(), pluginCode, count)) return lengthFor(count);
  size_t total = 8 * size_t(count);
  // A state without a header is 8N bytes, of which the first 12 are already read: N = 2 leaves 4,
  // while N = 1 is shorter than the header and is refused.
  return total >= kHeaderBytes ? std::optional<size_t>(total - kHeaderBytes) : std::nullopt;
}

std::optional<PluginState> decode(std::span<const uint8_t> bytes, uint32_t pluginCode, int count) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  auto after = bytesAfterHeader(bytes.first<kHeaderBytes>(), pluginCode, count);
  // The size must match exactly, so trailing bytes are refused as well as missing ones.
  if (!after || bytes.size() != kHeaderBytes + *after) return std::nullopt;

  PluginState state;
  if (!isHeader(bytes.data(), pluginCode, count)) {
    auto values = readValues(bytes.data(), count);
    if (!values) return std::nullopt;
    state.values = std::move(*values);
    // Such a state keeps an empty name and position -1.
    state.versioned = false;
    return state;
  }
  const uint8_t* payload = bytes.data() + kHeaderBytes;
  // The stored count must also equal the caller's, beyond the length field that isHeader checked.
  if (readU32(payload) != static_cast<uint32_t>(count)) return std::nullopt;
  auto values = readValues(payload + 4, count);
  if (!values) return std::nullopt;
  state.values = std::move(*values);
  const uint8_t* name = payload + 4 + 8 * size_t(count);
  // The name ends at its first zero; bytes after it are not read.
  const uint8_t* end = std::find(name, name + kNameBytes, uint8_t{0});
  if (end == name + kNameBytes) return std::nullopt; // not zero-terminated
  state.name.assign(name, end);
  // Read as signed, so a stored 0xFFFFFFFF becomes -1.
  state.program = static_cast<int32_t>(readU32(name + kNameBytes));
  if (state.program < -1) return std::nullopt;
  return state;
}

} // namespace pluginstate
