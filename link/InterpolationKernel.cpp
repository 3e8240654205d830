#include "link/InterpolationKernel.h"

#include "common/Rates.h"
#include "common/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
double sinc(double y) { return y == 0.0 ? 1.0 : std::sin(std::numbers::pi * y) / (std::numbers::pi * y); }
constexpr double kWordScale = 4294967296.0; // 2^32
} // namespace

void InterpolationKernel::build(double hostRate) {
  // Below 44100 Hz the sinc widens by 1 / b to cut what the host rate cannot carry. The window
  // stays centred on the six taps and the widened sinc is scaled by b, so the kernel keeps unit
  // gain: windowing at i x b / 8191 would move the window's peak off the kernel's centre (a centre
  // tap of 0.34 at 22050 Hz) and the unscaled sinc would double the level.
  const double b = hostRate < rates::kHardwareRate ? hostRate / rates::kHardwareRate : 1.0;
  const double pi = std::numbers::pi;
  for (int i = 0; i < kPoints; ++i) {
    double window = 0.42 - 0.5 * std::cos(2 * pi * i / 8191.0) + 0.08 * std::cos(4 * pi * i / 8191.0);
    table[i] = b * sinc((i / kPointsPerTap - 3.0) * b) * window;
  }
}

double InterpolationKernel::interpolate(const int32_t* ring, int32_t length, double x) const {
  double value = 0.0;
  for (int t = 0; t < 6; ++t) {
    double p = x + t - 4;
    if (p < 0) p += length;
    if (p >= length) p -= length;
    int whole = static_cast<int>(p);
    if (whole >= length) whole = length - 1;
    int k = static_cast<int>((p - whole - t + 5) * kPointsPerTap);
    value += ring[whole] * table[k];
  }
  return value / kWordScale;
}

void OutputFilter::build(double hostRate) {
  const double pi = std::numbers::pi;
  const double f = std::min(0.48 * rates::kHardwareRate / hostRate, 0.49);
  double sum = 0.0;
  for (int n = 0; n < kTaps; ++n) {
    double x = (n - 50) * 2 * pi * f;
    double lowpass = n == 50 ? 1.0 : std::sin(x) / x;
    double window = 0.42 - 0.5 * std::cos(2 * pi * n / 100.0) + 0.08 * std::cos(4 * pi * n / 100.0);
    coefficients_[n] = lowpass * window;
    sum += coefficients_[n];
  }
  for (double& c : coefficients_) c /= sum;
}

void OutputFilter::reset() { line_.fill(0.0); }

namespace {
// out[i] = sum over k of c[k] x in[i - k], where in[i] is line[kTaps - 1 + i]. Each output adds its
// products in the order k = 0, 1, ..., as a plain loop would, so the result does not depend on the
// vector width; the vectors run across neighbouring outputs instead of along the taps.
OSTREL_VECTOR_CLONES void convolve(const double* c, const double* line, int frames, double* out) {
  constexpr int kTaps = OutputFilter::kTaps;
  constexpr int kLanes = 16;
  int i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    double acc[kLanes] = {};
    for (int k = 0; k < kTaps; ++k) {
      const double ck = c[k];
      const double* x = line + kTaps - 1 + i - k;
      for (int j = 0; j < kLanes; ++j) acc[j] += ck * x[j];
    }
    for (int j = 0; j < kLanes; ++j) out[i + j] = acc[j];
  }
  for (; i < frames; ++i) {
    double acc = 0.0;
    for (int k = 0; k < kTaps; ++k) acc += c[k] * line[kTaps - 1 + i - k];
    out[i] = acc;
  }
}
} // namespace

void OutputFilter::process(int frames, const double* in, double* out) {
  for (int done = 0; done < frames;) {
    const int n = std::min(kChunk, frames - done);
    std::copy_n(in + done, n, line_.begin() + kTaps - 1);
    convolve(coefficients_.data(), line_.data(), n, out + done);
    std::copy_n(line_.begin() + n, kTaps - 1, line_.begin());
    done += n;
  }
}
