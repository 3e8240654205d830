#include "engine/ControlFrame.h"

#include <algorithm>
#include <cmath>

namespace {

// Limit to [0, hi], then round half up; a value that is not a number takes 0. The sum is at least
// 0.5, so the conversion's truncation is its floor.
inline int roundLimited(double x, double hi) {
  if (!(x >= 0.0)) return 0;
  if (x > hi) x = hi;
  return int(x + 0.5);
}

void packPair(uint8_t* out, unsigned v, unsigned w) {
  out[0] = uint8_t((v >> 4) & 0xFF);
  out[1] = uint8_t(((v & 0x0F) << 4) | ((w >> 8) & 0x0F));
  out[2] = uint8_t(w & 0xFF);
}

} // namespace

PulseWidthWindow::PulseWidthWindow(double pulseWidthLow, double pulseWidthRange)
    : low(roundLimited(512.0 * pulseWidthLow, 512)),
      high(std::max(low, roundLimited(512.0 * (pulseWidthLow + pulseWidthRange), 512))) {}

ControlRecord buildRecord(const ControlRow& row, const PulseWidthWindow& pulseWidth) {
  ControlRecord r;
  for (int j = 0; j < 3; ++j) {
    const double pitch = row.columns[ControlRow::kPitch1 + j];
    r.pitch[j] = uint16_t(roundLimited(pitch, (row.pitchWordReady >> j) & 1 ? 4095.0 : 2048.0));
    r.level[j] = uint16_t(roundLimited(row.columns[ControlRow::kLevel1 + j], 512));
  }
  const int pw = roundLimited(row.columns[ControlRow::kPulseWidth], 512);
  r.pulseWidth = uint16_t(std::clamp(pw, pulseWidth.low, pulseWidth.high));
  r.cutoff = uint16_t(std::max(200, roundLimited(row.columns[ControlRow::kCutoff], 1180)));
  r.resonance = uint8_t(roundLimited(row.columns[ControlRow::kResonance], 100));
  r.masterLevel = uint16_t(roundLimited(row.columns[ControlRow::kMasterLevel], 512));
  r.switches = row.switches;
  const auto& s = row.switches;
  r.switchWord = uint16_t(((s[ControlRow::kWaveform1] & 3) + 4 * (s[ControlRow::kWaveform1 + 1] & 3) +
                           16 * (s[ControlRow::kWaveform1 + 2] & 7) + 128 * (s[ControlRow::kFilterType] & 1) +
                           256 * (s[ControlRow::kRouting] & 15)) &
                          0xFFF);
  return r;
}

void packFrame(const ControlRecord* records, ControlFrame& frame) {
  frame.fill(0);
  frame[2] = 112;
  for (int k = 0; k < 6; ++k) {
    const ControlRecord& r = records[k];
    uint8_t* sub = frame.data() + 16 + 16 * k;
    packPair(sub + 0, r.pitch[0], r.pitch[1]);
    packPair(sub + 3, r.pitch[2], r.level[0]);
    packPair(sub + 6, r.level[1], r.level[2]);
    packPair(sub + 9, r.pulseWidth, r.cutoff);
    packPair(sub + 12, r.masterLevel, r.switchWord);
    sub[15] = r.resonance;
  }
}
