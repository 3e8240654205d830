/*
 * Tempo-synced echo built on two DelayLine objects. The setters clamp their inputs and push delay
 * times and filter coefficients into both lines. process passes the block through runEffect in
 * stretches of at most kWetCapacity frames to processRun, which fills the wet buffers and mixes
 * them with the dry input. setType and setLengthIndex only store their value: the delays follow on
 * the next updateTimes, and the right line's feedback on the next setFeedback.
 */
#include "dsp/DelayFx.h"

#include "common/Rates.h"
#include "common/VectorClones.h"
#include "dsp/EffectHelpers.h"
#include "dsp/Lanes.h"
#include "dsp/LineGroups.h"

#include <algorithm>
#include <cmath>

DelayFx::DelayFx(double rate) : sampleRate(validSampleRate(rate, rates::kHardwareRate)) {
  for (DelayLine& line : lines) {
    line.filterOn = true;
    line.setFilterSampleRate(sampleRate);
  }
  updateTimes();
  designFilters();
}

void DelayFx::setSampleRate(double fs) {
  sampleRate = validSampleRate(fs, sampleRate);
  for (DelayLine& line : lines) line.setFilterSampleRate(sampleRate);
}

void DelayFx::setTempo(double bpm) {
  tempo = std::isfinite(bpm) && bpm > 0.0 ? bpm : kDefaultTempo;
  updateTimes();
}

void DelayFx::setType(int t) { type = std::clamp(t, kMono, kPingPong); }

void DelayFx::setLengthIndex(int index) { lengthIndex = std::clamp(index, 0, kLengthCount - 1); }

double DelayFx::delaySamples(int c) const {
  // Example: length index 5 (0.25 of a whole note) at 120 BPM gives 4 * 2 * 0.25 = 2 Hz, so 22050
  // samples at 44100 Hz.
  const double repeatHz = (1.0 / kNoteLengths[lengthIndex]) * (std::max(tempo, kMinTempo) / 60.0) * 0.25;
  double hz = repeatHz;
  if (c == 1 && type == kStereo) hz = 0.5 * repeatHz;
  if (c == 1 && type == kPingPong) hz = 0.66 * repeatHz;
  return sampleRate / hz;
}

void DelayFx::updateTimes() {
  for (int c = 0; c < 2; ++c) lines[c].setDelay(delaySamples(c));
}

void DelayFx::setFeedback(double x) {
  // Dividing by 100.1 keeps the recirculation gain under 1 even at 100 percent (100 / 100.1 ≈
  // 0.999).
  const double g = std::clamp(std::isfinite(x) ? x : 0.0, 0.0, 100.0) / 100.1;
  lines[0].feedback = g;
  // Stereo and Ping Pong repeat less often on the right; their gains keep the decay per second
  // equal on both sides (13.2 = 0.66 * 20).
  if (type == kStereo) lines[1].feedback = g * g;
  else if (type == kPingPong) lines[1].feedback = std::pow(g, 20.0 / 13.2);
  else lines[1].feedback = g;
}

double DelayFx::cutoffLimit() const { return sampleRate * 20000.0 / rates::kHardwareRate; }

void DelayFx::setFilterType(int t) {
  filterType = std::clamp(t, 0, 2);
  designFilters();
}

void DelayFx::setCutoff(double hz) {
  if (std::isfinite(hz)) cutoff = std::min(hz, cutoffLimit());
  designFilters();
}

void DelayFx::designFilters() {
  for (DelayLine& line : lines) line.designFilters(filterType, cutoff, sampleRate);
}

void DelayFx::process(int n, const double* const input[2], double* const output[2]) {
  // runEffect clamps the wet share (mix plus its modulation offset) to 0 ... 1, and no stretch
  // exceeds the wet buffers' size.
  runEffect(power, mix + mixOffset, n, kWetCapacity, input, output,
            [this](int count, const double* const in[2], double* const out[2], double a) {
              processRun(count, in, out, a);
            });
}

OSTREL_VECTOR_CLONES void DelayFx::processRun(int n, const double* const input[2], double* const output[2], double a) {
  DelayLine* pair[2] = {&lines[0], &lines[1]};
  double* wetRun[2] = {wet[0].data(), wet[1].data()};
  // The lines write into the separate wet buffers, and the input stays readable for the mix even
  // when output is the same arrays as input.
  processPlainPairSideBySide(pair, n, input, wetRun);
  for (int c = 0; c < 2; ++c) mixBlock(output[c], input[c], wet[c].data(), a, n);
}
