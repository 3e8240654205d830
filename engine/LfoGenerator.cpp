/*
 * Produces a low-frequency modulation signal by reading single-cycle tables through windowed-sinc
 * interpolation. The constructor fills sine, ramp, square, triangle and eight-step random tables,
 * plus the interpolation kernel. process adds gain-scaled samples into output while it advances
 * phase by phaseIncrement and wraps it at the table length. The rate setters derive phaseIncrement
 * from a rate in hertz, a tempo division or a matrix offset, and retrigger restarts the phase.
 */
#include "engine/LfoGenerator.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

uint32_t nextSeed() {
  // Each LFO gets its own random sequence; the values only need to be uniform.
  static std::atomic<uint32_t> counter{0};
  // The shared counter gives each constructed generator a different starting state.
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
    // A Blackman window tapers the sinc to zero at both ends of the kernel's span.
    const double w = 0.42 - 0.5 * std::cos(2.0 * kPi * k / (kKernelSize - 1)) +
                     0.08 * std::cos(4.0 * kPi * k / (kKernelSize - 1));
    sincTable[k] = sinc * w;
  }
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
    // nextRandom's range of 0..32767 is shifted around zero: 0 gives -1 and 16383 gives 0.
    const double value = double(float(nextRandom()) / 16383.0f - 1.0f);
    std::fill_n(steps.begin() + s * kStepLength, kStepLength, value);
  }
}

void LfoGenerator::process(int count) {
  const bool hasTable = waveform >= 0 && waveform < kTableCount;
  // An unknown waveform passes a null table, so the phase still advances but nothing is added.
  process(hasTable ? tables[waveform].data() : nullptr, count);
}

void LfoGenerator::process(const double* table, int count) {
  if (power == 0) return;
  count = std::clamp(count, 0, kMaxRun);
  const double gain = std::clamp(amount + matrixGain, -1.0, 1.0);
  // A phase set from outside (or a non-finite one) is folded back so the taps stay in the table.
  if (!(phase >= 0.0 && phase <= kTableSize)) {
    // Folds the phase back into the table length T, so -10 becomes T - 10.
    phase = std::isfinite(phase) ? phase - kTableSize * std::floor(phase / kTableSize) : 0.0;
  }
  const double increment = std::isfinite(phaseIncrement) ? std::clamp(phaseIncrement, 0.0, double(kTableSize)) : 0.0;
  for (int n = 0; n < count; ++n) {
    if (table) {
      double s = 0.0;
      for (int t = 0; t < kTaps; ++t) {
        double x = t + phase - (kTaps / 2 - 1);
        if (x < 0.0) x += kTableSize;
        else if (x >= kTableSize) x -= kTableSize;
        const int i = int(x);
        const double f = x - i;
        // The kernel is read at the distance between the phase and tap t's table index, so the
        // fraction f picks the sub-sample point.
        s += sincTable[int((f + (kTaps - 1) - t) * kKernelPointsPerUnit)] * table[i];
      }
      output[n] += s * gain;
    }
    phase += increment;
    if (phase > kTableSize) {
      phase -= kTableSize;
      // The random waveform gets new steps on each cycle.
      if (waveform == 4) rebuildRandomTable();
    }
  }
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
  // The knob's rate is mapped back to 0..1 by a square root, the offset is added there, and the
  // result is squared again: a quarter of the span gives 0.5, plus 0.2 gives 0.7, and squared that
  // is 0.49 of the span.
  const double knob = std::sqrt(std::max(0.0, (rateHz - kMinRateHz) / (kMaxRateHz - kMinRateHz)));
  const double a = std::clamp(knob + x, 0.0, 1.0);
  phaseIncrement = kTableSize / clockRate * (a * a * (kMaxRateHz - kMinRateHz) + kMinRateHz);
}

void LfoGenerator::setPower(int on) {
  power = on;
  if (on == 0) output.fill(0.0);
}

void LfoGenerator::setRate(double value) {
  if (syncActive) {
    // With sync on, value is a division index, truncated and kept within the table; at 120 bpm the
    // rate is 2 Hz divided by that division.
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
}

void LfoGenerator::retrigger() {
  // pos is a percentage of the cycle, so 25 starts a quarter of the way through the table.
  phase = std::clamp(pos, 0.0, 100.0) / 100.0 * kTableSize;
}
