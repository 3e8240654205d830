// The parameter-change notification: every change of a parameter, from the editor, a host, a
// preset or the plug-in itself, is dispatched here by index range.
#include "core/Vandrel.h"

#include "core/ParameterTable.h"
#include "core/EffectParameters.h"
#include "core/ParameterGroups.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

void Vandrel::onParamChange(int index) {
  std::lock_guard<std::recursive_mutex> lock(mutex());
  const IParam* p = getParam(index);
  const double value = p ? p->value() : 0.0;
  if (index >= param::oscPower(1) && index < param::oscPower(1) + 15) {
    paramgroups::applyOscillator(engine_, wavesHandlers_, index, value);
  } else if (index >= param::kLfoBase && index < param::kRoutingBase) {
    paramgroups::applyLfo(engine_, *this, index, value);
  } else if (index >= param::kEnvelopeBase && index < param::kLfoBase) {
    paramgroups::applyEnvelope(engine_, index, value);
  } else if (index >= param::kFilterPower && index <= param::kFilterAmount) {
    paramgroups::applyFilter(engine_, index, value);
  } else if (index >= param::kMultiFxPower && index <= param::kReverbMix) {
    effectsHandler(index);
  } else if (index >= param::kRoutingBase && index < param::kMasterTranspose) {
    paramgroups::applyRouting(engine_, index, value);
  } else if (index >= param::kPartialBase && index < param::kMidiMatrixBase) {
    wavesHandlers_.partialChanged(index, engine_.noteMode == 1);
  } else if (index >= param::kMidiMatrixBase && index < param::kEnvelopeDisplay) {
    paramgroups::applyMidiMatrix(engine_, index, value);
  } else {
    generalHandler(index);
  }
}

void Vandrel::effectsHandler(int index) {
  applyEffectParameter(index, *this, *multiFx_, *delay_, *reverb_);
}

void Vandrel::generalHandler(int index) {
  IParam* p = getParam(index);
  const double value = p ? p->value() : 0.0;
  const double normalized = p ? p->getNormalized() : 0.0;
  if (paramgroups::applyGeneral(engine_, index, value, normalized)) {
    if (index == param::kOsc1PulseWidth || index == param::kOsc3RoutingPower || index == param::kOsc3Routing)
      markAllControlsDirty();
    return;
  }
  switch (index) {
  case param::kNoteMode: {
    if (paramgroups::applyNoteMode(engine_, value)) noteModeChanged();
    markAllControlsDirty();
    break;
  }
  case param::kRecord:
    recordChanged(value != 0.0);
    break;
  case param::kMidiOn:
    if (p) p->set(paramgroups::applyMidiOn(engine_, value));
    markAllControlsDirty();
    break;
  case param::kUsbActive:
    usbActiveChanged(value == 1.0);
    break;
  case param::kTune:
    if (linkActive() && value == 0.0) startTuningRun();
    break;
  default:
    if (index >= param::kEnvPowerDisplay && index <= param::kEnvRetrigDisplay)
      paramgroups::applyDisplay(engine_, *this, index);
    break;
  }
}

void Vandrel::noteModeChanged() {
  if (engine_.noteMode == 1) {
    // The engine already gave oscillators 2 and 3 oscillator 1's shape; its table goes with it.
    const bool firstUsesTable = engine_.playsWaveTable(0);
    wavesHandlers_.enterPoly(firstUsesTable);
    for (int o = 1; o < 3; ++o)
      engine_.osc[o].waveform = firstUsesTable ? ControlEngine::basicShapes(o) : engine_.osc[0].waveform;
    return;
  }
  for (int o = 1; o < 3; ++o) {
    onParamChange(param::oscWaveform(o + 1));
    const int marker = ControlEngine::basicShapes(o);
    const int waveform = std::min(getParam(param::oscWaveform(o + 1))->intValue(), marker);
    engine_.osc[o].waveform = waveform;
    if (waveform == marker) wavesHandlers_.restoreAfterPoly(o);
  }
}

void Vandrel::recordChanged(bool on) {
  if (on) {
    if (recorder_.recording()) return;
    if (!recorder_.start()) return; // buffers could not be had: "Record" stays usable
    if (!host().recordsWithTransport() && !recorder_.busy()) {
      recorder_.beginRecording();
      markAllControlsDirty();
    }
    return;
  }
  recorder_.stopRecording(getLatency(), lastSampleRate_); // skips what the host was told
  markAllControlsDirty();
}

void Vandrel::usbActiveChanged(bool on) {
  if (on && !linkStarted_.load()) {
    shared_->requestLink();
    takeHardware();
  } else if (!on && linkStarted_.load()) {
    releaseHardware();
  }
}

void Vandrel::startTuningRun() {
  dropNotes();
  tuningBusy_.store(1, std::memory_order_release);
  linkActive_.store(0, std::memory_order_release);
  try {
    std::thread([this] { tuningRun(); }).detach();
  } catch (const std::system_error& error) {
    // No run will end this one: the link plays on and "Tune" is at rest again.
    std::fprintf(stderr, "Tuning could not start: %s\n", error.what());
    getParam(param::kTune)->set(1.0);
    markAllControlsDirty();
    linkActive_.store(1, std::memory_order_release);
    tuningBusy_.store(0, std::memory_order_release);
  }
}

void Vandrel::tuningRun() {
  if (link_.streaming()) {
    tuner_.measurementCounter.store(0);
    tuner_.run();
  }
  // An interrupted run keeps the previous data, which is shared and stored only if it is a tuning.
  if (tuner_.tuningValid.load(std::memory_order_acquire)) {
    shared_->publishTuning(tuner_.data);
    settings_->saveTuningData(tuner_.data, recorder_);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    engine_.setTuning(tuner_.data);
    getParam(param::kTune)->set(1.0);
  }
  markAllControlsDirty();
  // Link active again and the run over, in one step as the cycle sees them.
  linkActive_.store(1, std::memory_order_release);
  tuningBusy_.store(0, std::memory_order_release);
}
