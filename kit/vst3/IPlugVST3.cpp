#include "kit/vst3/IPlugVST3.h"

#include "kit/IGraphics.h"
#include "kit/IPluginState.h"
#include "kit/vst3/IPlugVST3View.h"
#include "kit/vst3/VstStrings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vst3;

namespace {
constexpr int32_t kMaxBlock = 1 << 20;
constexpr int kPitchBendMax = 16383;
constexpr const char* kUndeclaredTitle = "Reserved";

int toByte(double normalized) { return static_cast<int>(std::lround(std::clamp(normalized, 0.0, 1.0) * 127.0)); }

bool isStereo(const uint64_t* arrangements, int32_t count) {
  return count == 1 && arrangements && arrangements[0] == kSpeakerArrStereo;
}

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The editor's value text for any value of the parameter.
std::string valueTextFor(const IParam& param, double value) {
  IParam probe = param;
  probe.set(value);
  return probe.valueText();
}

// Reads exactly `size` bytes; hosts' streams may hand them out in pieces and report the end of the
// stream as success with zero bytes.
bool readAll(IBStream* stream, char* data, int32_t size) {
  int32_t done = 0;
  while (done < size) {
    int32_t got = 0;
    if (stream->read(data + done, size - done, &got) != kResultOk || got <= 0) return false;
    done += std::min(got, size - done);
  }
  return true;
}

// A channel the host gave no buffer for counts as silent.
template <class Sample> bool isZero(const Sample* samples, int frames) {
  return !samples || std::all_of(samples, samples + frames, [](Sample x) { return x == Sample(0); });
}

bool writeAll(IBStream* stream, char* data, int32_t size) {
  int32_t done = 0;
  while (done < size) {
    int32_t put = 0;
    if (stream->write(data + done, size - done, &put) != kResultOk || put <= 0) return false;
    done += std::min(put, size - done);
  }
  return true;
}
} // namespace

IPlugVST3::IPlugVST3(std::unique_ptr<IPlugBase> plug)
    : plug_(std::move(plug)), editing_(plug_->paramCount(), false),
      hostKnows_(std::make_unique<std::atomic<double>[]>(plug_->paramCount())), declared_(plug_->paramCount()),
      midi_(kMaxMidiPerBlock) {
  for (int c = 0; c < kMidiChannels; ++c) proxyValues_[c * kProxyControllers + kPitchBend] = 0.5;
  edits_.reserve(paramCount());
  {
    std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
    knowCurrentValues();
    declarationsChanged();
  }
  syncPrograms();
  // The plug-in was built playing its first program; a host that reads the declared defaults
  // until told otherwise learns the values at the first delivery.
  requestRestart(kParamValuesChanged);
  plug_->attachHost(this);
}

IPlugVST3::~IPlugVST3() {
  componentTerminate();
  offerRunLoop(nullptr);
  plug_->attachHost(nullptr);
}

void IPlugVST3::offerRunLoop(IRunLoop* loop) {
  if (loop) loop->addRef();
  if (offeredRunLoop_) offeredRunLoop_->release();
  offeredRunLoop_ = loop;
}

// FUnknown ----------------------------------------------------------------------------------------

tresult IPlugVST3::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  IComponent* component = this;
  if (sameId(iid, FUnknown::iid) || sameId(iid, IPluginBase::iid) || sameId(iid, IComponent::iid))
    *obj = component;
  else if (sameId(iid, IAudioProcessor::iid))
    *obj = static_cast<IAudioProcessor*>(this);
  else if (sameId(iid, IEditController::iid))
    *obj = static_cast<IEditController*>(this);
  else if (sameId(iid, IMidiMapping::iid))
    *obj = static_cast<IMidiMapping*>(this);
  else if (sameId(iid, IProcessContextRequirements::iid))
    *obj = static_cast<IProcessContextRequirements*>(this);
  else if (sameId(iid, IUnitInfo::iid))
    *obj = static_cast<IUnitInfo*>(this);
  else {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32_t IPlugVST3::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t IPlugVST3::release() {
  uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

// Lifetime ----------------------------------------------------------------------------------------

// Hosts differ: some initialize and terminate the one object once, others once per interface.
// The run loop that delivers notifications with no editor open comes from the context, else from
// the one the host offered the factory.
tresult IPlugVST3::componentInitialize(FUnknown* context) {
  if (initialized_) return kResultOk;
  initialized_ = true;
  userInterfaceThread_ = std::this_thread::get_id();
  if (context) {
    context->addRef();
    hostContext_ = context;
    runLoop_ = queryAs<IRunLoop>(context);
  }
  if (!runLoop_ && offeredRunLoop_) {
    runLoop_ = offeredRunLoop_;
    runLoop_->addRef();
  }
  if (runLoop_) runLoop_->registerTimer(&notifyTimer_, kNotifyIntervalMs);
  return kResultOk;
}

tresult IPlugVST3::componentTerminate() {
  if (!initialized_) return kResultOk;
  initialized_ = false;
  if (runLoop_) {
    runLoop_->unregisterTimer(&notifyTimer_);
    runLoop_->release();
    runLoop_ = nullptr;
  }
  if (hostContext_) hostContext_->release();
  hostContext_ = nullptr;
  setComponentHandler(nullptr);
  return kResultOk;
}

// Buses -------------------------------------------------------------------------------------------

tresult IPlugVST3::getControllerClassId(char*) { return kNotImplemented; }

tresult IPlugVST3::setIoMode(int32_t) { return kNotImplemented; }

int32_t IPlugVST3::getBusCount(int32_t type, int32_t dir) {
  if (type == kAudio) return (dir == kInput || dir == kOutput) ? 1 : 0;
  if (type == kEvent) return dir == kInput ? 1 : 0;
  return 0;
}

tresult IPlugVST3::getBusInfo(int32_t type, int32_t dir, int32_t index, BusInfo* bus) {
  if (!bus || index != 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
  bus->mediaType = type;
  bus->direction = dir;
  if (type == kEvent) {
    bus->channelCount = kMidiChannels;
    copyText(bus->name, 128, "MIDI Input");
    bus->busType = kMain;
    bus->flags = BusInfo::kDefaultActive;
  } else if (dir == kInput) {
    // The plug-in never reads its audio input, so it is offered as an auxiliary bus that hosts
    // need not connect.
    bus->channelCount = 2;
    copyText(bus->name, 128, "Main Input");
    bus->busType = kAux;
    bus->flags = 0;
  } else {
    bus->channelCount = 2;
    copyText(bus->name, 128, "Output");
    bus->busType = kMain;
    bus->flags = BusInfo::kDefaultActive;
  }
  return kResultTrue;
}

tresult IPlugVST3::getRoutingInfo(RoutingInfo*, RoutingInfo*) { return kNotImplemented; }

tresult IPlugVST3::activateBus(int32_t type, int32_t dir, int32_t index, TBool) {
  return index == 0 && index < getBusCount(type, dir) ? kResultOk : kInvalidArgument;
}

tresult IPlugVST3::setActive(TBool) {
  flushHostNotifications();
  return kResultOk;
}

tresult IPlugVST3::setBusArrangements(uint64_t* inputs, int32_t numIns, uint64_t* outputs, int32_t numOuts) {
  bool inputOk = numIns == 0 || isStereo(inputs, numIns);
  return inputOk && isStereo(outputs, numOuts) ? kResultTrue : kResultFalse;
}

tresult IPlugVST3::getBusArrangement(int32_t dir, int32_t index, uint64_t* arr) {
  if (!arr || index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
  *arr = kSpeakerArrStereo;
  return kResultTrue;
}

// Processing --------------------------------------------------------------------------------------

tresult IPlugVST3::canProcessSampleSize(int32_t size) {
  return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

uint32_t IPlugVST3::getLatencySamples() { return static_cast<uint32_t>(std::max(0, plug_->getLatency())); }

// The only place the processing buffers grow: process() never allocates.
tresult IPlugVST3::setupProcessing(ProcessSetup* setup) {
  if (!setup || !(setup->sampleRate > 0.0) || !std::isfinite(setup->sampleRate) ||
      setup->maxSamplesPerBlock <= 0 || setup->maxSamplesPerBlock > kMaxBlock)
    return kInvalidArgument;
  std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
  plug_->setSampleRate(setup->sampleRate);
  plug_->setBlockSize(setup->maxSamplesPerBlock);
  processMode_.store(setup->processMode, std::memory_order_relaxed);
  maxBlock_ = setup->maxSamplesPerBlock;
  if (maxBlock_ > capacity_) {
    capacity_ = setup->maxSamplesPerBlock;
    for (auto& channel : scratch_) channel.assign(capacity_, 0.0);
    zeros_.assign(capacity_, 0.0);
  }
  return kResultOk;
}

tresult IPlugVST3::setProcessing(TBool) { return kResultOk; }

uint32_t IPlugVST3::getTailSamples() { return kInfiniteTail; } // the hardware keeps sounding

uint32_t IPlugVST3::getProcessContextRequirements() {
  using R = IProcessContextRequirements;
  return R::kNeedProjectTimeMusic | R::kNeedBarPositionMusic | R::kNeedCycleMusic | R::kNeedTempo |
         R::kNeedTimeSignature | R::kNeedTransportState;
}

tresult IPlugVST3::process(ProcessData* data) {
  if (!data) return kInvalidArgument;
  int frames = std::clamp(data->numSamples, 0, kMaxBlock);
  processMode_.store(data->processMode, std::memory_order_relaxed);
  hasContext_ = data->processContext != nullptr;
  if (hasContext_) context_ = *data->processContext;
  chunkStart_ = 0;
  midiCount_ = 0;
  midiNext_ = 0;
  readParameterChanges(data->inputParameterChanges, frames);
  readEvents(data->inputEvents, frames);
  // Controllers were collected first, so at one offset they reach the plug-in before the notes
  // they are meant to shape.
  std::sort(midi_.begin(), midi_.begin() + midiCount_, [](const PendingMidi& a, const PendingMidi& b) {
    return a.msg.offset != b.msg.offset ? a.msg.offset < b.msg.offset : a.order < b.order;
  });
  if (frames == 0 || maxBlock_ == 0) { // a parameter flush, or a host that skipped setupProcessing
    deliverMidiBefore(frames + 1, 0);
    silence(*data, frames);
    return kResultOk;
  }
  render(*data, frames);
  return kResultOk;
}

void IPlugVST3::render(ProcessData& data, int frames) {
  AudioBusBuffers* out = data.numOutputs > 0 ? data.outputs : nullptr;
  bool wide = data.symbolicSampleSize == kSample64;
  bool hasChannels = out && (wide ? out->channelBuffers64 != nullptr : out->channelBuffers32 != nullptr);
  int channels = hasChannels ? std::clamp(out->numChannels, 0, 2) : 0;
  silence(data, frames); // channels beyond the stereo pair, and other buses
  for (int start = 0; start < frames; start += maxBlock_) {
    int n = std::min(maxBlock_, frames - start);
    chunkStart_ = start;
    deliverMidiBefore(start + n, start);
    double* outs[2] = {scratch_[0].data(), scratch_[1].data()};
    if (wide)
      for (int c = 0; c < channels; ++c)
        if (out->channelBuffers64[c]) outs[c] = out->channelBuffers64[c] + start;
    double* ins[2] = {zeros_.data(), zeros_.data()};
    plug_->processDoubleReplacing(ins, outs, n);
    if (!wide)
      for (int c = 0; c < channels; ++c)
        if (float* dst = out->channelBuffers32[c])
          for (int i = 0; i < n; ++i) dst[start + i] = static_cast<float>(outs[c][i]);
  }
  // Hosts may skip the work behind a channel flagged silent; the flag is set exactly when every
  // sample of the block is zero (no hardware streaming, offline rendering, a tuning run).
  if (out)
    for (int c = 0; c < channels; ++c) {
      bool zero = wide ? isZero(out->channelBuffers64[c], frames) : isZero(out->channelBuffers32[c], frames);
      if (!zero) out->silenceFlags &= ~(uint64_t{1} << c);
    }
}

void IPlugVST3::silence(ProcessData& data, int frames) {
  if (!data.outputs) return;
  bool wide = data.symbolicSampleSize == kSample64;
  for (int b = 0; b < data.numOutputs; ++b) {
    AudioBusBuffers& bus = data.outputs[b];
    int channels = std::clamp(bus.numChannels, 0, 64);
    bus.silenceFlags = channels == 64 ? ~uint64_t{0} : (uint64_t{1} << channels) - 1;
    if (wide ? !bus.channelBuffers64 : !bus.channelBuffers32) continue;
    for (int c = 0; c < bus.numChannels; ++c) {
      if (wide && bus.channelBuffers64[c]) std::fill_n(bus.channelBuffers64[c], frames, 0.0);
      if (!wide && bus.channelBuffers32[c]) std::fill_n(bus.channelBuffers32[c], frames, 0.0f);
    }
  }
}

void IPlugVST3::deliverMidiBefore(int end, int chunkStart) {
  for (; midiNext_ < static_cast<size_t>(midiCount_) && midi_[midiNext_].msg.offset < end; ++midiNext_) {
    IMidiMsg msg = midi_[midiNext_].msg;
    msg.offset -= chunkStart;
    plug_->processMidiMsg(msg);
  }
}

void IPlugVST3::pushMidi(int offset, int frames, int status, int data1, int data2) {
  if (midiCount_ >= kMaxMidiPerBlock) return;
  PendingMidi& entry = midi_[midiCount_];
  entry.msg.offset = std::clamp(offset, 0, std::max(0, frames - 1));
  entry.msg.status = static_cast<uint8_t>(status);
  entry.msg.data1 = static_cast<uint8_t>(data1);
  entry.msg.data2 = static_cast<uint8_t>(data2);
  entry.order = midiCount_++;
}

// Plug-in parameters take the last value of their queue before the block; proxy parameters become
// one MIDI message per point, at its offset.
void IPlugVST3::readParameterChanges(IParameterChanges* changes, int frames) {
  if (!changes) return;
  int32_t count = changes->getParameterCount();
  for (int32_t q = 0; q < count; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue) continue;
    ParamID id = queue->getParameterId();
    int32_t points = queue->getPointCount();
    if (id == kProgramParamId) {
      int32_t offset = 0;
      double value = 0.0;
      if (points > 0 && queue->getPoint(points - 1, &offset, &value) == kResultOk && std::isfinite(value)) {
        int k = programAt(value);
        if (k != currentProgram_.load(std::memory_order_acquire)) plug_->requestProgram(k);
      }
      continue;
    }
    if (id < static_cast<ParamID>(paramCount())) {
      int32_t offset = 0;
      double value = 0.0;
      if (points > 0 && queue->getPoint(points - 1, &offset, &value) == kResultOk) applyHostValue(id, value);
      continue;
    }
    if (!isProxy(id)) continue;
    int proxy = static_cast<int>(id - kProxyBase);
    int channel = proxy / kProxyControllers;
    int controller = proxy % kProxyControllers;
    for (int32_t p = 0; p < points; ++p) {
      int32_t offset = 0;
      double value = 0.0;
      if (queue->getPoint(p, &offset, &value) != kResultOk || !std::isfinite(value)) continue;
      value = std::clamp(value, 0.0, 1.0);
      proxyValues_[proxy].store(value, std::memory_order_relaxed);
      if (controller == kPitchBend) {
        int bend = static_cast<int>(std::lround(value * kPitchBendMax));
        pushMidi(offset, frames, 0xE0 | channel, bend & 0x7F, bend >> 7);
      } else if (controller == kAfterTouch) {
        pushMidi(offset, frames, 0xD0 | channel, toByte(value), 0);
      } else {
        pushMidi(offset, frames, 0xB0 | channel, controller, toByte(value));
      }
    }
  }
}

void IPlugVST3::readEvents(IEventList* events, int frames) {
  if (!events) return;
  int32_t count = events->getEventCount();
  for (int32_t i = 0; i < count; ++i) {
    Event e{};
    if (events->getEvent(i, &e) != kResultOk || e.busIndex != 0) continue;
    switch (e.type) {
    case Event::kNoteOnEvent: {
      const NoteOnEvent& n = e.noteOn;
      if (n.channel < 0 || n.channel > 15 || n.pitch < 0 || n.pitch > 127) break;
      // Velocity 0 would read as a note-off to the MIDI entry: the softest note-on is 1.
      int velocity = std::isfinite(n.velocity) ? std::max(1, toByte(n.velocity)) : 1;
      pushMidi(e.sampleOffset, frames, 0x90 | n.channel, n.pitch, velocity);
      break;
    }
    case Event::kNoteOffEvent: {
      const NoteOffEvent& n = e.noteOff;
      if (n.channel < 0 || n.channel > 15 || n.pitch < 0 || n.pitch > 127) break;
      pushMidi(e.sampleOffset, frames, 0x80 | n.channel, n.pitch, std::isfinite(n.velocity) ? toByte(n.velocity) : 0);
      break;
    }
    case Event::kPolyPressureEvent: {
      const PolyPressureEvent& p = e.polyPressure;
      if (p.channel < 0 || p.channel > 15 || p.pitch < 0 || p.pitch > 127 || !std::isfinite(p.pressure)) break;
      pushMidi(e.sampleOffset, frames, 0xA0 | p.channel, p.pitch, toByte(p.pressure));
      break;
    }
    default:
      break;
    }
  }
}

// A value that does not change the parameter is not notified again: the combined object sees the
// host's changes twice (setParamNormalized, then the same value in process). Either way the host
// knows the value now.
void IPlugVST3::applyHostValue(int index, double normalized) {
  IParam* param = plug_->getParam(index);
  if (!param || !std::isfinite(normalized)) return;
  normalized = std::clamp(normalized, 0.0, 1.0);
  std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
  if (param->fromNormalized(normalized) != param->value()) plug_->setParameterFromHost(index, normalized);
  hostKnows_[index].store(param->getNormalized(), std::memory_order_relaxed);
}

// Host queries ------------------------------------------------------------------------------------

void IPlugVST3::getTime(ITimeInfo& info) {
  if (!hasContext_) return;
  const ProcessContext& c = context_;
  double rate = plug_->getSampleRate();
  info.samplePos = static_cast<double>(c.projectTimeSamples + chunkStart_);
  if (c.state & ProcessContext::kTempoValid) info.tempo = getTempo();
  if (c.state & ProcessContext::kProjectTimeMusicValid)
    info.ppqPos = c.projectTimeMusic + chunkStart_ / rate * info.tempo / 60.0;
  if (c.state & ProcessContext::kBarPositionValid) info.lastBar = c.barPositionMusic;
  if (c.state & ProcessContext::kCycleValid) {
    info.cycleStart = c.cycleStartMusic;
    info.cycleEnd = c.cycleEndMusic;
  }
  if ((c.state & ProcessContext::kTimeSigValid) && c.timeSigNumerator > 0 && c.timeSigDenominator > 0) {
    info.numerator = c.timeSigNumerator;
    info.denominator = c.timeSigDenominator;
  }
  info.transportIsRunning = (c.state & ProcessContext::kPlaying) != 0;
  info.transportLoopEnabled = (c.state & ProcessContext::kCycleActive) != 0;
}

double IPlugVST3::getTempo() {
  bool valid = hasContext_ && (context_.state & ProcessContext::kTempoValid) && std::isfinite(context_.tempo) &&
               context_.tempo > 0.0;
  return valid ? context_.tempo : 120.0;
}

bool IPlugVST3::isRenderingOffline() { return processMode_.load(std::memory_order_relaxed) == kOffline; }

// What the plug-in tells the host ------------------------------------------------------------------

// Editor changes arrive on the user-interface thread, where the host takes them directly. A change
// outside a begin/end gesture is wrapped in one, since hosts record automation only inside them.
void IPlugVST3::beginInformHostOfParamChange(int index) {
  if (index < 0 || index >= paramCount() || editing_[index]) return;
  editing_[index] = true;
  if (componentHandler_) componentHandler_->beginEdit(index);
}

void IPlugVST3::informHostOfParamChange(int index, double normalized) {
  if (index < 0 || index >= paramCount() || !componentHandler_) return;
  hostKnows_[index].store(normalized, std::memory_order_relaxed);
  bool inGesture = editing_[index];
  if (!inGesture) componentHandler_->beginEdit(index);
  componentHandler_->performEdit(index, normalized);
  if (!inGesture) componentHandler_->endEdit(index);
}

void IPlugVST3::endInformHostOfParamChange(int index) {
  if (index < 0 || index >= paramCount() || !editing_[index]) return;
  editing_[index] = false;
  if (componentHandler_) componentHandler_->endEdit(index);
}

// These may come from the audio thread, where the host must not be called: they wait for the next
// flush on the user-interface thread.
void IPlugVST3::informHostOfProgramChange() { requestRestart(kParamValuesChanged); }

void IPlugVST3::informHostOfProgramListChange() { programListChanged_.store(true, std::memory_order_release); }

void IPlugVST3::latencyChanged(int) { requestRestart(kLatencyChanged); }

void IPlugVST3::requestRestart(int32_t flags) { pendingRestart_.fetch_or(flags, std::memory_order_acq_rel); }

bool IPlugVST3::onUserInterfaceThread() const {
  return userInterfaceThread_ == std::thread::id() || userInterfaceThread_ == std::this_thread::get_id();
}

IPlugVST3::Declaration IPlugVST3::declarationOf(const IParam& param) {
  return {param.kind(), param.minimum(), param.maximum(), param.step(), param.displayTextCount()};
}

void IPlugVST3::knowCurrentValues() {
  for (int i = 0; i < paramCount(); ++i)
    hostKnows_[i].store(plug_->getParam(i)->getNormalized(), std::memory_order_relaxed);
}

// A parameter re-declared in another form (an LFO rate switching between Hz and tempo divisions)
// has new steps, texts and unit for the host.
bool IPlugVST3::declarationsChanged() {
  bool changed = false;
  for (int i = 0; i < paramCount(); ++i) {
    Declaration now = declarationOf(*plug_->getParam(i));
    if (now == declared_[i]) continue;
    declared_[i] = now;
    changed = true;
  }
  return changed;
}

// Values the plug-in set itself (a handler mirroring another parameter, the link's state, a
// note lighting "MIDI On", the editor's direct path) that the host has not heard of.
void IPlugVST3::collectPluginEdits() {
  for (int i = 0; i < paramCount(); ++i) {
    double now = plug_->getParam(i)->getNormalized();
    if (now == hostKnows_[i].load(std::memory_order_relaxed)) continue;
    hostKnows_[i].store(now, std::memory_order_relaxed);
    edits_.emplace_back(i, now);
  }
}

// The host is called with the plug-in lock released: it may take its own processing lock.
void IPlugVST3::flushHostNotifications() {
  if (flushing_) return; // a host that reactivates the object inside restartComponent
  flushing_ = true;
  plug_->onIdle();
  syncPrograms();
  if (componentHandler_) {
    int32_t flags = pendingRestart_.exchange(0, std::memory_order_acq_rel);
    bool listChanged = programListChanged_.exchange(false, std::memory_order_acq_rel);
    if (listChanged) flags |= kParamTitlesChanged | kParamValuesChanged; // the program parameter's steps
    edits_.clear();
    {
      std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
      if (declarationsChanged()) flags |= kParamTitlesChanged;
      if (flags & kParamValuesChanged)
        knowCurrentValues(); // the host reads every value again
      else
        collectPluginEdits();
    }
    for (auto [index, value] : edits_) informHostOfParamChange(index, value);
    if (flags) componentHandler_->restartComponent(flags);
    if (listChanged) {
      if (auto* units = queryAs<IUnitHandler>(componentHandler_)) {
        units->notifyProgramListChange(kProgramListId, -1);
        units->release();
      }
    }
  }
  flushing_ = false;
}

// State -------------------------------------------------------------------------------------------

// The state (kit/IPluginState.h): every parameter's value, the program's name as the panel shows
// it and its position in the list, behind a versioned header. Written from the stream's current
// position: hosts may hand over a stream that already holds their own header.
tresult IPlugVST3::componentGetState(IBStream* state) {
  if (!state) return kInvalidArgument;
  pluginstate::PluginState saved;
  saved.values.resize(paramCount());
  {
    std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
    for (int i = 0; i < paramCount(); ++i) saved.values[i] = plug_->getParam(i)->value();
  }
  saved.name = plug_->shownProgramName();
  saved.program = plug_->programCount() > 0 ? plug_->currentProgram() : -1;
  std::vector<uint8_t> bytes = pluginstate::encode(plug_->info().uniqueId, saved);
  return writeAll(state, reinterpret_cast<char*>(bytes.data()), static_cast<int32_t>(bytes.size())) ? kResultOk
                                                                                                     : kResultFalse;
}

// A state is read whole and checked before anything changes: one cut short, longer than its
// format, or holding garbage is refused and the plug-in keeps what it had. States from before the
// header still load (without a name and position).
std::optional<pluginstate::PluginState> IPlugVST3::readState(IBStream* stream) {
  const uint32_t code = plug_->info().uniqueId;
  std::vector<uint8_t> bytes(pluginstate::kHeaderBytes);
  if (!readAll(stream, reinterpret_cast<char*>(bytes.data()), static_cast<int32_t>(bytes.size()))) return std::nullopt;
  auto after = pluginstate::bytesAfterHeader(std::span<const uint8_t, pluginstate::kHeaderBytes>(bytes.data(), bytes.size()),
                                             code, paramCount());
  if (!after) return std::nullopt;
  bytes.resize(bytes.size() + *after);
  if (!readAll(stream, reinterpret_cast<char*>(bytes.data()) + pluginstate::kHeaderBytes, static_cast<int32_t>(*after)))
    return std::nullopt;
  auto decoded = pluginstate::decode(bytes, code, paramCount());
  if (!decoded) return std::nullopt;
  // Without a header nothing tells where a state ends: one followed by more bytes is not ours.
  char more = 0;
  if (!decoded->versioned && readAll(stream, &more, 1)) return std::nullopt;
  return decoded;
}

// Each value is limited to its parameter's range, then every parameter is notified in index
// order; the plug-in base gives back any value that a notification changed (Hz or tempo divisions
// of an LFO rate, the partials of a waveform).
tresult IPlugVST3::componentSetState(IBStream* state) {
  if (!state) return kInvalidArgument;
  auto restored = readState(state);
  if (!restored) return kResultFalse;
  plug_->restoreParameters(restored->values, IPlugBase::ValueForm::plain);
  {
    std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
    knowCurrentValues(); // hosts read every value again after a restore
  }
  if (restored->versioned) plug_->restoreShownProgram(restored->program, restored->name);
  syncPrograms();
  plug_->markAllControlsDirty();
  return kResultOk;
}

// Processor and controller are one object: the controller already holds the component's state.
tresult IPlugVST3::setComponentState(IBStream*) { return kResultOk; }

// Parameters --------------------------------------------------------------------------------------

const IParam* IPlugVST3::realParam(ParamID id) const {
  return id < static_cast<ParamID>(paramCount()) ? plug_->getParam(static_cast<int>(id)) : nullptr;
}

int32_t IPlugVST3::getParameterCount() { return paramCount() + kProxyCount + 1; }

tresult IPlugVST3::getParameterInfo(int32_t index, ParameterInfo* info) {
  if (!info || index < 0 || index >= getParameterCount()) return kInvalidArgument;
  *info = ParameterInfo{};
  if (index < paramCount()) {
    std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
    const IParam& param = *plug_->getParam(index);
    info->id = static_cast<ParamID>(index);
    if (param.kind() == IParam::Kind::none) {
      // A slot the plug-in keeps in its table but never declared: hosts need a title for every
      // parameter, and there is nothing to show or automate.
      copyText(info->title, 128, kUndeclaredTitle);
      copyText(info->shortTitle, 128, kUndeclaredTitle);
      info->flags = ParameterInfo::kIsHidden;
      return kResultTrue;
    }
    copyText(info->title, 128, param.name().c_str());
    copyText(info->shortTitle, 128, param.name().c_str());
    copyText(info->units, 128, param.label().c_str());
    // A double declaration over an enumeration keeps the kind (an LFO rate back in Hz): with its
    // 0.01 steps it is continuous to the host, not a list of ten thousand entries.
    bool list = param.kind() == IParam::Kind::enumeration && param.step() >= 1.0;
    bool stepped = list || param.kind() == IParam::Kind::boolean || param.kind() == IParam::Kind::integer;
    info->stepCount = stepped ? static_cast<int32_t>(std::lround((param.maximum() - param.minimum()) / param.step())) : 0;
    info->defaultNormalizedValue = param.toNormalized(param.defaultValue());
    info->flags = (param.automatable() ? ParameterInfo::kCanAutomate : 0) | (list ? ParameterInfo::kIsList : 0);
    return kResultTrue;
  }
  if (index == programParamIndex()) {
    info->id = kProgramParamId;
    copyText(info->title, 128, "Program");
    copyText(info->shortTitle, 128, "Program");
    info->stepCount = std::max(0, programCount_.load(std::memory_order_acquire) - 1);
    info->unitId = kRootUnitId;
    info->flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
    return kResultTrue;
  }
  int proxy = index - paramCount();
  int channel = proxy / kProxyControllers;
  int controller = proxy % kProxyControllers;
  char title[32];
  std::snprintf(title, sizeof title, "MIDI CC %d|%d", channel + 1, controller);
  info->id = kProxyBase + static_cast<ParamID>(proxy);
  copyText(info->title, 128, title);
  copyText(info->shortTitle, 128, title);
  info->defaultNormalizedValue = controller == kPitchBend ? 0.5 : 0.0;
  info->flags = ParameterInfo::kIsHidden;
  return kResultTrue;
}

tresult IPlugVST3::getParamStringByValue(ParamID id, double valueNormalized, char16* string) {
  if (!string || !std::isfinite(valueNormalized)) return kInvalidArgument;
  valueNormalized = std::clamp(valueNormalized, 0.0, 1.0);
  if (const IParam* param = realParam(id)) {
    std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
    copyText(string, 128, valueTextFor(*param, param->fromNormalized(valueNormalized)).c_str());
    return kResultTrue;
  }
  if (id == kProgramParamId) {
    copyText(string, 128, plug_->programNameAt(programAt(valueNormalized)).c_str());
    return kResultTrue;
  }
  if (!isProxy(id)) return kInvalidArgument;
  copyText(string, 128, std::to_string(std::lround(normalizedParamToPlain(id, valueNormalized))).c_str());
  return kResultTrue;
}

// Accepts a display text ("LP", "on") or a number, optionally followed by the unit ("12.5 %").
tresult IPlugVST3::getParamValueByString(ParamID id, char16* string, double* valueNormalized) {
  if (id == kProgramParamId && string && valueNormalized) {
    std::string name = trimmed(toUtf8(string, 128));
    for (int k = 0; k < plug_->programCount(); ++k) {
      if (plug_->programNameAt(k) != name) continue;
      *valueNormalized = programNormalized(k);
      return kResultTrue;
    }
    return kResultFalse;
  }
  const IParam* param = realParam(id);
  if (!string || !valueNormalized || !param) return kInvalidArgument;
  std::lock_guard<std::recursive_mutex> lock(plug_->mutex());
  std::string text = trimmed(toUtf8(string, 128));
  for (const auto& [value, display] : param->displayTexts()) {
    if (display == text) {
      *valueNormalized = param->toNormalized(value);
      return kResultTrue;
    }
  }
  const char* first = text.c_str() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
  const char* last = text.c_str() + text.size();
  double number = 0.0;
  auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || !std::isfinite(number)) return kResultFalse;
  std::string unit = trimmed(std::string(end, last));
  if (!unit.empty() && unit != param->label()) return kResultFalse;
  *valueNormalized = param->toNormalized(param->negateDisplay() ? -number : number);
  return kResultTrue;
}

double IPlugVST3::normalizedParamToPlain(ParamID id, double valueNormalized) {
  if (!std::isfinite(valueNormalized)) return 0.0;
  valueNormalized = std::clamp(valueNormalized, 0.0, 1.0);
  if (const IParam* param = realParam(id)) return param->fromNormalized(valueNormalized);
  if (isProxy(id)) return valueNormalized * ((id - kProxyBase) % kProxyControllers == kPitchBend ? kPitchBendMax : 127);
  if (id == kProgramParamId) return programAt(valueNormalized);
  return valueNormalized;
}

double IPlugVST3::plainParamToNormalized(ParamID id, double plainValue) {
  if (!std::isfinite(plainValue)) return 0.0;
  if (const IParam* param = realParam(id)) return param->toNormalized(plainValue);
  if (isProxy(id))
    return std::clamp(plainValue / ((id - kProxyBase) % kProxyControllers == kPitchBend ? kPitchBendMax : 127), 0.0, 1.0);
  if (id == kProgramParamId) return programNormalized(static_cast<int>(std::lround(std::clamp(plainValue, 0.0, 1e6))));
  return 0.0;
}

double IPlugVST3::getParamNormalized(ParamID id) {
  if (const IParam* param = realParam(id)) return param->getNormalized();
  if (isProxy(id)) return proxyValues_[id - kProxyBase].load(std::memory_order_relaxed);
  if (id == kProgramParamId) return programNormalized(currentProgram_.load(std::memory_order_acquire));
  return 0.0;
}

tresult IPlugVST3::setParamNormalized(ParamID id, double value) {
  if (!std::isfinite(value)) return kInvalidArgument;
  if (realParam(id)) {
    applyHostValue(static_cast<int>(id), value);
    return kResultOk;
  }
  if (id == kProgramParamId) {
    selectProgramFromHost(value);
    return kResultOk;
  }
  if (!isProxy(id)) return kInvalidArgument;
  proxyValues_[id - kProxyBase].store(std::clamp(value, 0.0, 1.0), std::memory_order_relaxed);
  return kResultOk;
}

tresult IPlugVST3::setComponentHandler(IComponentHandler* handler) {
  if (handler == componentHandler_) return kResultOk;
  if (handler) handler->addRef();
  if (componentHandler_) componentHandler_->release();
  componentHandler_ = handler;
  return kResultOk;
}

// Hosts create views freely (some only to ask what they support): a view opens no window until
// it is attached.
IPlugView* IPlugVST3::createView(const char* name) {
  if (name && std::strcmp(name, "editor") != 0) return nullptr;
  IGraphics* graphics = plug_->getGUI();
  return graphics ? new IPlugVST3View(*this, *graphics) : nullptr;
}

bool IPlugVST3::claimEditor(const void* view) {
  if (editorView_ && editorView_ != view) return false;
  editorView_ = view;
  return true;
}

void IPlugVST3::releaseEditor(const void* view) {
  if (editorView_ == view) editorView_ = nullptr;
}

// Every channel's controllers, channel pressure and pitch bend on the one event bus. Answers from
// arithmetic alone: some hosts ask from their audio thread for each controller they receive.
tresult IPlugVST3::getMidiControllerAssignment(int32_t busIndex, int16_t channel, int16_t controller, ParamID* id) {
  if (!id || busIndex != 0 || channel < 0 || channel >= kMidiChannels || controller < 0 ||
      controller >= kProxyControllers)
    return kResultFalse;
  *id = proxyId(channel, controller);
  return kResultTrue;
}

// Programs ----------------------------------------------------------------------------------------

void IPlugVST3::syncPrograms() {
  programCount_.store(plug_->programCount(), std::memory_order_release);
  currentProgram_.store(plug_->currentProgram(), std::memory_order_release);
}

// The program parameter is an enumeration of the list's positions, with its tolerance for hosts
// that hand the value over in single precision.
int IPlugVST3::programAt(double normalized) const {
  int count = programCount_.load(std::memory_order_acquire);
  if (count <= 1 || !std::isfinite(normalized)) return 0;
  IParam position;
  position.initEnum("", 0, count);
  return static_cast<int>(position.fromNormalized(std::clamp(normalized, 0.0, 1.0)));
}

double IPlugVST3::programNormalized(int k) const {
  int count = programCount_.load(std::memory_order_acquire);
  return count <= 1 ? 0.0 : std::clamp(k, 0, count - 1) / double(count - 1);
}

// The list lives on the user-interface thread: a selection from any other thread (some hosts turn
// MIDI program changes into this call on their audio thread) waits for the next idle call there.
void IPlugVST3::selectProgramFromHost(double normalized) {
  if (!std::isfinite(normalized)) return;
  int k = programAt(normalized);
  if (k == currentProgram_.load(std::memory_order_acquire)) return;
  if (!onUserInterfaceThread()) {
    plug_->requestProgram(k);
    return;
  }
  plug_->selectProgram(k);
  syncPrograms();
}

tresult IPlugVST3::getUnitInfo(int32_t unitIndex, UnitInfo* info) {
  if (!info || unitIndex != 0) return kInvalidArgument;
  *info = UnitInfo{};
  info->id = kRootUnitId;
  info->parentUnitId = kNoParentUnitId;
  copyText(info->name, 128, plug_->info().name);
  info->programListId = kProgramListId;
  return kResultTrue;
}

tresult IPlugVST3::getProgramListInfo(int32_t listIndex, ProgramListInfo* info) {
  if (!info || listIndex != 0) return kInvalidArgument;
  *info = ProgramListInfo{};
  info->id = kProgramListId;
  copyText(info->name, 128, "Presets");
  info->programCount = plug_->programCount();
  return kResultTrue;
}

tresult IPlugVST3::getProgramName(ProgramListID listId, int32_t programIndex, char16* name) {
  if (!name || listId != kProgramListId || programIndex < 0 || programIndex >= plug_->programCount())
    return kInvalidArgument;
  copyText(name, 128, plug_->programNameAt(programIndex).c_str());
  return kResultTrue;
}

tresult IPlugVST3::selectUnit(UnitID unitId) { return unitId == kRootUnitId ? kResultTrue : kInvalidArgument; }

tresult IPlugVST3::getUnitByBus(int32_t, int32_t, int32_t, int32_t, UnitID* unitId) {
  if (!unitId) return kInvalidArgument;
  *unitId = kRootUnitId;
  return kResultTrue;
}
