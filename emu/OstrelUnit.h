// The analogue character of one synthesizer unit: converter scaling of its three oscillators and
// the window in which oscillator 1's pulse comparator switches. A seed makes a unit; every figure
// is deterministic for a seed, so a test can tune a unit and judge the result against its truth.
#pragma once

#include <cstdint>

namespace emu {

struct OstrelUnit {
  // f(c) = topFrequency * 2^(-c / codesPerOctave) * 2^(bow(c) / 1200): a smooth bow of a few
  // cents that peaks in the middle of the code range makes a plain exponential fit miss.
  double topFrequency[3] = {8000.0, 8000.0, 8000.0};
  double codesPerOctave[3] = {205.0, 205.0, 205.0};
  double bowCents[3] = {0.0, 0.0, 0.0};
  // Pulse-width window as fractions of 512: inside it the square switches at full output.
  double pulseWidthLow = 0.25;
  double pulseWidthHigh = 0.56;

  static OstrelUnit fromSeed(uint64_t seed);

  // The frequency oscillator `oscillator` (0..2) plays at converter code `code` (0..4095).
  double frequency(int oscillator, int code) const;
};

// A small deterministic generator (splitmix64) so that units and noise are the same everywhere.
class SeededRandom {
public:
  explicit SeededRandom(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // Uniform in [lo, hi).
  double uniform(double lo, double hi);

private:
  uint64_t state_;
};

}  // namespace emu
