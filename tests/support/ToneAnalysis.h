// Test helpers that judge audio as a listener would: the frequency of a steady tone and the level
// at a frequency, from a Hann-windowed DFT evaluated directly at chosen frequencies.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace tone {

// Magnitude of the Hann-windowed DFT of x at frequency f (Hz).
inline double magnitudeAt(const std::vector<double>& x, double rate, double f) {
  const size_t n = x.size();
  double re = 0.0, im = 0.0;
  const double w = 2.0 * std::numbers::pi * f / rate;
  for (size_t i = 0; i < n; ++i) {
    double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    re += x[i] * hann * std::cos(w * i);
    im -= x[i] * hann * std::sin(w * i);
  }
  return std::sqrt(re * re + im * im) * 2.0 / (n / 2.0);
}

// The frequency within rangeCents of expected where the spectrum peaks, to about 0.1 cent.
inline double peakFrequency(const std::vector<double>& x, double rate, double expected, double rangeCents) {
  double best = expected, bestMagnitude = -1.0;
  double step = rangeCents / 20.0;
  double low = -rangeCents, high = rangeCents;
  for (int pass = 0; pass < 4; ++pass) {
    for (double c = low; c <= high + 1e-9; c += step) {
      double f = expected * std::pow(2.0, c / 1200.0);
      double m = magnitudeAt(x, rate, f);
      if (m > bestMagnitude) {
        bestMagnitude = m;
        best = f;
      }
    }
    double centre = 1200.0 * std::log2(best / expected);
    low = centre - 2 * step;
    high = centre + 2 * step;
    step /= 8.0;
  }
  return best;
}

inline double cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

// The frequency of a steady tone over stretches of samples, from its upward crossings of zero, each
// placed between its two samples: exact to hundredths of a cent over a second of a clean wave.
class ZeroCrossings {
public:
  void hear(double x) {
    if (previous_ < 0.0 && x >= 0.0) {
      last_ = heard_ - 1 + previous_ / (previous_ - x);
      if (first_ < 0.0) first_ = last_;
      else ++periods_;
    }
    previous_ = x;
    ++heard_;
  }
  // The frequency since the last call (0 without two crossings), in Hz at `rate`; starts afresh.
  double take(double rate) {
    const double hertz = periods_ > 0 ? periods_ * rate / (last_ - first_) : 0.0;
    first_ = -1.0;
    periods_ = 0;
    return hertz;
  }

private:
  double previous_ = 0.0, first_ = -1.0, last_ = 0.0;
  long heard_ = 0, periods_ = 0;
};

} // namespace tone
