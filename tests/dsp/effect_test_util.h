// Stereo blocks for driving an effect in tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

struct Stereo {
  explicit Stereo(int n) : left(n, 0.0), right(n, 0.0) {}
  std::vector<double> left, right;
  int size() const { return int(left.size()); }
  const double* const* in() {
    cin[0] = left.data();
    cin[1] = right.data();
    return cin;
  }
  double* const* out() {
    pout[0] = left.data();
    pout[1] = right.data();
    return pout;
  }
  std::vector<double>& channel(int c) { return c == 0 ? left : right; }

private:
  const double* cin[2] = {};
  double* pout[2] = {};
};

// Runs `effect` over `input` in blocks of `block` frames.
template <class Effect> Stereo run(Effect& effect, Stereo input, int block) {
  Stereo output(input.size());
  for (int start = 0; start < input.size(); start += block) {
    const int n = std::min(block, input.size() - start);
    const double* in[2] = {input.left.data() + start, input.right.data() + start};
    double* out[2] = {output.left.data() + start, output.right.data() + start};
    effect.process(n, in, out);
  }
  return output;
}

inline Stereo impulses(int n, double left, double right) {
  Stereo s(n);
  s.left[0] = left;
  s.right[0] = right;
  return s;
}

// Index of the largest magnitude in [from, to).
inline int peakIn(const std::vector<double>& x, int from, int to) {
  int best = from;
  for (int i = from; i < to && i < int(x.size()); ++i) {
    if (std::abs(x[i]) > std::abs(x[best])) best = i;
  }
  return best;
}

inline double energy(const std::vector<double>& x, int from, int to) {
  double e = 0.0;
  for (int i = from; i < to && i < int(x.size()); ++i) e += x[i] * x[i];
  return e;
}

// Uniform noise in -1 ... 1 on both channels, or the same on both when `mono`.
inline Stereo noise(int n, unsigned seed, bool mono = false) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  Stereo s(n);
  for (int i = 0; i < n; ++i) {
    s.left[i] = dist(gen);
    s.right[i] = mono ? s.left[i] : dist(gen);
  }
  return s;
}
