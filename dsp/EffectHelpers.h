// Small pieces every effect shares.
#pragma once

#include "dsp/DenormalGuard.h"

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

// What every effect's block does around its own work: power off passes the input through and
// leaves the state alone; power on limits the wet share (mix plus its modulation offset) to
// 0 ... 1 and hands run(count, input, output, share) stretches of at most `most` frames, with
// subnormal numbers flushed to zero.
template <class Run>
void runEffect(bool power, double share, int n, int most, const double* const input[2], double* const output[2],
               Run run) {
  if (!power) {
    copyThrough(n, input, output);
    return;
  }
  DenormalGuard flushDenormals;
  const double a = std::clamp(share, 0.0, 1.0);
  for (int start = 0; start < n; start += most) {
    const double* in[2] = {input[0] + start, input[1] + start};
    double* out[2] = {output[0] + start, output[1] + start};
    run(std::min(most, n - start), in, out, a);
  }
}
