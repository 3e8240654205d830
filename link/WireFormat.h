// Every byte that crosses the USB link: stream commands, control frames and wave-table messages
// out, audio words in. Plain functions over byte arrays; nothing depends on the host byte order.
#pragma once

#include <array>
#include <cstdint>

namespace wire {

// Device identity and endpoints.
inline constexpr uint16_t kVendorId = 0x0483;
inline constexpr uint16_t kProductId = 0xA250;
inline constexpr int kInterface = 1;
inline constexpr uint8_t kEndpointOut = 0x01;
inline constexpr uint8_t kEndpointIn = 0x81;

// Message kinds (byte 0) and sizes.
inline constexpr uint8_t kCommandFrame = 0;
inline constexpr uint8_t kCommandWaveTable = 3;
inline constexpr uint8_t kCommandStream = 4;
inline constexpr int kStreamCommandBytes = 4;
inline constexpr int kFrameBytes = 112;
inline constexpr int kFrameHeaderBytes = 16;
inline constexpr int kSubFrameBytes = 16;
inline constexpr int kSubFramesPerFrame = 6;
inline constexpr int kWaveTableBytes = 128;
inline constexpr int kWaveTableMessageBytes = 130;

// Timing: one control record per 20 hardware samples, six records per frame, and a full audio
// packet of 120 four-byte words spans exactly one frame.
inline constexpr int kHardwareRate = 44100;
inline constexpr int kSamplesPerControlSample = 20;
inline constexpr int kSamplesPerPacket = 120;
inline constexpr int kBytesPerSample = 4;
inline constexpr int kPacketBytes = kSamplesPerPacket * kBytesPerSample;

// Switch-word bit that marks the high half of a wave-table phase increment.
inline constexpr int kPitchHalfMarker = 1 << 11;

}  // namespace wire

// One control sample as the hardware receives it: ten 12-bit values and the resonance byte. The
// switch word is built from the five switch bytes when the record is packed.
struct ControlRecord {
  uint16_t pitchWord[3] = {0, 0, 0};
  uint16_t level[3] = {0, 0, 0};
  uint16_t pulseWidth = 0;
  uint16_t cutoff = 0;
  uint16_t masterLevel = 0;
  uint8_t resonance = 0;
  // Waveform codes of oscillators 1 to 3, filter type, routing code + 8 x pitch-half marker.
  uint8_t switchBytes[5] = {0, 0, 0, 0, 0};
};

namespace wire {

// Sum osc1 + 4 osc2 + 16 osc3 + 128 filter type + 256 (routing + 8 marker), kept to 12 bits.
uint16_t switchWord(const uint8_t switchBytes[5]);

// Two 12-bit values into three bytes: v's bits 11..4, v's bits 3..0 with w's bits 11..8, w's 7..0.
void packPair(uint16_t v, uint16_t w, uint8_t* out);

void packSubFrame(const ControlRecord& record, uint8_t* out);

// Header and six sub-frames from six consecutive records into kFrameBytes bytes.
void packFrame(const ControlRecord* records, uint8_t* out);

// Audio word b0 b1 b2 b3 -> (b1 << 24) + (b0 << 16) + (b3 << 8); b2 is dropped.
int32_t decodeSample(const uint8_t* word);

std::array<uint8_t, kStreamCommandBytes> streamCommand(bool start);

// Bytes 0 and 1 of a wave-table message for oscillator 0..2.
void writeWaveTableHeader(int oscillator, uint8_t* message);

// 24-bit phase increment of a wave-table oscillator at f Hz: f * 128 / 22050 * 2^17, halves up.
uint32_t phaseIncrement(double frequencyHz);
inline uint16_t phaseIncrementHigh(uint32_t n) { return static_cast<uint16_t>((n >> 12) & 0xFFF); }
inline uint16_t phaseIncrementLow(uint32_t n) { return static_cast<uint16_t>(n & 0xFFF); }

}  // namespace wire
