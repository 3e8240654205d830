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

  // Converter code (not yet limited or rounded) for pitch p of oscillator 0..2: the first segment
  // whose ends hold p is interpolated. A frequency outside every segment uses the nearest end
  // segment, extrapolated.
  double pitchToConverterCode(int oscillator, double p);
  // The same for a run of n pitches (`codes` may be `pitches`).
  void pitchesToConverterCodes(int oscillator, const double* pitches, int n, double* codes);

private:
  int searchSegment(int oscillator, double p) const;
  double codeInSegment(int oscillator, int segment, double p) const;

  TuningData data_;
  // Per oscillator, the table entries as semitones relative to A4 (log2 once, not per sample).
  std::array<std::array<double, TuningData::kSlots>, 3> semitones_{};
  // A table whose entries are all numbers and never rise has one place for every pitch: the
  // segment is found by walking from the last one, which a pitch that moves smoothly rarely leaves.
  std::array<bool, 3> falling_{};
  std::array<int, 3> lastSegment_{};
};

// N = nearest integer (halves up) of 440 · 2^(p/12) · 128 / 22050 · 2^17, limited to 24 bits.
uint32_t pitchToPhaseIncrement(double p);
