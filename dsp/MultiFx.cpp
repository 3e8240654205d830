#include "dsp/MultiFx.h"

#include "common/Rates.h"
#include "common/VectorClones.h"
#include "dsp/EffectHelpers.h"
#include "dsp/Lanes.h"
#include "dsp/LineGroups.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr double kPi = 3.14159265358979323846;
// A feedback percent becomes a gain over 100.1 rather than 100, as in the other effects, so that
// every setting stays below a gain of 1 and the recirculation always dies away.
constexpr double kFeedbackPercentPerGain = 100.1;

// Voice pairs (line pairs per channel) of a type: 1 for Flanger and Phasor.
int pairsOf(int type) { return type == MultiFx::kChorus8 ? 4 : type == MultiFx::kChorus4 ? 2 : 1; }
} // namespace

MultiFx::MultiFx(double rate) : sampleRate(validSampleRate(rate, rates::kHardwareRate)) {
  for (LfoGenerator& lfo : lfos) {
    lfo.waveform = 0;
    lfo.amount = 1.0;
    lfo.power = 1;
    lfo.clockRate = sampleRate;
  }
  setPhases();
  setRate(0.5);
  for (DelayLine& line : lines) line.setDelay(depthSamples);
  setFeedback(0.6);
}

void MultiFx::setSampleRate(double fs) {
  sampleRate = validSampleRate(fs, sampleRate);
  for (int k = 0; k < kLines; ++k) {
    lfos[k].clockRate = sampleRate;
    lfos[k].phase = lfoPhaseOffset[k] * LfoGenerator::kTableSize;
  }
}

void MultiFx::setRate(double hz) {
  for (LfoGenerator& lfo : lfos) lfo.setRateHz(hz);
}

void MultiFx::setDepth(double percent) {
  if (!std::isfinite(percent)) return;
  depthSamples = (percent / 100.0 * 140.0 + 10.0) * (sampleRate / rates::kHardwareRate);
  for (DelayLine& line : lines) line.setDelay(depthSamples);
}

void MultiFx::setFeedback(double percent) {
  const double g = (std::isfinite(percent) ? percent : 0.0) / kFeedbackPercentPerGain;
  feedback = g;
  lines[0].feedback = g;
  switch (type) {
  case kFlanger:
    // A line's output is delayed - g * input: the classic feedback comb's all-pass-like form.
    for (DelayLine& line : lines) {
      line.feedback = g;
      line.dryGain = -g;
    }
    break;
  case kPhasor:
    lines[0].dryGain = 0.0;
    lines[1].dryGain = 0.0;
    lines[1].feedback = g;
    break;
  default:
    for (DelayLine& line : lines) {
      line.feedback = g;
      line.dryGain = 0.0;
    }
    break;
  }
}

void MultiFx::setType(int t) {
  t = std::clamp(t, kFlanger, kChorus8);
  if (t == type) return;
  type = t;
  setPhases();
  if (type == kChorus4 || type == kChorus8) fillPanTables();
  setFeedback(feedback * kFeedbackPercentPerGain);
}

// The two lines of a pair are half a cycle apart; pairs are spread evenly over the first half.
void MultiFx::setPhases() {
  const int pairs = pairsOf(type);
  for (int i = 0; i < pairs; ++i) {
    lfoPhaseOffset[2 * i] = double(i) / (2 * pairs);
    lfoPhaseOffset[2 * i + 1] = double(i) / (2 * pairs) + 0.5;
  }
  for (int k = 0; k < 2 * pairs; ++k) lfos[k].phase = lfoPhaseOffset[k] * LfoGenerator::kTableSize;
}

// Positions 0 (fully left) ... N - 1 (fully right) with A^2 + B^2 = 1.
void MultiFx::fillPanTables() {
  const int positions = 2 * pairsOf(type);
  const double theta = kPi / (2.0 * (positions - 1));
  for (int k = 0; k < positions; ++k) {
    panSin[k] = std::sin(k * theta);
    panCos[k] = std::sin((positions - 1 - k) * theta);
  }
}

// The LFOs of the type's lines, four at a time where there are four.
void MultiFx::renderLfos(int n) {
  const int count = 2 * pairsOf(type);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    LfoGenerator* four[4] = {&lfos[k], &lfos[k + 1], &lfos[k + 2], &lfos[k + 3]};
    LfoGenerator::renderFour(four, n);
  }
  for (; k < count; ++k) lfos[k].render(n);
}

void MultiFx::process(int n, const double* const input[2], double* const output[2]) {
  runEffect(power, mix + mixOffset, n, kRunFrames, input, output,
            [this](int count, const double* const in[2], double* const out[2], double a) {
              processRun(count, in, out, a);
            });
}

namespace {

// output[0] += left * toLeft, then += right * rightToLeft; output[1] likewise: both taps into both
// outputs in one pass, each output adding the left tap first.
[[gnu::always_inline]] inline void accumulateTaps(double* const output[2], const double* const tap[2], double toLeft,
                                                  double rightToLeft, double leftToRight, double toRight, int n) {
  double *out0 = output[0], *out1 = output[1];
  const double *left = tap[0], *right = tap[1];
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Quad l, r, sum0, sum1;
    loadQuad(l, left + i);
    loadQuad(r, right + i);
    loadQuad(sum0, out0 + i);
    loadQuad(sum1, out1 + i);
    storeQuad(out0 + i, (sum0 + l * toLeft) + r * rightToLeft);
    storeQuad(out1 + i, (sum1 + l * leftToRight) + r * toRight);
  }
  for (; i < n; ++i) {
    out0[i] = (out0[i] + left[i] * toLeft) + right[i] * rightToLeft;
    out1[i] = (out1[i] + left[i] * leftToRight) + right[i] * toRight;
  }
}

} // namespace

// Lines 2j (left) and 2j + 1 (right) on their LFOs' runs, side by side.
void MultiFx::runPair(int j, int n, const double* const input[2], double* const output[2]) {
  const double* mod[2] = {lfos[2 * j].output.data(), lfos[2 * j + 1].output.data()};
  DelayLine* pair[2] = {&lines[2 * j], &lines[2 * j + 1]};
  processModulatedSideBySide(pair, n, mod, input, output);
}

OSTREL_VECTOR_CLONES void MultiFx::processRun(int n, const double* const input[2], double* const output[2], double a) {
  renderLfos(n);
  if (type == kFlanger || type == kPhasor) {
    double* wet[2] = {scratch[2].data(), scratch[3].data()};
    runPair(0, n, input, wet);
    for (int c = 0; c < 2; ++c) mixBlock(output[c], input[c], wet[c], a, n);
    return;
  }
  const int pairs = pairsOf(type);
  double* chain[2] = {scratch[0].data(), scratch[1].data()};
  double* spare[2] = {scratch[2].data(), scratch[3].data()};
  for (int c = 0; c < 2; ++c) {
    std::copy_n(input[c], n, chain[c]);
    scaleBlock(output[c], input[c], 1.0 - a, n);
  }
  const double share = a / pairs;
  for (int j = 0; j < pairs; ++j) {
    // Pair j works on what pair j - 1 produced.
    runPair(j, n, chain, spare);
    std::swap(chain, spare);
    // The left chain's tap sits at pan position j, the right chain's at pairs + j.
    accumulateTaps(output, chain, share * panCos[j], share * panCos[pairs + j], share * panSin[j],
                   share * panSin[pairs + j], n);
  }
}
