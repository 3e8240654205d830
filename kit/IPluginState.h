// The plug-in's state as hosts keep it in their projects. Integers and values are little-endian:
//
//   offset  size  field
//   0       4     tag: the plug-in code ("Vdrl"), four ASCII bytes
//   4       4     format version (1)
//   8       4     length: the bytes after this field
//   12      4     parameter count N
//   16      8N    every parameter's value in its own units, 64-bit floats in index order
//   16+8N   28    the program's name as the panel shows it, zero-padded (at most 27 characters)
//   44+8N   4     the program's position in the list, -1 for none
//
// States written before the header existed are the N values alone; bytes that do not begin with
// this header (tag, version 1 and the length N parameters need) are read as one. A state is
// refused whole when it is cut short, holds a value that is not a number, a name without its
// terminating zero or a position below -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pluginstate {

constexpr uint32_t kFormatVersion = 1;
constexpr size_t kHeaderBytes = 12;
constexpr size_t kNameBytes = 28;

struct PluginState {
  std::vector<double> values;
  std::string name;
  int program = -1;
  bool versioned = true; // false: a state from before the header
};

std::vector<uint8_t> encode(uint32_t pluginCode, const PluginState& state);

// The bytes that follow the first kHeaderBytes of a state of `count` parameters: the payload of
// this plug-in's header, or the rest of the values of a state without one.
std::optional<size_t> bytesAfterHeader(std::span<const uint8_t, kHeaderBytes> header, uint32_t pluginCode, int count);

// Reads a whole state: the header and the bytes after it, as bytesAfterHeader counted them.
std::optional<PluginState> decode(std::span<const uint8_t> bytes, uint32_t pluginCode, int count);

} // namespace pluginstate
