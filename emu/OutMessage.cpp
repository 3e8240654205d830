/*
 * Decodes one OUT transfer by its first byte into stream start or stop, a frame of sub-frames or
 * an oscillator's wave table. Each case needs an exact total length and checks its header bytes
 * before it fills the message; anything else stays Malformed. Sub-frames pack their twelve-bit
 * values in pairs across three bytes.
 */
#include "emu/OutMessage.h"

#include <cstring>

namespace emu {

namespace {

constexpr uint8_t kFrameCommand = 0;
constexpr uint8_t kTableCommand = 3;
constexpr uint8_t kStreamCommand = 4;
constexpr size_t kFrameLength = 112;
constexpr size_t kTableMessageLength = 130;
constexpr size_t kStreamLength = 4;
constexpr size_t kFirstSubFrame = 16;
constexpr size_t kSubFrameLength = 16;

// Five three-byte pairs carry ten 12-bit values; the sixteenth byte is the resonance, taken whole.
SubFrame decodeSubFrame(const uint8_t* b) {
  SubFrame s;
  unpackPair(b, s.pitch[0], s.pitch[1]);
  unpackPair(b + 3, s.pitch[2], s.level[0]);
  unpackPair(b + 6, s.level[1], s.level[2]);
  unpackPair(b + 9, s.pulseWidth, s.cutoff);
  unpackPair(b + 12, s.masterLevel, s.switchWord);
  s.resonance = b[15];
  return s;
}

}  // namespace

void unpackPair(const uint8_t* bytes, uint16_t& v, uint16_t& w) {
  // Example: bytes AB CD EF (hex) give v = ABC and w = DEF.
  v = static_cast<uint16_t>((bytes[0] << 4) | (bytes[1] >> 4));
  w = static_cast<uint16_t>(((bytes[1] & 0x0F) << 8) | bytes[2]);
}

OutMessage parseOutMessage(const uint8_t* data, size_t length) {
  OutMessage m;
  if (length == 0) return m;
  // Set before the null check, so a non-empty transfer with no data is Malformed, not Empty.
  m.kind = OutKind::Malformed;
  if (data == nullptr) return m;
  switch (data[0]) {
    case kStreamCommand:
      if (length == kStreamLength && data[1] == 0 && data[2] == kStreamLength && data[3] <= 1)
        m.kind = data[3] == 1 ? OutKind::StreamStart : OutKind::StreamStop;
      break;
    case kFrameCommand:
      if (length == kFrameLength && data[1] == 0 && data[2] == kFrameLength) {
        for (int i = 0; i < kSubFrames; ++i)
          m.subFrames[i] = decodeSubFrame(data + kFirstSubFrame + i * kSubFrameLength);
        m.kind = OutKind::Frame;
      }
      break;
    case kTableCommand:
      if (length == kTableMessageLength && data[1] <= 2) {
        m.tableOscillator = data[1];
        std::memcpy(m.table, data + 2, kTableLength);
        m.kind = OutKind::WaveTable;
      }
      break;
    default:
      break;
  }
  return m;
}

}  // namespace emu
