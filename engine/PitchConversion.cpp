#include "engine/PitchConversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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
  for (int o = 0; o < 3; ++o) {
    const auto& s = semitones_[o];
    bool falling = std::isfinite(s[0]);
    for (int j = 1; j < TuningData::kSlots; ++j) falling = falling && std::isfinite(s[j]) && s[j] <= s[j - 1];
    falling_[o] = falling;
    lastSegment_[o] = 0;
  }
}

namespace {

constexpr int kSegments = TuningData::kSlots - 1;

double limitedPitch(double p) { return std::isfinite(p) ? std::clamp(p, -53.0, 45.0) : 0.0; }

} // namespace

// Segment j runs from entry j (higher pitch) to entry j + 1 (lower pitch).
int PitchConverter::searchSegment(int oscillator, double p) const {
  const auto& s = semitones_[oscillator];
  for (int j = 0; j < kSegments; ++j)
    if (s[j + 1] <= p && p <= s[j]) return j;
  return p > s[0] ? 0 : kSegments - 1;
}

inline double PitchConverter::codeInSegment(int oscillator, int segment, double p) const {
  const auto& s = semitones_[oscillator];
  const double q = s[segment];
  const double lowPitch = s[segment + 1];
  const double base = double(TuningData::kCodeStep) * segment;
  if (!(std::isfinite(q) && std::isfinite(lowPitch)) || lowPitch == q) return base;
  return base + TuningData::kCodeStep * (p - q) / (lowPitch - q);
}

double PitchConverter::pitchToConverterCode(int oscillator, double p) {
  double code;
  pitchesToConverterCodes(oscillator, &p, 1, &code);
  return code;
}

void PitchConverter::pitchesToConverterCodes(int oscillator, const double* pitches, int n, double* codes) {
  oscillator = std::clamp(oscillator, 0, 2);
  // In a falling table the first segment that holds p is the first whose lower end is at most p
  // (above the table that is segment 0 as well), and the last segment when none is: a walk from
  // the segment found last stops at the segment whose lower end is at most p and whose upper end
  // is above it. Other tables are searched from the top.
  const bool falling = falling_[oscillator];
  const auto& s = semitones_[oscillator];
  int j = lastSegment_[oscillator];
  // A pitch with the bits of the one before it has its code: held notes convert once a run. The
  // pitch is kept aside, as `codes` may overwrite `pitches`.
  uint64_t previous = 0;
  double previousCode = 0.0;
  for (int k = 0; k < n; ++k) {
    const uint64_t bits = std::bit_cast<uint64_t>(pitches[k]);
    if (k == 0 || bits != previous) {
      const double p = limitedPitch(pitches[k]);
      if (falling) {
        while (j < kSegments - 1 && !(s[j + 1] <= p)) ++j;
        while (j > 0 && s[j] <= p) --j;
      } else {
        j = searchSegment(oscillator, p);
      }
      previousCode = codeInSegment(oscillator, j, p);
      previous = bits;
    }
    codes[k] = previousCode;
  }
  if (falling) lastSegment_[oscillator] = j;
}

uint32_t pitchToPhaseIncrement(double p) {
  const double n = std::floor(440.0 * std::exp2(p / 12.0) * 128.0 / 22050.0 * 131072.0 + 0.5);
  if (!(n > 0.0)) return 0;
  return uint32_t(std::min(n, double(0xFFFFFF)));
}
