// The oscillators' measured tuning: what the tuner fills, the note handling reads, the tuning data
// file stores and running instances share. Plain data, copied whole.
#pragma once

struct TuningData {
  static constexpr int kOscillators = 3;
  // One measurement per 75 converter codes: slot j holds the frequency at code 75 · j.
  static constexpr int kSlots = 40;
  static constexpr int kCodeStep = 75;

  double table[kOscillators][kSlots] = {}; // Hz
  double pulseWidthLow = 0.0;              // fraction of 512
  double pulseWidthRange = 0.0;            // high - low
};
