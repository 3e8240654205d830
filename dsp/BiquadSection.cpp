#include "dsp/BiquadSection.h"

#include "common/Rates.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Cutoffs the effects may ask for lie between 6 Hz (a band-pass's high-pass at 20 Hz) and
// 20000/44100 of the sample rate; these limits only catch values outside every valid call.
constexpr double kLowestCutoff = 1.0;
constexpr double kHighestCutoffRatio = 0.49;
} // namespace

BiquadSection::BiquadSection() { designLowpass(cutoff); }

double BiquadSection::prewarp(double fc) {
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) sampleRate = rates::kHardwareRate;
  if (!std::isfinite(fc)) fc = cutoff;
  fc = std::clamp(fc, kLowestCutoff, kHighestCutoffRatio * sampleRate);
  cutoff = fc;
  return std::tan(kPi * fc / sampleRate);
}

void BiquadSection::designLowpass(double fc) {
  const double k = prewarp(fc);
  const double a = 1.0 / k;
  const double c = 1.0 + damping * a + a * a;
  b0 = 1.0 / c;
  b1 = 2.0 / c;
  b2 = 1.0 / c;
  a1 = 2.0 * (1.0 - a * a) / c;
  a2 = (a * a - damping * a + 1.0) / c;
}

void BiquadSection::designHighpass(double fc) {
  const double k = prewarp(fc);
  const double e = 1.0 + damping * k + k * k;
  b0 = 1.0 / e;
  b1 = -2.0 / e;
  b2 = 1.0 / e;
  a1 = 2.0 * (k * k - 1.0) / e;
  a2 = (1.0 - damping * k + k * k) / e;
}
