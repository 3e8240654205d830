// The audio read-out: the master gain computed at the host rate and delayed by the reported
// latency, and the hardware's audio resampled to the host rate into effect pair A.
#include "common/Rates.h"
#include "core/Vandrel.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kControlRate = rates::kControlRate;
constexpr double kHardwareRate = rates::kHardwareRate;
} // namespace

// What the two master amp routing slots add at a position of the modulation history.
double Vandrel::routedMasterGain(int historyPos) const {
  double g = 0.0;
  for (int slot = 0; slot < 2; ++slot) {
    const int source = static_cast<int>(engine_.routing.source[slot][RoutingTable::kMasterAmp]);
    const double amount = engine_.routing.amount[slot][RoutingTable::kMasterAmp] / 512.0;
    if (source < 0 || source >= 8 || amount == 0.0) continue;
    const double history = engine_.modulationHistory[source][historyPos];
    if (source < 4)
      g += amount * history * (engine_.envelopes[source].amount + engine_.envelopes[source].matrixAmount);
    else
      g += amount * history;
  }
  return g;
}

void Vandrel::masterGain(int count) {
  const double rate = lastSampleRate_ > 0 ? lastSampleRate_ : kHardwareRate;
  const double step = kControlRate / rate;
  double historyPos = engine_.historyWriteIndex - count * step;
  if (historyPos < 0) historyPos += ControlEngine::kHistoryLength;
  if (historyPos < 0) historyPos = 0;
  const double amplitude = getParam(param::kMasterAmplitude)->value() / 100.0;
  const bool mono = engine_.noteMode == 0;

  // A trigger placed beyond this block (a note whose row the engine rendered ahead) waits for its
  // own block.
  MasterTrigger trigger = engine_.masterTrigger;
  if (trigger.kind != MasterTrigger::kNone && trigger.position >= count) {
    engine_.masterTrigger.position -= count;
    trigger = {};
  } else {
    engine_.masterTrigger = {};
  }
  const int split = trigger.kind == MasterTrigger::kNone ? count : std::clamp(trigger.position, 0, count);
  // Parts fit the envelope's run and the matrix row (which counts hardware samples).
  const int chunk = std::max(1, std::min(EnvelopeGenerator::kMaxRun,
                                         static_cast<int>(MidiMatrix::kRowLength * rate / kHardwareRate) - 1));
  const double hardwarePerHost = kHardwareRate / rate;

  int position = 0;
  while (position < count) {
    if (position == split && trigger.kind != MasterTrigger::kNone) {
      if (trigger.kind == MasterTrigger::kAttack)
        engine_.masterEnvelope.setStage(EnvelopeGenerator::kAttack);
      else
        engine_.masterEnvelope.noteOff();
    }
    const int end = position < split ? split : count;
    const int n = std::min(chunk, end - position);
    engine_.masterEnvelope.process(n);
    const int rowStart = static_cast<int>(position * hardwarePerHost);
    const int rowLength = std::clamp(static_cast<int>(std::ceil(n * hardwarePerHost)) + 1, 1, MidiMatrix::kRowLength);
    const double* ampRow = engine_.midiMatrix.fillRow(MidiMatrix::kAmp, rowStart, rowLength, false);
    const double* envelope = engine_.masterEnvelope.output.data();
    const bool silentStart = envelope[0] == 0.0;
    for (int i = 0; i < n; ++i) {
      const int h = static_cast<int>(historyPos);
      double g = amplitude + routedMasterGain(h);
      g += ampRow[std::min(static_cast<int>(i * hardwarePerHost), rowLength - 1)];
      if (mono)
        g = std::clamp(g * envelope[i], 0.0, 1.0);
      else
        g = silentStart ? 0.0 : std::clamp(g, 0.0, 1.0);
      aligner_.writeGain(g);
      historyPos += step;
      if (historyPos >= ControlEngine::kHistoryLength) historyPos -= ControlEngine::kHistoryLength;
    }
    position += n;
  }
  // "Amp" events beyond the block are the next block's.
  engine_.midiMatrix.shiftEvents(MidiMatrix::kAmp, static_cast<int>(count * hardwarePerHost));
}

void Vandrel::renderAudio(int count) {
  masterGain(count);
  const int32_t* ring = link_.sampleRing();
  const int32_t length = link_.sampleRingLength();
  const double rate = lastSampleRate_ > 0 ? lastSampleRate_ : kHardwareRate;
  const double advance = kHardwareRate / rate * (1.0 + aligner_.readCorrection());
  const double amplitude = getParam(param::kMasterAmplitude)->value() / 100.0;
  const double masterAmount = engine_.masterEnvelope.amount;
  const bool mono = engine_.noteMode == 0;
  double& read = aligner_.readPosition;
  for (int i = 0; i < count; ++i) {
    const double delayed = aligner_.readGain();
    const double gain = (mono ? delayed * masterAmount : amplitude) * 2.0;
    const double sample =
        aligner_.crossfadeRunning() ? aligner_.nextCrossfadeValue() : kernel_.interpolate(ring, length, read);
    pairA_[0][i] = pairA_[1][i] = sample * gain;
    read += advance;
    if (read >= length) read = std::max(0.0, read - length);
  }
}

void Vandrel::lowPass(int count) {
  const double* a[2] = {pairA_[0].data(), pairA_[1].data()};
  double* b[2] = {pairB_[0].data(), pairB_[1].data()};
  outputFilter_.process(count, a, b);
}
