#include "engine/ControlFrame.h"

#include <algorithm>
#include <cmath>

namespace {

// Clamp, then round half up; a value that is not a number takes the lower limit.
int roundLimited(double x, double lo, double hi) {
  if (!(x >= lo)) return int(lo);
  if (x > hi) x = hi;
  return int(std::floor(x + 0.5));
}

void packPair(uint8_t* out, unsigned v, unsigned w) {
  out[0] = uint8_t((v >> 4) & 0xFF);
  out[1] = uint8_t(((v & 0x0F) << 4) | ((w >> 8) & 0x0F));
  out[2] = uint8_t(w & 0xFF);
}

} // namespace

ControlRecord buildRecord(const ControlRow& row, double pulseWidthLow, double pulseWidthRange) {
  ControlRecord r;
  for (int j = 0; j < 3; ++j) {
    const double pitch = row.columns[ControlRow::kPitch1 + j];
    r.pitch[j] = (row.pitchWordReady >> j) & 1 ? uint16_t(roundLimited(pitch, 0, 4095))
                                               : uint16_t(roundLimited(pitch, 0, 2048));
    r.level[j] = uint16_t(roundLimited(row.columns[ControlRow::kLevel1 + j], 0, 512));
  }
  int pw = roundLimited(row.columns[ControlRow::kPulseWidth], 0, 512);
  const int pwLow = roundLimited(512.0 * pulseWidthLow, 0, 512);
  const int pwHigh = std::max(pwLow, roundLimited(512.0 * (pulseWidthLow + pulseWidthRange), 0, 512));
  r.pulseWidth = uint16_t(std::clamp(pw, pwLow, pwHigh));
  r.cutoff = uint16_t(std::max(200, roundLimited(row.columns[ControlRow::kCutoff], 0, 1180)));
  r.resonance = uint8_t(roundLimited(row.columns[ControlRow::kResonance], 0, 100));
  r.masterLevel = uint16_t(roundLimited(row.columns[ControlRow::kMasterLevel], 0, 512));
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
