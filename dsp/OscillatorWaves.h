// The three oscillators' custom waveforms: 64 partial levels each, turned by a 128-point inverse
// real FFT into the full-spectrum display table and the band-limited wave table that is uploaded.
#pragma once

#include "dsp/WaveformLibrary.h"

#include <kiss_fftr.h>

#include <cstdint>

class OscillatorWaves {
public:
  static constexpr int kOscillators = 3;
  static constexpr int kPartials = 64;
  static constexpr int kTableLength = 128;
  static constexpr double kSilentLevel = -70.0; // dB; a partial at this level is exactly 0

  explicit OscillatorWaves(const WaveformLibrary& library = waveformLibrary());
  ~OscillatorWaves();
  OscillatorWaves(const OscillatorWaves&) = delete;
  OscillatorWaves& operator=(const OscillatorWaves&) = delete;

  // Loads library entry `entry` (0..255) into oscillator `osc`: index, name and amplitudes. The
  // caller writes the amplitudes back into the partial parameters, which run setPartial.
  void selectLibraryWave(int osc, int entry);
  // A basic shape replaces the custom table: index -1 and the shape's name.
  void selectBasicShape(int osc, const char* shapeName);
  // Partial k (1..64) at `level` dB; then both tables are rendered again.
  void setPartial(int osc, int k, double level);
  void renderTables(int osc);
  // Cuts the wave table above the octave ceiling of `pitch` (a MIDI note with fractions). True when
  // the wave table was recomputed; within one octave it is computed only once, until
  // harmonicLimit[osc] is set to 0. Above 7040 Hz (limit 0) it is recomputed on every call.
  bool bandLimit(int osc, double pitch);

  // Bins kept above 0 for a pitch: 11025 over the octave ceiling of its frequency.
  static int harmonicLimitFor(double pitch);
  // A linear amplitude as a partial parameter level: 20 log10(a), limited to -70..0.
  static double levelOf(double amplitude);

  int32_t libraryIndex[kOscillators];
  char name[kOscillators][25];
  kiss_fft_cpx spectrum[kOscillators][kTableLength];
  double amplitudes[kOscillators][kTableLength];
  uint8_t waveTable[kOscillators][kTableLength];
  uint8_t displayTable[kOscillators][kTableLength + 1];
  int32_t harmonicLimit[kOscillators];
  double scale[kOscillators];
  const WaveformLibrary& library;

private:
  // Inverse transform of bins 0..64 into bytes around 127. Returns 127 / peak, or 0 for an all-zero
  // spectrum, whose table becomes all 0 bytes.
  double transform(const kiss_fft_cpx* bins, uint8_t* table);
  static bool valid(int osc) { return osc >= 0 && osc < kOscillators; }

  kiss_fftr_cfg plan;
};
