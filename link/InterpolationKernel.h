// The 6-tap windowed-sinc kernel that resamples the hardware's 44100 Hz audio to the host rate,
// tabulated at 1365 points per tap (8192 points), and the 101-tap low-pass FIR behind it.
#pragma once

#include <array>
#include <cstdint>

struct InterpolationKernel {
  static constexpr int kPoints = 8192;
  static constexpr double kPointsPerTap = 1365.0;
  std::array<double, kPoints> table{};

  // b = host rate / 44100 below 44100 Hz (the kernel widens to cut the aliasing), else 1.
  void build(double hostRate);
  // The value between ring samples at fractional position x (6 taps; the result lags x by two
  // samples), scaled from the 32-bit sample words to -1..1.
  double interpolate(const int32_t* ring, int32_t length, double x) const;
  // `count` values as interpolate gives them, from x on in steps of `step`, wrapping at the ring's
  // length; x is left at the position after the last.
  // Moves a read position by one step, wrapping at the ring's length.
  static void advance(double& x, double step, int32_t length) {
    x += step;
    if (x >= length) x = x - length > 0.0 ? x - length : 0.0;
  }
  void interpolateRun(const int32_t* ring, int32_t length, double& x, double step, int count, double* out) const;
};

// Both output channels carry the same read-out, so the filter runs once and the caller copies.
class OutputFilter {
public:
  static constexpr int kTaps = 101;
  // The symmetric filter delays everything by half its length.
  static constexpr int kGroupDelay = (kTaps - 1) / 2;
  // Cut-off min(0.48 x 44100 / host rate, 0.49) of the host rate, coefficients summing to 1.
  void build(double hostRate);
  void reset();
  // Filters in into out, continuing the history of the previous block.
  void process(int frames, const double* in, double* out);
  const std::array<double, kTaps>& coefficients() const { return coefficients_; }

private:
  // Inputs go through the line in chunks of this many, after the history they need.
  static constexpr int kChunk = 256;
  std::array<double, kTaps> coefficients_{};
  // The last kTaps - 1 inputs, oldest first, then room for the next chunk's inputs.
  std::array<double, kTaps - 1 + kChunk> line_{};
};
