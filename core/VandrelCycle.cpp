// The processing cycle, once per host block, in its fixed order, and the hardware ownership that
// it checks every block.
#include "common/Rates.h"
#include "core/Vandrel.h"

#include "dsp/DelayFx.h"
#include "dsp/MultiFx.h"
#include "dsp/ReverbFx.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

void Vandrel::writeSilence(double** outputs, int frames) {
  std::fill_n(outputs[0], frames, 0.0);
  std::fill_n(outputs[1], frames, 0.0);
}

void Vandrel::sampleRateChanged(double rate) {
  lastSampleRate_ = rate;
  outputFilter_.build(rate);
  kernel_.build(rate);
  aligner_.setHostRate(rate);
  aligner_.eventDelay = ControlEngine::eventDelay(rate) * rates::kHardwareRate / rate;
  engine_.master.envelope.rate = rate;
  delay_->setSampleRate(rate);
  reverb_->setSampleRate(rate);
  multiFx_->setSampleRate(rate);
  // Every parameter again at the new rate, except the display parameters: they only mirror the
  // selected envelope and LFO, whose own parameters are re-applied here, and writing a mirror back
  // would put its stale copy over a unit that a host or a restore changed directly.
  for (int i = 0; i < param::kCount; ++i)
    if (i < param::kEnvPowerDisplay || i > param::kEnvRetrigDisplay) onParamChange(i);
}

void Vandrel::transportEdge() {
  ITimeInfo time;
  getTime(time);
  if (time.transportIsRunning && !lastTransportRunning_) {
    engine_.transportStarted();
    if (recorder_.armed()) {
      if (!recorder_.busy()) recorder_.beginRecording();
      markAllControlsDirty();
    }
  }
  lastTransportRunning_ = time.transportIsRunning;
  // Without a transport to wait for (the standalone program), a take asked for while the writer
  // was still busy with the last one begins as soon as the writer is done.
  if (!host().recordsWithTransport() && recorder_.armed() && !recorder_.busy() && recorder_.beginRecording())
    markAllControlsDirty();
}

void Vandrel::processDoubleReplacing(double** inputs, double** outputs, int frames) {
  std::lock_guard<std::recursive_mutex> lock(mutex());
  if (frames <= 0 || !outputs || !outputs[0] || !outputs[1]) return;
  ITimeInfo time;
  getTime(time);
  const double rate = getSampleRate();
  const double hardwareSamples = rates::kHardwareRate / rate * frames;
  if (rate != lastSampleRate_) sampleRateChanged(rate);
  if (isRenderingOffline()) {
    writeSilence(outputs, frames);
    return;
  }
  transportEdge();

  aligner_.noteBlockSize(hardwareSamples);
  AlignerLinkState state = alignerLinkState(link_);
  state.streaming = link_.streaming() && linkActive();
  state.controlAhead = engine_.carry;
  const AlignResult aligned = aligner_.alignBlock(hardwareSamples, state);
  link_.requestFrameSkip(aligned.skipFrames);
  const int demand = aligned.demand;
  if (demand > state.sampleRingLength / 2 && link_.resizeBuffers(demand, aligner_.readPosition)) allocateEffectBuffers(2 * demand);
  // A host block longer than twice the demand (very high rates) still needs whole work buffers.
  if (frames > effectFrames_) allocateEffectBuffers(frames);

  const double tempo = getTempo();
  if (tempo != lastTempo_) {
    lastTempo_ = tempo;
    engine_.setTempo(tempo);
    delay_->setTempo(tempo);
  }

  // The master gain is applied before the output filter, so its delay line leaves the filter's own
  // delay out; the host hears both.
  if (aligner_.updateLatency(engine_.liveMode ? 0 : frames))
    setLatency(static_cast<int>(aligner_.latency) + OutputFilter::kGroupDelay);
  engine_.master.followDelay(aligner_.gainDelay(), frames);

  checkOwnership();

  // The engine's control runs at the unit's pace, as the audio is read.
  const double controlSamples = hardwareSamples * (1.0 + aligner_.readCorrection());
  const int rows = engine_.rowsForBlock(controlSamples);
  postDueControllers(frames, rows);
  if (linkActive()) {
    const int dueNotes = takeDueNotes(frames, rows);
    engine_.applyMidiMatrix();
    multiFx_->setMixOffset(engine_.effectMixOffset[0]);
    delay_->setMixOffset(engine_.effectMixOffset[1]);
    reverb_->setMixOffset(engine_.effectMixOffset[2]);
    wavesHandlers_.serviceUploads();
    frameRing_.holdFrames(aligned.holdFrames);
    engine_.renderBlock(controlSamples, midiQueue_.data(), engine_.liveMode ? 0 : dueNotes, rate);
    std::copy(midiQueue_.begin() + dueNotes, midiQueue_.begin() + midiQueueCount_, midiQueue_.begin());
    midiQueueCount_ -= dueNotes;
  }

  if (link_.streaming() && linkActive()) {
    renderAudio(frames);
    lowPass(frames);
    runEffects(frames, pairB_[0].data(), outputs);
    if (recorder_.recording()) recorder_.appendBlock(outputs, frames);
  } else {
    writeSilence(outputs, frames);
  }
}

void Vandrel::checkOwnership() {
  if (shared_->ownsLink()) {
    if (!linkStarted_.load() && !link_.linkThreadRunning()) takeHardware();
    // The first tuning run waits a second after the link was taken, without holding up a block.
    if (tuneCheckAt_ >= 0 && nowMs() >= tuneCheckAt_) {
      tuneCheckAt_ = -1;
      if (link_.streaming() && tuningDataMissing_) {
        getParam(param::kTune)->set(0.0);
        onParamChange(param::kTune);
        markAllControlsDirty();
        tuningDataMissing_ = false;
      }
    }
  } else if (link_.streaming()) {
    // Another instance owns the link now.
    stopLink();
    getParam(param::kUsbActive)->set(0.0);
  }
}

void Vandrel::takeHardware() {
  std::lock_guard<std::recursive_mutex> lock(mutex());
  if (!shared_->ownsLink() || linkStarted_.load() || link_.linkThreadRunning()) return;
  linkActive_.store(1, std::memory_order_release);
  linkStarted_.store(true);
  link_.startLinkThread();
  getParam(param::kUsbActive)->set(1.0);
  markAllControlsDirty();
  // The running instances' tuning, when the block holds one; otherwise this instance's own, and
  // without that the automatic tuning run follows.
  TuningData shared;
  shared_->loadTuning(shared);
  if (isTuning(shared)) {
    tuner_.data = shared;
    tuner_.tuningValid.store(true, std::memory_order_release);
  }
  if (!tuner_.tuningValid.load(std::memory_order_acquire)) tuningDataMissing_ = true;
  engine_.setTuning(tuner_.data);
  char folder[SharedBlock::kFolderFieldSize] = {};
  shared_->loadFolderField(folder);
  recorder_.setFolder(folder, SharedBlock::kFolderFieldSize - 1);
  recorder_.checkFolder();
  recorder_.chooseFileName();
  if (tuningDataMissing_) tuneCheckAt_ = nowMs() + 1000;
}

// Nothing sounds on: "MIDI On" goes off and the engine lets go of every note it held.
void Vandrel::dropNotes() {
  getParam(param::kMidiOn)->set(0.0);
  markAllControlsDirty();
  engine_.noteHeld = false;
  engine_.releaseAll(nullptr);
}

void Vandrel::stopLink() {
  dropNotes();
  if (linkStarted_.load()) link_.requestStop();
  linkStarted_.store(false);
  linkActive_.store(0, std::memory_order_release);
}

void Vandrel::releaseHardware() {
  std::lock_guard<std::recursive_mutex> lock(mutex());
  stopLink();
  getParam(param::kUsbActive)->set(0.0);
  shared_->giveUpLink();
}
