// The oscillators' measured tuning: what the tuner fills, the note handling reads, the tuning data
// file stores and running instances share. Plain data, copied whole.
#pragma once

struct TuningData {
  static constexpr int kOscillators = 3;
  // One measurement per 75 converter codes: slot j holds the frequency at code 75 · j.
  static constexpr int kSlots = 40;
  static constexpr int kCodeStep = 75;

  // The measurement's first stage runs from code 0 down to this frequency.
  static constexpr double kFirstStageLowestHz = 220.0;

  double table[kOscillators][kSlots] = {}; // Hz
  double pulseWidthLow = 0.0;              // fraction of 512
  double pulseWidthRange = 0.0;            // high - low
};

// Whether the table can be a measured tuning: no entry negative or not a number, and for every
// oscillator at least the two highest codes' entries measured, falling as the code rises while they
// stay above the first stage's lowest frequency. A table of zeros (never measured) or of one pitch
// for every code is not a tuning: playing it gives every key the same pitch.
bool isTuning(const TuningData& tuning);
