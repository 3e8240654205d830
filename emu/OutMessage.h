// The emulated synthesizer's reading of what arrives on its OUT endpoint. Written from the device's
// side of the wire on purpose: it shares no code with the link's packing, so each checks the other.
#pragma once

#include "common/Rates.h"

#include <cstddef>
#include <cstdint>

namespace emu {

inline constexpr uint16_t kVendorId = 0x0483;
inline constexpr uint16_t kProductId = 0xA250;
inline constexpr int kInterfaceNumber = 1;
inline constexpr uint8_t kOutEndpoint = 0x01;
inline constexpr uint8_t kInEndpoint = 0x81;
inline constexpr int kSampleRate = rates::kHardwareHz;
inline constexpr int kPacketSamples = rates::kPacketSamples;
inline constexpr int kPacketBytes = 4 * kPacketSamples;
inline constexpr int kSubFrames = rates::kControlPerFrame;
inline constexpr int kSamplesPerSubFrame = kPacketSamples / kSubFrames;
inline constexpr int kTableLength = 128;

// One sub-frame as the device decodes it.
struct SubFrame {
  uint16_t pitch[3] = {0, 0, 0};
  uint16_t level[3] = {0, 0, 0};
  uint16_t pulseWidth = 0;
  uint16_t cutoff = 0;
  uint16_t masterLevel = 0;
  uint16_t switchWord = 0;
  uint8_t resonance = 0;
};

enum class OutKind { Empty, StreamStart, StreamStop, Frame, WaveTable, Malformed };

struct OutMessage {
  OutKind kind = OutKind::Empty;
  SubFrame subFrames[kSubFrames];
  int tableOscillator = 0;
  uint8_t table[kTableLength] = {};
};

// Decodes one OUT transfer. Anything that is not exactly one of the three messages (wrong length,
// command, length byte, oscillator index or stream flag) is Malformed; a zero-length transfer is
// Empty. Never reads beyond `length` bytes.
OutMessage parseOutMessage(const uint8_t* data, size_t length);

// The 12-bit pair unpacking of a sub-frame: v from bytes 0 and 1, w from bytes 1 and 2.
void unpackPair(const uint8_t* bytes, uint16_t& v, uint16_t& w);

}  // namespace emu
