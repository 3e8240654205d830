#include "common/LfoGenerator.h"

#include "common/VectorClones.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

uint32_t nextSeed() {
  // Each LFO gets its own random sequence; the values only need to be uniform.
  static std::atomic<uint32_t> counter{0};
  return 0x2545F491u + 0x9E3779B9u * counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

LfoGenerator::LfoGenerator() : randomState_(nextSeed()) {
  auto& sine = tables[0];
  auto& ramp = tables[1];
  auto& square = tables[2];
  auto& triangle = tables[3];
  for (int i = 0; i < kTableSize; ++i) {
    const double x = double(i) / kTableSize;
    sine[i] = std::sin(2.0 * kPi * x);
    ramp[i] = 2.0 * x - 1.0;
    square[i] = i < kTableSize / 2 ? -1.0 : 1.0;
    if (i < kTableSize / 4) triangle[i] = 4.0 * x;
    else if (i < 3 * kTableSize / 4) triangle[i] = 2.0 - 4.0 * x;
    else triangle[i] = 4.0 * x - 4.0;
  }
  rebuildRandomTable();

  for (int k = 0; k < kKernelSize; ++k) {
    const double x = double(k) / kKernelPointsPerUnit - kTaps / 2;
    const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    const double w = 0.42 - 0.5 * std::cos(2.0 * kPi * k / (kKernelSize - 1)) +
                     0.08 * std::cos(4.0 * kPi * k / (kKernelSize - 1));
    sincTable[k] = sinc * w;
  }
  rows_ = kernelRows(sincTable);
  sineSamples_ = sineSamples(tables[0].data(), rows_);
}

int LfoGenerator::nextRandom() {
  randomState_ = randomState_ * 214013u + 2531011u;
  return int((randomState_ >> 16) & 0x7FFF);
}

void LfoGenerator::rebuildRandomTable() {
  auto& steps = tables[4];
  constexpr int kSteps = 8;
  constexpr int kStepLength = kTableSize / kSteps;
  for (int s = 0; s < kSteps; ++s) {
    const double value = double(float(nextRandom()) / 16383.0f - 1.0f);
    std::fill_n(steps.begin() + s * kStepLength, kStepLength, value);
  }
}

void LfoGenerator::process(int count) {
  const bool hasTable = waveform >= 0 && waveform < kTableCount;
  process(hasTable ? tables[waveform].data() : nullptr, count);
}

void LfoGenerator::process(const double* table, int count) { run(table, count, true); }

void LfoGenerator::render(int count) {
  const bool hasTable = waveform >= 0 && waveform < kTableCount;
  run(hasTable ? tables[waveform].data() : nullptr, count, false);
}

namespace {

// The kernel regrouped by fractional position. All 24 taps of one output sample sit at the same
// fraction f of a table step, tap t weighing sincTable[trunc((f + 23 - t) * 341)]; row
// trunc(f * 341) holds those 24 weights side by side, so a sample costs one row and one
// contiguous stretch of the table (two when it wraps).
using KernelRows = std::array<double, LfoGenerator::kKernelPointsPerUnit * LfoGenerator::kTaps>;

KernelRows buildKernelRows(const std::array<double, LfoGenerator::kKernelSize>& sinc) {
  KernelRows rows{};
  constexpr int kPoints = LfoGenerator::kKernelPointsPerUnit, kTaps = LfoGenerator::kTaps;
  for (int p = 0; p < kPoints; ++p) {
    for (int t = 0; t < kTaps; ++t) rows[p * kTaps + t] = sinc[p + (kTaps - 1 - t) * kPoints];
  }
  return rows;
}

} // namespace

namespace {

// Two and four doubles handled as one value. Four-wide arithmetic compiles to AVX in the AVX2
// clone of `process` and to pairs of SSE2 (or NEON) operations elsewhere, lane by lane the same.
typedef double Lanes __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Lanes load(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// a[0..3] * b[0..3], lane by lane. (No four-wide value crosses a function boundary: its calling
// convention differs between the clones.)
[[gnu::always_inline]] inline void multiply(Quad& product, const double* a, const double* b) {
  Quad x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  product = x * y;
}

// Two running sums of two lanes each, so the multiply-adds run side by side instead of waiting
// on each other.
[[gnu::always_inline]] inline double dot(const double* a, const double* b, int n) {
  Lanes s0 = {0.0, 0.0}, s1 = {0.0, 0.0};
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    s0 += load(a + k) * load(b + k);
    s1 += load(a + k + 2) * load(b + k + 2);
  }
  const Lanes s = s0 + s1;
  double sum = s[0] + s[1];
  for (; k < n; ++k) sum += a[k] * b[k];
  return sum;
}

// All 24 taps in one stretch: taps 0-3, 8-11 and 16-19 go to one running sum, taps 4-7, 12-15
// and 20-23 to the other (partialSums), and the four pairs of lanes are added pairwise at the end,
// so the result is the same whether the sums are four lanes wide or two.
[[gnu::always_inline]] inline void partialSums(Quad& s, Quad& t, const double* a, const double* b) {
  static_assert(LfoGenerator::kTaps == 24);
  Quad p;
  multiply(s, a, b);
  multiply(t, a + 4, b + 4);
  for (int k = 8; k < LfoGenerator::kTaps; k += 8) {
    multiply(p, a + k, b + k);
    s += p;
    multiply(p, a + k + 4, b + k + 4);
    t += p;
  }
}

[[gnu::always_inline]] inline double dot24(const double* a, const double* b) {
  Quad s, t;
  partialSums(s, t, a, b);
  const Lanes sum = (Lanes{s[0], s[1]} + Lanes{s[2], s[3]}) + (Lanes{t[0], t[1]} + Lanes{t[2], t[3]});
  return sum[0] + sum[1];
}

// One sample: the 24 taps from `first` on (wrapped into the table) weighed by `weights`.
[[gnu::always_inline]] inline double sampleAt(const double* weights, const double* table, int first) {
  const int before = std::min(LfoGenerator::kTaps, LfoGenerator::kTableSize - first);
  if (before == LfoGenerator::kTaps) return dot24(weights, table + first);
  return dot(weights, table + first, before) + dot(weights + before, table, LfoGenerator::kTaps - before);
}

typedef int32_t Ints __attribute__((vector_size(16)));
typedef uint32_t Words __attribute__((vector_size(16)));
typedef int64_t Longs __attribute__((vector_size(32)));

// The kernel row a phase reads: its fraction of a table step in 341 points.
[[gnu::always_inline]] inline int pointOf(double at, int whole) {
  constexpr int kPoints = LfoGenerator::kKernelPointsPerUnit;
  return std::min(int((at - whole) * kPoints), kPoints - 1);
}

// One sample at table step `whole` and kernel row `point`: taps at whole - 11 ... whole + 12,
// wrapped into the table.
[[gnu::always_inline]] inline double sampleAtStep(const double* rows, const double* table, int whole, int point) {
  constexpr int kTaps = LfoGenerator::kTaps, kSize = LfoGenerator::kTableSize;
  int first = whole - (kTaps / 2 - 1);
  if (first < 0) first += kSize;
  else if (first >= kSize) first -= kSize;
  return sampleAt(rows + point * kTaps, table, first);
}

// One sample at phase `at`.
[[gnu::always_inline]] inline double sampleAtPhase(const double* rows, const double* table, double at) {
  const int whole = int(at);
  return sampleAtStep(rows, table, whole, pointOf(at, whole));
}

// The phase's next step, wrapped into the table.
[[gnu::always_inline]] inline double step(double at, double increment) {
  at += increment;
  return at > LfoGenerator::kTableSize ? at - LfoGenerator::kTableSize : at;
}

// Whole groups of four samples of `table` from phase `at` on, scaled by `gain`, added to `out`
// (written with add false, as if added to zero); returns how many were done and leaves `at` after
// them. Where the four phases neither wrap nor bring a tap across the table's end (most groups),
// their rows are worked out in vector lanes and their dot24 sums are finished together: the same
// additions as dot24's end, lane by lane.
[[gnu::always_inline]] inline int addFours(const double* rows, const double* table, double& at, double increment,
                                           int count, double gain, bool add, double* out) {
  constexpr int kTaps = LfoGenerator::kTaps, kSize = LfoGenerator::kTableSize;
  constexpr int kPoints = LfoGenerator::kKernelPointsPerUnit;
  // Phases from `lowest` up to (not including) `highest` have all their taps inside the table.
  constexpr double lowest = kTaps / 2 - 1, highest = kSize - kTaps / 2;
  int n = 0;
  for (; n + 4 <= count; n += 4) {
    // The phase only grows, so with the fourth below `highest` none of the steps wrapped.
    const double a1 = at + increment, a2 = a1 + increment, a3 = a2 + increment;
    Quad sum;
    if (at >= lowest && a3 < highest) {
      const Quad phase = {at, a1, a2, a3};
      const Ints whole = __builtin_convertvector(phase, Ints);
      Ints point = __builtin_convertvector((phase - __builtin_convertvector(whole, Quad)) * double(kPoints), Ints);
      point = point < kPoints - 1 ? point : kPoints - 1;
      // As 64-bit lanes, so each becomes an address without a sign extension of its own.
      const Longs row = __builtin_convertvector(point * kTaps, Longs);
      const Longs first = __builtin_convertvector(whole - (kTaps / 2 - 1), Longs);
      Quad s0, t0, s1, t1, s2, t2, s3, t3;
      partialSums(s0, t0, rows + row[0], table + first[0]);
      partialSums(s1, t1, rows + row[1], table + first[1]);
      partialSums(s2, t2, rows + row[2], table + first[2]);
      partialSums(s3, t3, rows + row[3], table + first[3]);
      // Lane pairs (0, 1) and (2, 3) of s added, then of t, then the two, then the pair's lanes.
      const Quad z01 = (__builtin_shufflevector(s0, s1, 0, 1, 4, 5) + __builtin_shufflevector(s0, s1, 2, 3, 6, 7)) +
                       (__builtin_shufflevector(t0, t1, 0, 1, 4, 5) + __builtin_shufflevector(t0, t1, 2, 3, 6, 7));
      const Quad z23 = (__builtin_shufflevector(s2, s3, 0, 1, 4, 5) + __builtin_shufflevector(s2, s3, 2, 3, 6, 7)) +
                       (__builtin_shufflevector(t2, t3, 0, 1, 4, 5) + __builtin_shufflevector(t2, t3, 2, 3, 6, 7));
      sum = __builtin_shufflevector(z01, z23, 0, 2, 4, 6) + __builtin_shufflevector(z01, z23, 1, 3, 5, 7);
      at = step(a3, increment);
    } else {
      for (int k = 0; k < 4; ++k) {
        sum[k] = sampleAtPhase(rows, table, at);
        at = step(at, increment);
      }
    }
    Quad o = {0.0, 0.0, 0.0, 0.0};
    if (add) std::memcpy(&o, out + n, sizeof o);
    o += sum * gain;
    std::memcpy(out + n, &o, sizeof o);
  }
  return n;
}

} // namespace

// Every LFO has the same kernel, so one set of rows serves all; it is built with the first LFO.
const double* LfoGenerator::kernelRows(const std::array<double, kKernelSize>& sinc) {
  alignas(32) static const KernelRows rows = buildKernelRows(sinc);
  return rows.data();
}

// A sample depends on its phase only through the table step and the kernel row the phase falls
// on, so the sine, which every LFO holds alike and the Multi FX's eight LFOs read all the time,
// has each of its 1025 x 341 possible samples (2.8 MB) worked out once, with the same sums as
// sampleAtStep, and then costs one read a sample. Step 1024 is there for a phase that has just
// reached the table's end: it wraps at the next step.
const double* LfoGenerator::sineSamples(const double* sine, const double* rows) {
  static const std::vector<double> samples = [&] {
    std::vector<double> all(size_t(kTableSize + 1) * kKernelPointsPerUnit);
    for (int whole = 0; whole <= kTableSize; ++whole) {
      for (int point = 0; point < kKernelPointsPerUnit; ++point) {
        all[size_t(whole) * kKernelPointsPerUnit + point] = sampleAtStep(rows, sine, whole, point);
      }
    }
    return all;
  }();
  return samples.data();
}

// Multi FX runs eight of these per audio sample, so the loop is also built for AVX2 and the
// processor's best version is chosen when the program loads.
OSTREL_VECTOR_CLONES void LfoGenerator::run(const double* table, int count, bool add) {
  count = std::clamp(count, 0, kMaxRun);
  if (power == 0) {
    if (!add) std::fill_n(output.begin(), count, 0.0);
    return;
  }
  const double gain = runGain();
  foldPhase();
  const double increment = runIncrement();
  // The phase lives in a local while the run writes `output`, which the compiler cannot tell apart
  // from the member.
  double at = phase;
  double* out = output.data();
  int n = 0;
  if (table == tables[0].data() && waveform != 4) {
    for (; n < count; ++n) {
      const int whole = int(at);
      out[n] = (add ? out[n] : 0.0) + sineSamples_[whole * kKernelPointsPerUnit + pointOf(at, whole)] * gain;
      at += increment;
      if (at > kTableSize) at -= kTableSize;
    }
  } else if (table && waveform != 4) {
    // The random steps are redrawn at every wrap, so the samples after one read the new steps:
    // that waveform runs sample by sample, as do the last samples of the others.
    n = addFours(rows_, table, at, increment, count, gain, add, out);
  }
  for (; n < count; ++n) {
    if (table) {
      out[n] = (add ? out[n] : 0.0) + sampleAtPhase(rows_, table, at) * gain;
    } else if (!add) {
      out[n] = 0.0;
    }
    at += increment;
    if (at > kTableSize) {
      at -= kTableSize;
      if (waveform == 4) rebuildRandomTable();
    }
  }
  phase = at;
}

double LfoGenerator::runGain() const { return std::clamp(amount + matrixGain, -1.0, 1.0); }

// A phase set from outside (or a non-finite one) is folded back so the taps stay in the table.
void LfoGenerator::foldPhase() {
  if (!(phase >= 0.0 && phase <= kTableSize)) {
    phase = std::isfinite(phase) ? phase - kTableSize * std::floor(phase / kTableSize) : 0.0;
  }
}

double LfoGenerator::runIncrement() const {
  return std::isfinite(phaseIncrement) ? std::clamp(phaseIncrement, 0.0, double(kTableSize)) : 0.0;
}

// Each lane does what run's sine loop does for its LFO, in the same order, so every LFO's samples
// are the ones its own render gives; four phases step together instead of one after another.
OSTREL_VECTOR_CLONES void LfoGenerator::renderFour(LfoGenerator* const lfos[4], int count) {
  count = std::clamp(count, 0, kMaxRun);
  bool sines = true;
  for (int l = 0; l < 4; ++l) sines = sines && lfos[l]->power != 0 && lfos[l]->waveform == 0;
  if (!sines) {
    for (int l = 0; l < 4; ++l) lfos[l]->render(count);
    return;
  }
  Quad at, increment, gain;
  for (int l = 0; l < 4; ++l) {
    lfos[l]->foldPhase();
    at[l] = lfos[l]->phase;
    increment[l] = lfos[l]->runIncrement();
    gain[l] = lfos[l]->runGain();
  }
  const double* samples = lfos[0]->sineSamples_;
  double *out0 = lfos[0]->output.data(), *out1 = lfos[1]->output.data(), *out2 = lfos[2]->output.data(),
         *out3 = lfos[3]->output.data();
  const Quad zero = {0.0, 0.0, 0.0, 0.0}, end = {double(kTableSize), double(kTableSize), double(kTableSize),
                                                  double(kTableSize)};
  for (int n = 0; n < count; ++n) {
    const Ints whole = __builtin_convertvector(at, Ints);
    Ints point = __builtin_convertvector((at - __builtin_convertvector(whole, Quad)) * double(kKernelPointsPerUnit), Ints);
    point = point < kKernelPointsPerUnit - 1 ? point : kKernelPointsPerUnit - 1;
    // Unsigned, so each index is an address offset without a sign extension of its own.
    const Words index = (Words)(whole * kKernelPointsPerUnit + point);
    const Quad value = Quad{samples[index[0]], samples[index[1]], samples[index[2]], samples[index[3]]} * gain + zero;
    out0[n] = value[0];
    out1[n] = value[1];
    out2[n] = value[2];
    out3[n] = value[3];
    at += increment;
    at = at > end ? at - end : at;
  }
  for (int l = 0; l < 4; ++l) lfos[l]->phase = at[l];
}

void LfoGenerator::setRateFromMatrix(double x) {
  if (!std::isfinite(x)) x = 0.0;
  const bool wasModulated = matrixRate != 0.0;
  matrixRate = x;
  if (x == 0.0) {
    // The source went back to zero: the knob's rate holds again.
    if (wasModulated) phaseIncrement = kTableSize / clockRate * rateHz;
    return;
  }
  const double knob = std::sqrt(std::max(0.0, (rateHz - kMinRateHz) / (kMaxRateHz - kMinRateHz)));
  const double a = std::clamp(knob + x, 0.0, 1.0);
  phaseIncrement = kTableSize / clockRate * (a * a * (kMaxRateHz - kMinRateHz) + kMinRateHz);
}

void LfoGenerator::setPower(int on) {
  power = on;
  if (on == 0) output.fill(0.0);
}

void LfoGenerator::setRate(double value) {
  rateSetting = value;
  if (syncActive) {
    const int index = std::isfinite(value) ? std::clamp(int(value), 0, kDivisionCount - 1) : 0;
    setRateHz(tempo / 60.0 / kDivisions[index]);
  } else {
    setRateHz(value);
  }
}

void LfoGenerator::setRateHz(double hz) {
  rateHz = std::isfinite(hz) ? hz : 0.0;
  phaseIncrement = kTableSize / clockRate * rateHz;
}

void LfoGenerator::setTempo(double bpm) {
  tempo = std::isfinite(bpm) && bpm > 0.0 ? bpm : 120.0;
  if (syncActive) setRate(rateSetting);
}

void LfoGenerator::retrigger() {
  phase = std::clamp(pos, 0.0, 100.0) / 100.0 * kTableSize;
}
