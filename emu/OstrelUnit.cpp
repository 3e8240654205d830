/*
 * Draws a unit's per-oscillator frequency scale, octave width, bow and pulse window from a seeded
 * splitmix64 stream and maps converter codes to frequencies with them; fromSeed draws in a fixed
 * order, so a seed always gives the same unit.
 */
#include "emu/OstrelUnit.h"

#include <algorithm>
#include <cmath>

namespace emu {

uint64_t SeededRandom::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double SeededRandom::uniform(double lo, double hi) {
  // The top 53 bits times 2^-53 lie in [0, 1), so the result can reach lo but never hi.
  return lo + (hi - lo) * (static_cast<double>(next() >> 11) * 0x1.0p-53);
}

OstrelUnit OstrelUnit::fromSeed(uint64_t seed) {
  SeededRandom random(seed);
  OstrelUnit unit;
  for (int o = 0; o < 3; ++o) {
    unit.topFrequency[o] = 8000.0 * random.uniform(0.96, 1.04);
    unit.codesPerOctave[o] = 205.0 * random.uniform(0.97, 1.03);
    const double magnitude = random.uniform(2.0, 6.0);
    unit.bowCents[o] = random.next() & 1 ? magnitude : -magnitude;
  }
  unit.pulseWidthLow = random.uniform(0.235, 0.275);
  unit.pulseWidthHigh = random.uniform(0.54, 0.58);
  return unit;
}

double OstrelUnit::frequency(int oscillator, int code) const {
  const int o = std::clamp(oscillator, 0, 2);
  const double c = std::clamp(code, 0, 4095);
  const double x = c / 4095.0;
  // The parabola 4x(1-x) is zero at codes 0 and 4095 and 1 at x = 0.5, where the whole bowCents
  // applies.
  const double cents = bowCents[o] * 4.0 * x * (1.0 - x);
  return topFrequency[o] * std::exp2(-c / codesPerOctave[o] + cents / 1200.0);
}

}  // namespace emu
