#include "core/Vandrel.h"

#include "common/Rates.h"
#include "core/DeviceTransport.h"
#include "core/ParameterTable.h"
#include "core/Paths.h"
#include "core/RecordingFolder.h"
#include "core/UserPreferences.h"
#include "dsp/DelayFx.h"
#include "dsp/MultiFx.h"
#include "dsp/ReverbFx.h"

#include <algorithm>
#include <chrono>
#include <thread>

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

Vandrel::Vandrel()
    : IPlugBase(declaration()), link_(deviceTransport()), frameRing_(link_), tuningLink_(link_),
      wavePort_(link_, engine_), wavesHandlers_(*this, waves_, wavePort_) {
  engine_.connect(&frameRing_, this);
  tuner_.link = &tuningLink_;

  // Settings file and tuning data.
  settings_ = std::make_unique<SettingsStore>();
  SettingsFileValues values = settings_->readSettings();
  engine_.liveMode = values.liveMode;
  if (values.manualDelay) {
    aligner_.fixedLatency = 1;
    aligner_.latency = values.manualDelayAmount;
  }
  aligner_.smooth = readPreferences(userFilePath(kPreferencesFileName)).alignment == Alignment::Smooth;
  bool haveTuning = settings_->readTuningData(tuner_.data, recorder_);
  if (!haveTuning) {
    tuningDataMissing_ = true;
    tuner_.tuningValid.store(false, std::memory_order_release);
  }
  // Takes go to the user's music folder while no recording folder is set.
  recorder_.setDefaultFolder(defaultRecordingFolder());
  recorder_.setKeptTakeListener([this] { markAllControlsDirty(); });

  // The shared block: this instance's slot, and the tuning data and folder of running instances.
  char folder[SharedBlock::kFolderFieldSize] = {};
  recorder_.copyFolderField(folder, sizeof folder);
  shared_ = std::make_unique<SharedBlock>(haveTuning ? &tuner_.data : nullptr, folder);
  storedFolder_ = recorder_.folder();

  if (aligner_.fixedLatency) setLatency(static_cast<int>(aligner_.latency));

  declareParameters();

  effectSampleRate_ = getSampleRate();
  aligner_.setHostRate(effectSampleRate_);
  reverb_ = std::make_unique<ReverbFx>(effectSampleRate_);
  multiFx_ = std::make_unique<MultiFx>(effectSampleRate_);
  delay_ = std::make_unique<DelayFx>(effectSampleRate_);

  presets_ = std::make_unique<PresetBank>(*this);
  presets_->loadFactoryBank(userFolder());
  makeDefaultPreset("Empty");

  allocateEffectBuffers(kInitialEffectFrames);
  lastTempo_ = 0.0;
  outputFilter_.reset();
}

Vandrel::~Vandrel() {
  releaseHardware();
  // A take still running becomes a file: closing the program or removing the plug-in loses none.
  {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    recorder_.stopRecording(getLatency(), lastSampleRate_);
  }
  tuner_.requestStop();
  while (tuningBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A tuning (read from the file, taken over or measured) is stored with the recording folder. A
  // start that never tuned stores nothing, unless the user chose another folder: then the file
  // keeps the folder, and its table, which cannot be a tuning, still counts as missing.
  if (tuner_.tuningValid.load(std::memory_order_acquire) || recorder_.folder() != storedFolder_)
    settings_->saveTuningData(tuner_.data, recorder_);
  reverb_.reset();
  multiFx_.reset();
  delay_.reset();
  settings_.reset();
  shared_->release();
  attachGraphics(nullptr);
}

void Vandrel::declareParameters() { declareAllParameters(*this, engine_.liveMode != 0); }

void Vandrel::allocateEffectBuffers(int frames) {
  for (auto* pair : {&pairA_, &pairB_})
    for (auto& channel : *pair) channel.assign(frames, 0.0);
  effectFrames_ = frames;
  effectBuffersAllocated_ = true;
}

std::optional<ControllerSourceUpdate> controllerSourceUpdate(const IMidiMsg& msg) {
  switch (msg.kind()) {
  case IMidiMsg::kControlChange:
    if (msg.data1 >= 120) return std::nullopt;
    return ControllerSourceUpdate{msg.data1 + 4, msg.data2 / 127.0};
  case IMidiMsg::kPitchBend:
    return ControllerSourceUpdate{1, (msg.data2 * 128 + msg.data1) / 8192.0 - 1.0};
  case IMidiMsg::kChannelPressure:
    return ControllerSourceUpdate{3, msg.data1 / 128.0};
  default:
    return std::nullopt;
  }
}

int Vandrel::programCount() const { return presets_ ? presets_->count() : 0; }

std::string Vandrel::programNameAt(int k) const {
  return presets_ && k >= 0 && k < presets_->count() ? presets_->name(k) : std::string();
}

int Vandrel::currentProgram() const { return presets_ ? presets_->current() : 0; }

void Vandrel::selectProgram(int k) {
  if (presets_) presets_->choosePreset(k);
}

std::string Vandrel::shownProgramName() const { return presets_ ? presets_->currentName() : std::string(); }

void Vandrel::restoreShownProgram(int k, const std::string& name) {
  if (presets_) presets_->showAs(k, name);
}

// With Live Mode off every message is heard one event delay after its offset (see
// ControlEngine::eventDelay): it waits for the block its delayed offset falls in.
void Vandrel::processMidiMsg(const IMidiMsg& msg) {
  // A program change selects the preset at that position of the list, which lives on the
  // user-interface thread.
  if (msg.kind() == IMidiMsg::kProgramChange) {
    requestProgram(msg.data1);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex());
  const bool note = msg.isNote();
  if (engine_.liveMode) {
    if (note)
      engine_.handleNoteMessage(msg);
    else
      postController(msg);
    return;
  }
  IMidiMsg delayed = msg;
  delayed.offset = msg.offset + ControlEngine::eventDelay(getSampleRate());
  if (note) {
    if (!linkActive()) return;
    if (midiQueueCount_ < kMidiQueueCapacity) midiQueue_[midiQueueCount_++] = delayed;
  } else if (controllerSourceUpdate(msg) && controllerQueueCount_ < kControllerQueueCapacity) {
    controllerQueue_[controllerQueueCount_++] = delayed;
  }
}

// Placed as a queued note at the same offset of the coming block is.
void Vandrel::postController(const IMidiMsg& msg) {
  if (auto update = controllerSourceUpdate(msg)) {
    const double rate = getSampleRate();
    engine_.midiMatrix.postEvent(update->source, ControlEngine::eventRow(msg.offset, rate, engine_.carry),
                                 ControlEngine::eventHardwareSample(msg.offset, rate), update->value);
  }
}

// The queued notes whose control row falls in the `rows` this block renders go to the front, in
// their order; the others wait for the next block, their offsets counted from its start. Returns
// how many are due.
int Vandrel::takeDueNotes(int frames, int rows) {
  const double rate = getSampleRate();
  std::array<IMidiMsg, kMidiQueueCapacity> later;
  int due = 0, waiting = 0;
  for (int i = 0; i < midiQueueCount_; ++i) {
    if (ControlEngine::eventRow(midiQueue_[i].offset, rate, engine_.carry) < rows)
      midiQueue_[due++] = midiQueue_[i];
    else
      later[waiting++] = midiQueue_[i];
  }
  for (int i = 0; i < waiting; ++i) {
    later[i].offset -= frames;
    midiQueue_[due + i] = later[i];
  }
  midiQueueCount_ = due + waiting;
  return due;
}

void Vandrel::postDueControllers(int frames, int rows) {
  const double rate = getSampleRate();
  int waiting = 0;
  for (int i = 0; i < controllerQueueCount_; ++i) {
    IMidiMsg msg = controllerQueue_[i];
    if (ControlEngine::eventRow(msg.offset, rate, engine_.carry) < rows) {
      postController(msg);
    } else {
      msg.offset -= frames;
      controllerQueue_[waiting++] = msg;
    }
  }
  controllerQueueCount_ = waiting;
}

void Vandrel::midiOnChanged(bool on) {
  getParam(param::kMidiOn)->set(on ? 1.0 : 0.0);
  markAllControlsDirty();
}

void Vandrel::waveTableNote(int oscillator, double semitones) { wavesHandlers_.notePitch(oscillator, semitones); }
