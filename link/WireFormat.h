// The link's side of the wire: device identity and endpoints, transfer sizes, stream commands,
// the wave-table message header and the decoding of received audio words. Control records and
// their packing into frames belong to the engine (engine/ControlFrame.h).
#pragma once

#include "common/Rates.h"

#include <array>
#include <cstdint>

namespace wire {

inline constexpr uint16_t kVendorId = 0x0483;
inline constexpr uint16_t kProductId = 0xA250;
inline constexpr int kInterface = 1;
inline constexpr uint8_t kEndpointOut = 0x01;
inline constexpr uint8_t kEndpointIn = 0x81;

inline constexpr uint8_t kCommandWaveTable = 3;
inline constexpr uint8_t kCommandStream = 4;
inline constexpr int kStreamCommandBytes = 4;
inline constexpr int kFrameBytes = 112;
inline constexpr int kWaveTableBytes = 128;
inline constexpr int kWaveTableMessageBytes = 130;

// One control record per 20 hardware samples, six per frame: a full packet of 120 four-byte words
// spans exactly one frame.
inline constexpr int kHardwareRate = rates::kHardwareHz;
inline constexpr int kSamplesPerPacket = rates::kPacketSamples;
inline constexpr int kBytesPerSample = 4;
inline constexpr int kPacketBytes = kSamplesPerPacket * kBytesPerSample;

// Audio word b0 b1 b2 b3 -> (b1 << 24) + (b0 << 16) + (b3 << 8): two little-endian 16-bit halves,
// high half first; the lowest byte b2 is dropped.
inline int32_t decodeSample(const uint8_t* word) {
  return static_cast<int32_t>((uint32_t{word[1]} << 24) | (uint32_t{word[0]} << 16) | (uint32_t{word[3]} << 8));
}

inline std::array<uint8_t, kStreamCommandBytes> streamCommand(bool start) {
  return {kCommandStream, 0, kStreamCommandBytes, static_cast<uint8_t>(start ? 1 : 0)};
}

// Bytes 0 and 1 of the wave-table message of oscillator 0..2.
inline void writeWaveTableHeader(int oscillator, uint8_t* message) {
  message[0] = kCommandWaveTable;
  message[1] = static_cast<uint8_t>(oscillator < 0 ? 0 : oscillator > 2 ? 2 : oscillator);
}

}  // namespace wire
