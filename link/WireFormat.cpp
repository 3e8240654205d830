/*
 * Turns control records into the byte frames the device takes: packFrame zeroes a header and sets
 * its command and length bytes, then packSubFrame writes one 16-byte block per record. Within each
 * block, packPair folds two 12-bit values into three bytes. Small helpers build the commands,
 * decode audio words and turn a frequency into a phase increment.
 */
#include "link/WireFormat.h"

#include <algorithm>
#include <cmath>

namespace wire {

uint16_t switchWord(const uint8_t switchBytes[5]) {
  // Weights 1, 4, 16, 128 and 256, kept to 12 bits: five bytes of 1 give 405.
  const int word = switchBytes[0] + 4 * switchBytes[1] + 16 * switchBytes[2] + 128 * switchBytes[3] +
                   256 * switchBytes[4];
  return static_cast<uint16_t>(word & 0xFFF);
}

void packPair(uint16_t v, uint16_t w, uint8_t* out) {
  // High value first, bits above 12 dropped: 0xABC and 0x123 give AB C1 23.
  out[0] = static_cast<uint8_t>((v >> 4) & 0xFF);
  out[1] = static_cast<uint8_t>(((v & 0x0F) << 4) | ((w >> 8) & 0x0F));
  out[2] = static_cast<uint8_t>(w & 0xFF);
}

void packSubFrame(const ControlRecord& record, uint8_t* out) {
  packPair(record.pitchWord[0], record.pitchWord[1], out);
  packPair(record.pitchWord[2], record.level[0], out + 3);
  packPair(record.level[1], record.level[2], out + 6);
  packPair(record.pulseWidth, record.cutoff, out + 9);
  packPair(record.masterLevel, switchWord(record.switchBytes), out + 12);
  out[15] = record.resonance;
}

void packFrame(const ControlRecord* records, uint8_t* out) {
  std::fill(out, out + kFrameHeaderBytes, uint8_t{0});
  out[0] = kCommandFrame;
  out[2] = kFrameBytes;
  for (int i = 0; i < kSubFramesPerFrame; ++i)
    packSubFrame(records[i], out + kFrameHeaderBytes + i * kSubFrameBytes);
}

int32_t decodeSample(const uint8_t* word) {
  const uint32_t bits = (uint32_t{word[1]} << 24) | (uint32_t{word[0]} << 16) | (uint32_t{word[3]} << 8);
  return static_cast<int32_t>(bits);
}

std::array<uint8_t, kStreamCommandBytes> streamCommand(bool start) {
  return {kCommandStream, 0, kStreamCommandBytes, static_cast<uint8_t>(start ? 1 : 0)};
}

void writeWaveTableHeader(int oscillator, uint8_t* message) {
  message[0] = kCommandWaveTable;
  message[1] = static_cast<uint8_t>(std::clamp(oscillator, 0, 2));
}

uint32_t phaseIncrement(double frequencyHz) {
  const double n = frequencyHz * 128.0 / 22050.0 * 131072.0;
  // Zero, negative and NaN frequencies give 0.
  if (!(n > 0.0)) return 0;
  // Rounded to nearest and capped at 24 bits, so 172.265625 Hz gives exactly 131072.
  return static_cast<uint32_t>(std::min(std::floor(n + 0.5), double{0xFFFFFF}));
}

}  // namespace wire
