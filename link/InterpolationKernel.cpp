#include "link/InterpolationKernel.h"

#include "common/Rates.h"
#include "common/VectorClones.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

namespace {
constexpr int kRunChunk = 64;

typedef double Quad __attribute__((vector_size(32)));
typedef int32_t Ints __attribute__((vector_size(16)));

// Whether all four positions' taps lie inside the ring: the taps' positions x + t - 4 grow with t,
// so the first at or above zero and the last below the length keep every tap inside.
[[gnu::always_inline]] inline bool tapsInside(const Quad& at, int32_t length) {
  const Quad first = at - 4.0, last = (at + 5.0) - 4.0;
  return first[0] >= 0 && first[1] >= 0 && first[2] >= 0 && first[3] >= 0 && last[0] < length &&
         last[1] < length && last[2] < length && last[3] < length;
}

// Tap t's ring index and table index for four positions, the same for every way of loading them.
[[gnu::always_inline]] inline void tapIndices(const Quad& at, int t, Ints& whole, Ints& k) {
  const Quad p = (at + double(t)) - 4.0;
  whole = __builtin_convertvector(p, Ints);
  k = __builtin_convertvector(
      (((p - __builtin_convertvector(whole, Quad)) - double(t)) + 5.0) * InterpolationKernel::kPointsPerTap, Ints);
}

// The groups of four positions at the start of a chunk whose taps all lie inside the ring, with the
// processor's gathers: each tap's four samples and four weights load in one instruction each, at
// the indices the plain loop reads. Returns where it stopped.
__attribute__((target("avx2"))) int interpolateGathered(const double* table, const int32_t* ring, int32_t length,
                                                        const double* x, int count, double* out) {
  int from = 0;
  for (; from + 4 <= count; from += 4) {
    Quad at;
    std::memcpy(&at, x + from, sizeof at);
    if (!tapsInside(at, length)) break;
    Quad sum = {0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 6
    for (int t = 0; t < 6; ++t) {
      Ints whole, k;
      tapIndices(at, t, whole, k);
      // The masked forms with every lane set: the plain ones leave the compiler a register it
      // takes to be read before it is written.
      const Quad sample = _mm256_cvtepi32_pd(_mm_mask_i32gather_epi32(_mm_setzero_si128(), ring, reinterpret_cast<__m128i>(whole),
                                                                      _mm_set1_epi32(-1), 4));
      const Quad weight = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, reinterpret_cast<__m128i>(k),
                                                   _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
      sum += sample * weight;
    }
    sum /= kWordScale;
    std::memcpy(out + from, &sum, sizeof sum);
  }
  return from;
}

// The same, eight positions at a time where the processor has eight-wide vectors; the four-wide
// form takes the group of four that may remain. These processors fuse multiplies and adds, which
// the compiler may not do here: each product rounds before its sum, as in the other forms. The
// zero-masked conversions leave the compiler no register it takes to be read unwritten.
__attribute__((target("avx512f,avx2"), optimize("fp-contract=off"))) int interpolateGatheredWide(const double* table, const int32_t* ring,
                                                                    int32_t length, const double* x, int count,
                                                                    double* out) {
  int from = 0;
  for (; from + 8 <= count; from += 8) {
    const __m512d at = _mm512_loadu_pd(x + from);
    const __m512d first = _mm512_sub_pd(at, _mm512_set1_pd(4.0));
    const __m512d last = _mm512_sub_pd(_mm512_add_pd(at, _mm512_set1_pd(5.0)), _mm512_set1_pd(4.0));
    const __mmask8 inside = _mm512_cmp_pd_mask(first, _mm512_setzero_pd(), _CMP_GE_OQ) &
                            _mm512_cmp_pd_mask(last, _mm512_set1_pd(length), _CMP_LT_OQ);
    if (inside != 0xff) break;
    __m512d sum = _mm512_setzero_pd();
#pragma GCC unroll 6
    for (int t = 0; t < 6; ++t) {
      const __m512d p = _mm512_sub_pd(_mm512_add_pd(at, _mm512_set1_pd(double(t))), _mm512_set1_pd(4.0));
      const __m256i whole = _mm512_maskz_cvttpd_epi32(0xff, p);
      const __m512d fraction = _mm512_sub_pd(p, _mm512_maskz_cvtepi32_pd(0xff, whole));
      const __m256i k = _mm512_maskz_cvttpd_epi32(0xff, _mm512_mul_pd(
          _mm512_add_pd(_mm512_sub_pd(fraction, _mm512_set1_pd(double(t))), _mm512_set1_pd(5.0)),
          _mm512_set1_pd(InterpolationKernel::kPointsPerTap)));
      const __m512d sample = _mm512_maskz_cvtepi32_pd(0xff, _mm256_i32gather_epi32(ring, whole, 4));
      const __m512d weight = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xff, k, table, 8);
      sum = _mm512_add_pd(sum, _mm512_mul_pd(sample, weight));
    }
    _mm512_storeu_pd(out + from, _mm512_mul_pd(sum, _mm512_set1_pd(1.0 / kWordScale)));
  }
  return from + interpolateGathered(table, ring, length, x + from, count - from, out + from);
}

// The widest forms the read-out may take (8, 4, or 1 for the plain loops): the processor's, or
// narrower where OSTREL_VECTOR_WIDTH says so ("4": no eight-wide forms; "plain": neither gathers
// nor fused sums), so that the tests run every form on one machine. Read when the program loads
// (the processor's features first: this may run before the runtime's own constructor reads them).
const int kVectorWidth = [] {
  __builtin_cpu_init();
  const char* limit = std::getenv("OSTREL_VECTOR_WIDTH");
  const int allowed = !limit ? 8 : std::strcmp(limit, "4") == 0 ? 4 : std::strcmp(limit, "plain") == 0 ? 1 : 8;
  if (!__builtin_cpu_supports("avx2") || allowed < 4) return 1;
  return __builtin_cpu_supports("avx512f") && allowed >= 8 ? 8 : 4;
}();
const bool kGathers = kVectorWidth >= 4;
const bool kWideGathers = kVectorWidth >= 8;

// The six taps of each position, tap by tap across the positions; each value adds its taps in the
// order t = 0..5 from zero. Groups of four positions none of whose taps wraps around the ring (all
// but a few at its ends) run in vector lanes without the wrapping; the others take both wrapped
// forms and choose one, which keeps the loop free of branches.
OSTREL_VECTOR_CLONES void interpolateChunk(const double* table, const int32_t* ring, int32_t length,
                                           const double* x, int count, double* out) {
  int from = kWideGathers ? interpolateGatheredWide(table, ring, length, x, count, out)
             : kGathers   ? interpolateGathered(table, ring, length, x, count, out)
                          : 0;
  for (; from + 4 <= count; from += 4) {
    Quad at;
    std::memcpy(&at, x + from, sizeof at);
    if (!tapsInside(at, length)) break;
    Quad sum = {0.0, 0.0, 0.0, 0.0};
    for (int t = 0; t < 6; ++t) {
      Ints whole, k;
      tapIndices(at, t, whole, k);
      const Quad sample = {double(ring[whole[0]]), double(ring[whole[1]]), double(ring[whole[2]]),
                           double(ring[whole[3]])};
      const Quad weight = {table[k[0]], table[k[1]], table[k[2]], table[k[3]]};
      sum += sample * weight;
    }
    sum /= kWordScale;
    std::memcpy(out + from, &sum, sizeof sum);
  }
  double acc[kRunChunk];
  std::fill(acc + from, acc + count, 0.0);
  for (int t = 0; t < 6; ++t) {
    for (int i = from; i < count; ++i) {
      const double unwrapped = x[i] + t - 4;
      const double raised = unwrapped + length;
      const double inRange = unwrapped < 0 ? raised : unwrapped;
      const double lowered = inRange - length;
      const double p = inRange >= length ? lowered : inRange;
      const int truncated = static_cast<int>(p);
      const int whole = truncated >= length ? length - 1 : truncated;
      const int k = static_cast<int>((p - whole - t + 5) * InterpolationKernel::kPointsPerTap);
      acc[i] += ring[whole] * table[k];
    }
  }
  for (int i = from; i < count; ++i) out[i] = acc[i] / kWordScale;
}
} // namespace

double InterpolationKernel::interpolate(const int32_t* ring, int32_t length, double x) const {
  double value;
  interpolateChunk(table.data(), ring, length, &x, 1, &value);
  return value;
}

void InterpolationKernel::interpolateRun(const int32_t* ring, int32_t length, double& x, double step, int count,
                                         double* out) const {
  double positions[kRunChunk];
  for (int done = 0; done < count;) {
    const int n = std::min(kRunChunk, count - done);
    for (int i = 0; i < n; ++i) {
      positions[i] = x;
      advance(x, step, length);
    }
    interpolateChunk(table.data(), ring, length, positions, n, out + done);
    done += n;
  }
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
using Vector4 = double __attribute__((vector_size(32)));

// By reference: a vector return value would take a different calling convention in each clone.
void load4(Vector4& v, const double* p) { std::memcpy(&v, p, sizeof v); }

// out[i] = sum over k of c[k] x in[i - k], where in[i] is line[kTaps - 1 + i]. Each output adds its
// products in the order k = 0, 1, ..., as a plain loop would, so the result does not depend on the
// vector width; the vectors run across neighbouring outputs instead of along the taps.
// Sixteen outputs at a time, in four vectors that stay in registers through all the taps.
OSTREL_VECTOR_CLONES void convolve(const double* c, const double* line, int frames, double* out) {
  constexpr int kTaps = OutputFilter::kTaps;
  int i = 0;
  for (; i + 16 <= frames; i += 16) {
    Vector4 a0{}, a1{}, a2{}, a3{};
    const double* x = line + kTaps - 1 + i;
    for (int k = 0; k < kTaps; ++k, --x) {
      const double ck = c[k];
      Vector4 x0, x1, x2, x3;
      load4(x0, x);
      load4(x1, x + 4);
      load4(x2, x + 8);
      load4(x3, x + 12);
      a0 += ck * x0;
      a1 += ck * x1;
      a2 += ck * x2;
      a3 += ck * x3;
    }
    std::memcpy(out + i, &a0, sizeof a0);
    std::memcpy(out + i + 4, &a1, sizeof a1);
    std::memcpy(out + i + 8, &a2, sizeof a2);
    std::memcpy(out + i + 12, &a3, sizeof a3);
  }
  for (; i < frames; ++i) {
    double acc = 0.0;
    for (int k = 0; k < kTaps; ++k) acc += c[k] * line[kTaps - 1 + i - k];
    out[i] = acc;
  }
}

// The same sums on a processor with fused multiply-add: each product joins its sum with one
// rounding instead of two, in half the operations, and thirty-two outputs at a time in eight
// chains of sums, so the chains do not wait on one another. The outputs differ from convolve()'s
// by rounding only.
__attribute__((target("avx2,fma"))) void convolveFused(const double* c, const double* line, int frames, double* out) {
  constexpr int kTaps = OutputFilter::kTaps;
  int i = 0;
  for (; i + 32 <= frames; i += 32) {
    __m256d a[8];
    for (auto& v : a) v = _mm256_setzero_pd();
    const double* x = line + kTaps - 1 + i;
    for (int k = 0; k < kTaps; ++k, --x) {
      const __m256d ck = _mm256_set1_pd(c[k]);
#pragma GCC unroll 8
      for (int v = 0; v < 8; ++v) a[v] = _mm256_fmadd_pd(ck, _mm256_loadu_pd(x + 4 * v), a[v]);
    }
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v) _mm256_storeu_pd(out + i + 4 * v, a[v]);
  }
  for (; i < frames; ++i) {
    double acc = 0.0;
    for (int k = 0; k < kTaps; ++k) acc = __builtin_fma(c[k], line[kTaps - 1 + i - k], acc);
    out[i] = acc;
  }
}

// The same sums sixty-four outputs at a time in eight-wide vectors where the processor has them:
// each output's chain of fused products is convolveFused()'s, so the bits are too.
__attribute__((target("avx512f,avx2,fma"))) void convolveFusedWide(const double* c, const double* line, int frames,
                                                                 double* out) {
  constexpr int kTaps = OutputFilter::kTaps;
  int i = 0;
  for (; i + 64 <= frames; i += 64) {
    __m512d a[8];
    for (auto& v : a) v = _mm512_setzero_pd();
    const double* x = line + kTaps - 1 + i;
    for (int k = 0; k < kTaps; ++k, --x) {
      const __m512d ck = _mm512_set1_pd(c[k]);
#pragma GCC unroll 8
      for (int v = 0; v < 8; ++v) a[v] = _mm512_fmadd_pd(ck, _mm512_loadu_pd(x + 8 * v), a[v]);
    }
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v) _mm512_storeu_pd(out + i + 8 * v, a[v]);
  }
  if (i < frames) convolveFused(c, line + i, frames - i, out + i);
}

// Chosen once, when the program loads.
const bool kFusedMultiplyAdd = kVectorWidth >= 4 && __builtin_cpu_supports("fma");
const bool kWideFusedMultiplyAdd = kFusedMultiplyAdd && kVectorWidth >= 8;

using Convolution = void (*)(const double*, const double*, int, double*);
const Convolution kConvolve = kWideFusedMultiplyAdd ? convolveFusedWide : kFusedMultiplyAdd ? convolveFused : convolve;
} // namespace

void OutputFilter::process(int frames, const double* in, double* out) {
  for (int done = 0; done < frames;) {
    const int n = std::min(kChunk, frames - done);
    std::copy_n(in + done, n, line_.begin() + kTaps - 1);
    kConvolve(coefficients_.data(), line_.data(), n, out + done);
    std::copy_n(line_.begin() + n, kTaps - 1, line_.begin());
    done += n;
  }
}
