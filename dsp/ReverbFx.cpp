#include "dsp/ReverbFx.h"

#include "common/Rates.h"
#include "common/VectorClones.h"
#include "dsp/EffectHelpers.h"
#include "dsp/Lanes.h"
#include "dsp/LineGroups.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

ReverbFx::ReverbFx(double rate) : sampleRate(validSampleRate(rate, rates::kHardwareRate)) {
  primes[0] = 2;
  primes[1] = 3;
  int count = 2;
  for (int n = 4; n < 20000 && count < kPrimeCount; ++n) {
    bool prime = true;
    for (int d = 2; d * d <= n && prime; ++d) prime = n % d != 0;
    if (prime) primes[count++] = n;
  }
  for (int m = 0; m < kVoices / 2; ++m) {
    const double x = m / 47.0;
    panLeft[2 * m] = std::sin(x * kPi / 2.0);
    panRight[2 * m] = std::sin((1.0 - x) * kPi / 2.0);
    panLeft[2 * m + 1] = panRight[2 * m];
    panRight[2 * m + 1] = panLeft[2 * m];
  }
  for (int i = 0; i < kVoices; ++i) lines[i].filterOn = true;
  setSampleRate(sampleRate);
  designFilters();
}

void ReverbFx::setSampleRate(double fs) {
  sampleRate = validSampleRate(fs, sampleRate);
  const int longest = int(sampleRate / rates::kHardwareRate * 5000.0);
  if (lines[0].length < longest) {
    for (DelayLine& line : lines) line.resize(longest + 1);
  }
  for (int i = 0; i < kVoices; ++i) lines[i].setFilterSampleRate(sampleRate);
  updateLines();
}

void ReverbFx::setSize(double percent) {
  if (!std::isfinite(percent)) return;
  size = ((1.0 - std::exp(-3.0 * percent / 100.0)) * 4800.0 + 200.0) * (sampleRate / rates::kHardwareRate);
  updateLines();
}

void ReverbFx::setFeedback(double percent) {
  if (!std::isfinite(percent)) return;
  // 100.1 keeps the feedback below 0.9502 at 100 %.
  feedback = 1.0 - std::exp(-3.0 * percent / 100.1);
  updateLines();
}

double ReverbFx::cutoffLimit() const { return sampleRate * 20000.0 / rates::kHardwareRate; }

void ReverbFx::setFilterType(int t) {
  filterType = std::clamp(t, 0, 2);
  designFilters();
}

void ReverbFx::setCutoff(double hz) {
  if (std::isfinite(hz)) cutoff = std::min(hz, cutoffLimit());
  designFilters();
}

void ReverbFx::designFilters() {
  for (int i = 0; i < kVoices; ++i) lines[i].designFilters(filterType, cutoff, sampleRate);
}

int32_t ReverbFx::nearestPrime(double x) const {
  // Every x beyond the table's ends has the end prime as its nearest.
  if (!(x >= primes.front())) x = primes.front();
  x = std::min(x, double(primes.back()));
  // The primes are ascending: the nearest is the first not below x or the one before it.
  const auto above = std::lower_bound(primes.begin(), primes.end(), x, [](int32_t p, double v) { return p < v; });
  if (above == primes.begin()) return *above;
  const int32_t below = *(above - 1);
  return std::abs(x - *above) < std::abs(x - below) ? *above : below;
}

void ReverbFx::updateLines() {
  const double fb = feedback;
  for (int i = 0; i < kVoices; ++i) {
    DelayLine& line = lines[i];
    line.setDelay(nearestPrime(size - i * (size - 0.4 * size) / 15.0));
    line.feedback = fb - (fb * 0.01 / 15.0) * (15 - i);
  }
  constexpr int kLater = kLineCount - kVoices;
  for (int j = 0; j < kLater; ++j) {
    DelayLine& line = lines[kVoices + j];
    line.setDelay(nearestPrime(0.1 * size - j * (0.1 * size - 0.02 * size) / (kLater - 1)));
    line.feedback = 0.3 * fb - (0.3 * fb * 0.01 / (kLater - 1)) * (1 - j);
  }
}

void ReverbFx::process(int n, const double* const input[2], double* const output[2]) {
  runEffect(power, mix + mixOffset, n, kScratchFrames, input, output,
            [this](int count, const double* const in[2], double* const out[2], double a) {
              processRun(count, in, out, a);
            });
}

namespace {

// out0[i] += in[i] * left, out1[i] += in[i] * right: one pass over the voice for both channels.
[[gnu::always_inline]] inline void accumulatePanned(double* out0, double* out1, const double* in, double left,
                                                    double right, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Quad v, sum0, sum1;
    loadQuad(v, in + i);
    loadQuad(sum0, out0 + i);
    loadQuad(sum1, out1 + i);
    storeQuad(out0 + i, sum0 + v * left);
    storeQuad(out1 + i, sum1 + v * right);
  }
  for (; i < n; ++i) {
    out0[i] += in[i] * left;
    out1[i] += in[i] * right;
  }
}

} // namespace

OSTREL_VECTOR_CLONES void ReverbFx::processRun(int n, const double* const input[2], double* const output[2], double a) {
  double* mono = scratch[0].data();
  double* between = scratch[1].data();
  double* voice[kGroup];
  for (int v = 0; v < kGroup; ++v) voice[v] = scratch[2 + v].data();
  // The mono sum is taken once before the outputs are written, so output may be the input.
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    Quad left, right;
    loadQuad(left, input[0] + k);
    loadQuad(right, input[1] + k);
    storeQuad(mono + k, 0.5 * (left + right));
  }
  for (; k < n; ++k) mono[k] = 0.5 * (input[0][k] + input[1][k]);
  for (int c = 0; c < 2; ++c) scaleBlock(output[c], input[c], 1.0 - a, n);
  double left[kVoices], right[kVoices];
  for (int i = 0; i < kVoices; ++i) {
    left[i] = panLeft[i] * a / kVoices;
    right[i] = panRight[i] * a / kVoices;
  }
  // All voices side by side, sharing the first stages' input filters; where the lines do not
  // allow that, the filtered first stages of four voices run side by side, the later stages voice
  // by voice in vector lanes, and the voices are summed in order.
  if (processVoicesSideBySide(lines.data(), kVoices, n, mono, left, right, between, output[0], output[1])) return;
  for (int group = 0; group < kVoices; group += kGroup) {
    DelayLine* first[kGroup];
    for (int v = 0; v < kGroup; ++v) first[v] = &lines[group + v];
    processPlainSideBySide(first, n, mono, voice);
    for (int v = 0; v < kGroup; ++v) {
      const int i = group + v;
      lines[kVoices + i].processPlain(n, voice[v], between);
      lines[2 * kVoices + i].processPlain(n, between, voice[v]);
      accumulatePanned(output[0], output[1], voice[v], left[i], right[i], n);
    }
  }
}
