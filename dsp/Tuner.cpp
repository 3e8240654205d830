#include "dsp/Tuner.h"

#include "common/Rates.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kCodeLimit = 2048;

TuningRecord quietRecord() {
  TuningRecord r;
  r.cutoff = 1180;
  r.masterLevel = 512;
  r.resonance = 32;
  return r;
}

// Mean squared difference between the capture and itself `lag` samples later.
double difference(const float* x, int length, int lag) {
  double sum = 0.0;
  int count = length - lag;
  for (int i = 0; i < count; ++i) {
    double d = static_cast<double>(x[i + lag]) - x[i];
    sum += d * d;
  }
  return sum / count;
}

// The lag (with fractions) of the smallest difference within centre ± halfWidth: a search in
// strides of a twentieth of the window, then lag by lag around the best stride, then a parabola
// through the best lag and its neighbours. False when the smallest lies on the window's edge.
bool minimumNear(const float* x, int length, double centre, double halfWidth, int lagLimit, double& lag) {
  int lo = std::max(1, static_cast<int>(std::ceil(centre - halfWidth)));
  int hi = std::min(lagLimit, static_cast<int>(std::floor(centre + halfWidth)));
  if (hi - lo < 2) return false;
  auto smallest = [&](int from, int to, int stride) {
    int best = from;
    double bestValue = difference(x, length, from);
    for (int t = from + stride; t <= to; t += stride) {
      double d = difference(x, length, t);
      if (d < bestValue) best = t, bestValue = d;
    }
    return best;
  };
  int stride = std::max(1, (hi - lo) / 40);
  int best = smallest(lo, hi, stride);
  if (stride > 1) best = smallest(std::max(lo, best - stride), std::min(hi, best + stride), 1);
  if (best == lo || best == hi) return false;
  double below = difference(x, length, best - 1), at = difference(x, length, best),
         above = difference(x, length, best + 1);
  double curvature = below - 2 * at + above;
  lag = best + (curvature > 0 ? 0.5 * (below - above) / curvature : 0.0);
  return true;
}

} // namespace

bool Tuner::interrupted() const {
  return !link || !link->streaming() || stopRequested.load(std::memory_order_acquire);
}

bool Tuner::run() {
  if (!link || !link->streaming()) return false;
  measurementCounter.store(0, std::memory_order_relaxed);
  TuningData result = data; // slots a run does not measure keep their values
  double high = pulseWidthHigh;
  if (!measurePitch(result) || !measurePulseWidth(result, high)) return false;
  data = result;
  pulseWidthHigh = high;
  tuningValid.store(true, std::memory_order_release);
  return true;
}

void Tuner::captureSamples(int b) {
  b = std::clamp(b, 0, kCaptureMax);
  if (!link) return;
  link->fillFrames(tuningRecord);
  link->wait(20 + b * 1000 / rates::kHardwareHz);
  std::vector<int32_t> newest(b);
  link->copyNewestSamples(newest.data(), b);
  std::copy(newest.begin(), newest.end(), capture);
}

double Tuner::estimateFrequency(int b) {
  if (b < 8 || b > kCaptureMax || b % 2) return 0.0;
  kiss_fftr_cfg plan = kiss_fftr_alloc(b, 0, nullptr, nullptr);
  if (!plan) return 0.0;
  std::vector<kiss_fft_cpx> bins(b / 2 + 1);
  kiss_fftr(plan, capture, bins.data());
  kiss_fftr_free(plan);
  std::vector<float> power(b / 2 + 1);
  for (int k = 0; k <= b / 2; ++k) power[k] = bins[k].r * bins[k].r + bins[k].i * bins[k].i;
  int c = 1;
  for (int k = 2; k < b / 2; ++k)
    if (power[k] >= power[c]) c = k;
  if (!(power[c] > 0.0f)) return 0.0; // silence: no tone to measure
  int n = power[c + 1] >= power[c - 1] ? c + 1 : c - 1;
  double coarse = audioRate / b * (c * double(power[c]) + n * double(power[n])) / (double(power[c]) + power[n]);
  return refinedFrequency(coarse, b);
}

// The two-bin estimate is off by up to a sixth of a bin (tens of cents for bass notes). The
// period is refined in the time domain: the capture matches itself best at a lag of whole periods,
// and at a lag of about half the capture a tenth of a sample is well under a cent. The lag grows
// by doubling, so each step's window (four tenths of a period each side) surely holds the match.
double Tuner::refinedFrequency(double coarse, int b) const {
  if (!(coarse > 0.0)) return coarse;
  const int lagLimit = b / 2;
  double period = audioRate / coarse;
  double halfWidth = std::max(1.5, 0.4 * period);
  double lag;
  if (period + halfWidth >= lagLimit || !minimumNear(capture, b, period, halfWidth, lagLimit, lag)) return coarse;
  period = lag;
  for (int periods = 1;;) {
    halfWidth = std::max(1.5, 0.4 * period);
    int most = static_cast<int>((lagLimit - halfWidth) / period);
    int next = std::min(2 * periods, most);
    if (next <= periods || !minimumNear(capture, b, next * period, halfWidth, lagLimit, lag)) break;
    periods = next;
    period = lag / periods;
  }
  return audioRate / period;
}

double Tuner::peakToPeak() const {
  float high = -1.0f, low = 1.0f;
  for (int i = 0; i < 4096; ++i) high = std::max(high, capture[i]), low = std::min(low, capture[i]);
  return double(high) - low;
}

bool Tuner::measurePitch(TuningData& into) {
  struct Stage { int length; double threshold; };
  // 8196, not 8192: the second stage's length as the measurement has always used it.
  const Stage stages[] = {{4096, TuningData::kFirstStageLowestHz}, {8196, 20.0}, {16384, 20.0}};
  for (int o = 0; o < TuningData::kOscillators; ++o) {
    tuningRecord = quietRecord();
    tuningRecord.level[o] = 512;
    int j = 0;
    for (const Stage& stage : stages) {
      for (bool end = false; !end;) {
        tuningRecord.pitch[o] = TuningData::kCodeStep * j;
        captureSamples(stage.length);
        double f = estimateFrequency(stage.length);
        into.table[o][j] = f;
        if (f >= stage.threshold) ++j;
        else end = true;
        if (TuningData::kCodeStep * j >= kCodeLimit) end = true;
        measurementCounter.fetch_add(1, std::memory_order_relaxed);
        if (interrupted()) return false;
      }
    }
    tuningRecord.level[o] = 0;
  }
  return true;
}

bool Tuner::measurePulseWidth(TuningData& into, double& high) {
  tuningRecord = quietRecord();
  tuningRecord.pitch[0] = 1024;
  tuningRecord.level[0] = 512;
  tuningRecord.switchWord = 1; // oscillator 1 square
  // Steps of 0.01 added in double precision: the low sweep ends at its ninth step (0.30), the high
  // sweep at its eighth (0.60).
  double a = 0.22;
  for (;;) {
    tuningRecord.pulseWidth = static_cast<int32_t>(a * 512);
    captureSamples(4096);
    if (interrupted()) return false;
    if (peakToPeak() > kFullOutput || a >= 0.3) break;
    a += 0.01;
  }
  measurementCounter.fetch_add(1, std::memory_order_relaxed);
  double h = 0.53;
  for (;;) {
    tuningRecord.pulseWidth = static_cast<int32_t>(h * 512);
    captureSamples(4096);
    if (interrupted()) return false;
    if (peakToPeak() < kFullOutput || h >= 0.6) break;
    h += 0.01;
  }
  measurementCounter.fetch_add(1, std::memory_order_relaxed);
  h -= 0.01;
  into.pulseWidthLow = a;
  into.pulseWidthRange = h - a;
  high = h;
  return true;
}
