// Pitch in semitones relative to A4 (440 Hz) to an oscillator's pitch word: the exponential
// converter code through the oscillator's measured tuning table (basic waveforms), or the 24-bit
// phase increment of the wave-table player.
#pragma once

#include "common/TuningData.h"

#include <array>
#include <cstdint>

// A nominal unit (used until measured data arrive): 250 codes per octave from 6 kHz at code 0,
// the whole pulse-width range usable.
TuningData nominalTuning();

class PitchConverter {
public:
  PitchConverter() { setTuning(nominalTuning()); }
  void setTuning(const TuningData& data);
  const TuningData& tuning() const { return data_; }

  // Converter code (not yet limited or rounded) for pitch p of oscillator 0..2. A frequency
  // outside every segment uses the nearest end segment, extrapolated.
  double pitchToConverterCode(int oscillator, double p) const;

private:
  TuningData data_;
  // Per oscillator, the table entries as semitones relative to A4 (log2 once, not per sample).
  std::array<std::array<double, TuningData::kSlots>, 3> semitones_{};
};

// N = nearest integer (halves up) of 440 · 2^(p/12) · 128 / 22050 · 2^17, limited to 24 bits.
uint32_t pitchToPhaseIncrement(double p);
