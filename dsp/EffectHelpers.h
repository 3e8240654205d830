// Small pieces every effect shares.
#pragma once

#include <algorithm>

// A host rate the effects can work with (up to 1 MHz, beyond any audio interface); anything else
// keeps the previous rate.
inline double validSampleRate(double fs, double previous) { return fs > 0.0 && fs <= 1.0e6 ? fs : previous; }

// The power-off path: output is the input, bit for bit (also when both are the same arrays).
inline void copyThrough(int n, const double* const input[2], double* const output[2]) {
  for (int c = 0; c < 2; ++c) {
    if (n > 0 && output[c] != input[c]) std::copy_n(input[c], n, output[c]);
  }
}
