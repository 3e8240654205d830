#include "engine/PitchConversion.h"

#include <algorithm>
#include <cmath>

TuningData nominalTuning() {
  TuningData d;
  for (int o = 0; o < 3; ++o)
    for (int j = 0; j < TuningData::kSlots; ++j)
      d.table[o][j] = 6000.0 * std::exp2(-double(j * TuningData::kCodeStep) / 250.0);
  d.pulseWidthRange = 1.0;
  return d;
}

void PitchConverter::setTuning(const TuningData& data) {
  data_ = data;
  for (int o = 0; o < 3; ++o)
    for (int j = 0; j < TuningData::kSlots; ++j) {
      const double f = data.table[o][j];
      // A missing or broken entry becomes NaN and no segment will claim it.
      semitones_[o][j] = f > 0.0 && std::isfinite(f) ? 12.0 * std::log2(f / 440.0) : std::nan("");
    }
}

double PitchConverter::pitchToConverterCode(int oscillator, double p) const {
  oscillator = std::clamp(oscillator, 0, 2);
  p = std::isfinite(p) ? std::clamp(p, -53.0, 45.0) : 0.0;
  const auto& s = semitones_[oscillator];
  constexpr int kSegments = TuningData::kSlots - 1;
  // Segment j runs from entry j (higher pitch, Q) to entry j + 1 (lower pitch, P).
  int segment = -1;
  for (int j = 0; j < kSegments; ++j) {
    if (s[j + 1] <= p && p <= s[j]) {
      segment = j;
      break;
    }
  }
  if (segment < 0) segment = p > s[0] ? 0 : kSegments - 1;
  const double q = s[segment];
  const double lowPitch = s[segment + 1];
  const double base = double(TuningData::kCodeStep) * segment;
  if (!(std::isfinite(q) && std::isfinite(lowPitch)) || lowPitch == q) return base;
  return base + TuningData::kCodeStep * (p - q) / (lowPitch - q);
}

uint32_t pitchToPhaseIncrement(double p) {
  const double n = std::floor(440.0 * std::exp2(p / 12.0) * 128.0 / 22050.0 * 131072.0 + 0.5);
  if (!(n > 0.0)) return 0;
  return uint32_t(std::min(n, double(0xFFFFFF)));
}
