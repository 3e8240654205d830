/*
 * Turns a control row of doubles into a wire record, then packs six records into one frame.
 * buildRecord limits and rounds each column to its code range and folds the switch slots into one
 * 12-bit word. packFrame lays each record's ten 12-bit fields and its resonance byte into a
 * 16-byte big-endian sub-frame after a 16-byte header.
 */
#include "engine/ControlFrame.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Limit to [0, hi], then round half up; a value that is not a number takes 0. The sum is at least
// 0.5, so the conversion's truncation is its floor.
inline int roundLimited(double x, double hi) {
  if (!(x >= 0.0)) return 0;
  if (x > hi) x = hi;
  return int(x + 0.5);
}

// Stores x most significant byte first.
void storeBigEndian(uint8_t* out, uint64_t x) {
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
  std::memcpy(out, &x, sizeof x);
}

uint64_t field(uint16_t v) { return v & 0xFFF; }

} // namespace

PulseWidthWindow::PulseWidthWindow(double pulseWidthLow, double pulseWidthRange)
    : low(roundLimited(512.0 * pulseWidthLow, 512)),
      high(std::max(low, roundLimited(512.0 * (pulseWidthLow + pulseWidthRange), 512))) {}

ControlRecord buildRecord(const ControlRow& row, const PulseWidthWindow& pulseWidth) {
  ControlRecord r;
  for (int j = 0; j < 3; ++j) {
    const double pitch = row.columns[ControlRow::kPitch1 + j];
    // A pitch column whose bit in pitchWordReady is set may use the full 12-bit range; otherwise
    // it stops at 2048, so 3000.4 gives 2048 or 3000.
    r.pitch[j] = uint16_t(roundLimited(pitch, (row.pitchWordReady >> j) & 1 ? 4095.0 : 2048.0));
    r.level[j] = uint16_t(roundLimited(row.columns[ControlRow::kLevel1 + j], 512));
  }
  const int pw = roundLimited(row.columns[ControlRow::kPulseWidth], 512);
  r.pulseWidth = uint16_t(std::clamp(pw, pulseWidth.low, pulseWidth.high));
  // Cutoff codes stay within 200..1180, so 150 becomes 200.
  r.cutoff = uint16_t(std::max(200, roundLimited(row.columns[ControlRow::kCutoff], 1180)));
  r.resonance = uint8_t(roundLimited(row.columns[ControlRow::kResonance], 100));
  r.masterLevel = uint16_t(roundLimited(row.columns[ControlRow::kMasterLevel], 512));
  r.switches = row.switches;
  const auto& s = row.switches;
  // Bits 0-1 and 2-3 hold waveforms 1 and 2, bits 4-6 waveform 3, bit 7 the filter type and bits
  // 8-11 the routing; waveforms 1, 2, 3 with filter 1 and routing 2 give 697.
  r.switchWord = uint16_t(((s[ControlRow::kWaveform1] & 3) + 4 * (s[ControlRow::kWaveform1 + 1] & 3) +
                           16 * (s[ControlRow::kWaveform1 + 2] & 7) + 128 * (s[ControlRow::kFilterType] & 1) +
                           256 * (s[ControlRow::kRouting] & 15)) &
                          0xFFF);
  return r;
}

void packFrame(const ControlRecord* records, ControlFrame& frame) {
  std::fill_n(frame.begin(), 16, uint8_t(0));
  frame[2] = 112;
  for (int k = 0; k < 6; ++k) {
    const ControlRecord& r = records[k];
    // The sub-frame's 128 bits, most significant first: ten 12-bit fields, then the resonance byte.
    const uint64_t high = field(r.pitch[0]) << 52 | field(r.pitch[1]) << 40 | field(r.pitch[2]) << 28 |
                          field(r.level[0]) << 16 | field(r.level[1]) << 4 | field(r.level[2]) >> 8;
    // A 12-bit field shifted left by 56 keeps only its low eight bits, so level[2] is split: its
    // top four bits end the high word and its low eight start the low word.
    const uint64_t low = field(r.level[2]) << 56 | field(r.pulseWidth) << 44 | field(r.cutoff) << 32 |
                         field(r.masterLevel) << 20 | field(r.switchWord) << 8 | r.resonance;
    uint8_t* sub = frame.data() + 16 + 16 * k;
    storeBigEndian(sub, high);
    storeBigEndian(sub + 8, low);
  }
}
