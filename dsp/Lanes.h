// Two and four doubles handled as one value, for the loops the compiler leaves scalar at our
// optimisation level (it vectorises only loops whose trip count it knows). Two-wide compiles to
// SSE2 on x86-64 and to NEON on ARM; four-wide compiles to AVX in the AVX2 clones
// (common/VectorClones.h) and to pairs of two-wide operations elsewhere, lane by lane the same.
// A four-wide value is never passed to or returned from a function that is not inlined: the
// calling convention differs between the clones, so the helpers here are always inlined.
#pragma once

#include <cstring>

typedef double Lanes __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Lanes loadLanes(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void storeLanes(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// Fills v rather than returning it: a returned four-wide value draws the compiler's warning about
// the calling convention even where the call is inlined.
[[gnu::always_inline]] inline void loadQuad(Quad& v, const double* p) { std::memcpy(&v, p, sizeof v); }

[[gnu::always_inline]] inline void storeQuad(double* p, Quad v) { std::memcpy(p, &v, sizeof v); }

// out[i] = in[i] * gain
[[gnu::always_inline]] inline void scaleBlock(double* out, const double* in, double gain, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Quad x;
    loadQuad(x, in + i);
    storeQuad(out + i, x * gain);
  }
  for (; i < n; ++i) out[i] = in[i] * gain;
}

// out[i] = (1 - a) * dry[i] + a * wet[i]; out may be dry.
[[gnu::always_inline]] inline void mixBlock(double* out, const double* dry, const double* wet, double a, int n) {
  const double keep = 1.0 - a;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Quad d, w;
    loadQuad(d, dry + i);
    loadQuad(w, wet + i);
    storeQuad(out + i, d * keep + w * a);
  }
  for (; i < n; ++i) out[i] = keep * dry[i] + a * wet[i];
}
