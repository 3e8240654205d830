// Pitch in semitones relative to A4 (440 Hz) to an oscillator's pitch word: the exponential
// converter code through the oscillator's measured tuning table (basic waveforms), or the 24-bit
// phase increment of the wave-table player.
#pragma once

#include <array>
#include <cstdint>

// The measured tuning of the three oscillators: per oscillator 40 frequencies, entry j at converter
// code 75·j (codes rise as the frequency falls), and the pulse-width calibration.
struct TuningData {
  static constexpr int kEntries = 40;
  static constexpr int kCodesPerEntry = 75;
  std::array<double, 3 * kEntries> table{};
  double pulseWidthLow = 0.0;
  double pulseWidthRange = 1.0;

  // A nominal unit (used until measured data arrive): 250 codes per octave from 6 kHz at code 0.
  static TuningData nominal();
};

class PitchConverter {
public:
  PitchConverter() { setTuning(TuningData::nominal()); }
  void setTuning(const TuningData& data);
  const TuningData& tuning() const { return data_; }

  // Converter code (not yet limited or rounded) for pitch p of oscillator 0..2. A frequency
  // outside every segment uses the nearest end segment, extrapolated.
  double pitchToConverterCode(int oscillator, double p) const;

private:
  TuningData data_;
  // Per oscillator, the table entries as semitones relative to A4 (log2 once, not per sample).
  std::array<std::array<double, TuningData::kEntries>, 3> semitones_{};
};

// N = nearest integer (halves up) of 440 · 2^(p/12) · 128 / 22050 · 2^17, limited to 24 bits.
uint32_t pitchToPhaseIncrement(double p);
