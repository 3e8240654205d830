// One second-order Butterworth section (low-pass or high-pass) in direct form I. A redesign
// changes only the coefficients, so the section's history carries over and a moving cutoff does
// not click.
#pragma once

#include "common/Rates.h"

class BiquadSection {
public:
  BiquadSection();

  // The term of the previous output comes last: it is the only one that waits for the previous
  // sample, so the chain from one output to the next is one multiply and one subtraction.
  double process(double x) {
    const double y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  void designLowpass(double fc);
  void designHighpass(double fc);

  double cutoff = 1000.0;
  double sampleRate = rates::kHardwareRate;
  double damping = 1.4142135623730951; // sqrt(2): Butterworth
  double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

private:
  // The design's tan(pi * fc / sampleRate) with fc kept inside (0, Nyquist): a cutoff at or above
  // Nyquist would put the poles on the unit circle, and a NaN would poison the kept history.
  double prewarp(double fc);
};
