// Library entries loaded into an oscillator as the partial handler does, and the partial levels a
// byte table carries.
#pragma once

#include "dsp/OscillatorWaves.h"

#include <cmath>
#include <complex>
#include <cstdint>

// Amplitude of harmonic k of a byte table around its 127 zero line, in byte steps.
inline double harmonic(const uint8_t* table, int k) {
  std::complex<double> sum;
  for (int n = 0; n < 128; ++n) sum += (table[n] - 127.0) * std::polar(1.0, -2 * M_PI * k * n / 128);
  return std::abs(sum) / 64.0;
}

inline void loadLibrary(OscillatorWaves& w, int osc, int entry) {
  w.selectLibraryWave(osc, entry);
  for (int k = 1; k <= 64; ++k) w.setPartial(osc, k, OscillatorWaves::levelOf(w.amplitudes[osc][k - 1]));
}
