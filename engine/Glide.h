// Portamento: per oscillator, the semitones still to travel towards the last note, run down over
// a constant time ("HldK", "AlwC") or at a constant rate per octave ("HldV", "AlwV"). The "Hld"
// modes glide only between overlapping (legato) notes.
#pragma once

#include "common/Rates.h"

#include <array>
#include <cstdint>

class Glide {
public:
  static constexpr int kMaxRun = 2048;
  static constexpr double kControlRate = rates::kControlRate;
  enum Mode : int32_t { kOff = 0, kHoldConstantTime = 1, kHoldConstantRate = 2, kAlwaysConstantTime = 3,
                        kAlwaysConstantRate = 4 };

  void start(int oscillator, int note, bool legato);
  // Writes the offsets of `n` control samples (at most kMaxRun) into output[oscillator].
  void run(int oscillator, int n);

  std::array<double, 3> offset{};
  std::array<double, 3> increment{};
  std::array<int32_t, 3> counter{};
  std::array<int32_t, 3> length{};
  // -1: no note yet, so the first note starts in place.
  std::array<int32_t, 3> lastNote{-1, -1, -1};
  double time = 0.2;
  int32_t mode = kOff;
  std::array<std::array<double, kMaxRun>, 3> output{};
};
