#include "core/Vandrel.h"

#include "core/ParameterTable.h"

#include <algorithm>

namespace {
constexpr double kControlRate = 2205.0;
} // namespace

IPlugInfo Vandrel::declaration() {
  IPlugInfo info;
  info.paramCount = param::kCount;
  info.channelIO = "1-1 2-2";
  info.presetCount = 1;
  info.name = "Ostrel";
  info.maker = "Quentra Ltd.";
  info.version = 0x10000;
  info.uniqueId = fourCharCode("Vdrl");
  info.makerId = fourCharCode("Qntr");
  info.latency = 0;
  info.isInstrument = true;
  info.receivesMidi = true;
  return info;
}

Vandrel::Vandrel() : IPlugBase(declaration()) {
  declareParameters();
  effectSampleRate_ = getSampleRate();
  makeDefaultPreset("Empty");
  allocateEffectBuffers(kInitialEffectFrames);
  lastTempo_ = 0.0;
  controlEngineCounter_ = 0;
}

Vandrel::~Vandrel() = default;

void Vandrel::declareParameters() { declareAllParameters(*this, liveMode_ != 0); }

void Vandrel::allocateEffectBuffers(int frames) {
  for (auto* pair : {&pairA_, &pairB_})
    for (auto& channel : *pair) channel.assign(frames, 0.0);
  effectFrames_ = frames;
  effectBuffersAllocated_ = true;
}

std::optional<ControllerSourceUpdate> controllerSourceUpdate(const IMidiMsg& msg) {
  switch (msg.kind()) {
  case 11:
    if (msg.data1 >= 120) return std::nullopt;
    return ControllerSourceUpdate{msg.data1 + 4, msg.data2 / 127.0};
  case 14:
    return ControllerSourceUpdate{1, (msg.data2 * 128 + msg.data1) / 8192.0 - 1.0};
  case 13:
    return ControllerSourceUpdate{3, msg.data1 / 128.0};
  default:
    return std::nullopt;
  }
}

void Vandrel::processMidiMsg(const IMidiMsg& msg) {
  std::lock_guard<std::recursive_mutex> lock(mutex());
  int kind = msg.kind();
  if (kind == 9 || kind == 8) {
    if (liveMode_) return; // the immediate note path arrives with the engine
    if (!linkActive()) return;
    if (midiQueueCount_ < kMidiQueueCapacity) midiQueue_[midiQueueCount_++] = msg;
    return;
  }
  if (auto update = controllerSourceUpdate(msg)) {
    double time = msg.offset / (effectSampleRate_ / kControlRate);
    (void)time;
    (void)update;
  }
}

void Vandrel::onParamChange(int index) {
  std::lock_guard<std::recursive_mutex> lock(mutex());
  generalHandler(index);
}

void Vandrel::generalHandler(int index) {
  const IParam* p = getParam(index);
  double value = p ? p->value() : 0.0;
  switch (index) {
  case param::kOsc1PulseWidth:
    pulseWidth_ = value / 100.0;
    break;
  case param::kNoteMode:
    noteMode_ = static_cast<int32_t>(value);
    break;
  case param::kLiveMode:
    liveMode_ = static_cast<int32_t>(value);
    break;
  default:
    break;
  }
}

void Vandrel::sampleRateChanged(double rate) {
  lastSampleRate_ = rate;
  for (int i = 0; i < param::kCount; ++i) onParamChange(i);
}

void Vandrel::transportEdge() {
  ITimeInfo time;
  getTime(time);
  lastTransportRunning_ = time.transportIsRunning;
}

void Vandrel::writeSilence(double** outputs, int frames) {
  std::fill_n(outputs[0], frames, 0.0);
  std::fill_n(outputs[1], frames, 0.0);
}

void Vandrel::processDoubleReplacing(double** inputs, double** outputs, int frames) {
  std::lock_guard<std::recursive_mutex> lock(mutex());
  ITimeInfo time;
  getTime(time);
  double rate = getSampleRate();
  if (rate != lastSampleRate_) sampleRateChanged(rate);
  if (isRenderingOffline()) {
    writeSilence(outputs, frames);
    return;
  }
  transportEdge();
  double tempo = getTempo();
  if (tempo != lastTempo_) lastTempo_ = tempo;
  writeSilence(outputs, frames);
}
