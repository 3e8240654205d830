// Two doubles handled as one value, for the loops the compiler leaves scalar at our optimisation
// level (it vectorises only loops whose trip count it knows). Compiles to SSE2 on x86-64 and to
// NEON on ARM.
#pragma once

#include <cstring>

typedef double Lanes __attribute__((vector_size(16)));

inline Lanes loadLanes(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void storeLanes(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// out[i] = in[i] * gain
inline void scaleBlock(double* out, const double* in, double gain, int n) {
  int i = 0;
  for (; i + 2 <= n; i += 2) storeLanes(out + i, loadLanes(in + i) * gain);
  for (; i < n; ++i) out[i] = in[i] * gain;
}

// out[i] += in[i] * gain
inline void accumulateBlock(double* out, const double* in, double gain, int n) {
  int i = 0;
  for (; i + 2 <= n; i += 2) storeLanes(out + i, loadLanes(out + i) + loadLanes(in + i) * gain);
  for (; i < n; ++i) out[i] += in[i] * gain;
}

// out[i] = (1 - a) * dry[i] + a * wet[i]; out may be dry.
inline void mixBlock(double* out, const double* dry, const double* wet, double a, int n) {
  const double keep = 1.0 - a;
  int i = 0;
  for (; i + 2 <= n; i += 2) storeLanes(out + i, loadLanes(dry + i) * keep + loadLanes(wet + i) * a);
  for (; i < n; ++i) out[i] = keep * dry[i] + a * wet[i];
}
