// The plug-in object: one instance is one connection between a host and the synthesizer. It owns
// every piece of per-instance state and runs the processing cycle once per host block.
#pragma once

#include "common/ParamIndex.h"
#include "common/Rates.h"
#include "core/EditorAccess.h"
#include "core/OscillatorWavesHandlers.h"
#include "core/SettingsStore.h"
#include "core/SharedBlock.h"
#include "core/UsbComPorts.h"
#include "core/UsbTuningLink.h"
#include "core/UsbWaveTablePort.h"
#include "dsp/OscillatorWaves.h"
#include "dsp/Tuner.h"
#include "engine/ControlEngine.h"
#include "kit/IMidiMsg.h"
#include "kit/IPlugBase.h"
#include "link/AudioAligner.h"
#include "link/InterpolationKernel.h"
#include "link/usbCom.h"
#include "presets/PresetBank.h"
#include "recorder/WaveOutput.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DelayFx;
class MultiFx;
class ReverbFx;

// A MIDI matrix source update derived from a controller-path message.
struct ControllerSourceUpdate {
  int source = 0;
  double value = 0.0;
};

// Control change below 120, pitch bend and channel pressure update a MIDI matrix source; every
// other message (and channel mode messages, CC 120 to 127) does not.
std::optional<ControllerSourceUpdate> controllerSourceUpdate(const IMidiMsg& msg);

class Vandrel : public IPlugBase, public EditorAccess, private EngineHost {
public:
  static constexpr int kMidiQueueCapacity = 64;
  static constexpr int kControllerQueueCapacity = 128;
  static constexpr int kNoSlot = SharedBlock::kNoSlot;
  static constexpr int kInitialEffectFrames = 512;

  Vandrel();
  ~Vandrel() override;

  void onParamChange(int index) override;
  void processDoubleReplacing(double** inputs, double** outputs, int frames) override;
  void processMidiMsg(const IMidiMsg& msg) override;

  static IPlugInfo declaration();

  // The preset list is the program list hosts see and select.
  int programCount() const override;
  std::string programNameAt(int k) const override;
  int currentProgram() const override;
  void selectProgram(int k) override;
  std::string shownProgramName() const override;
  void restoreShownProgram(int k, const std::string& name) override;

  // The audio read-out of one block, run by the cycle while the link streams (public for the
  // benchmarks): the returned audio resampled into the first channel of work pair A under the
  // master gain, then the output filter from there into the first channel of pair B (the read-out
  // is mono until the effects, which read that channel as both), then the effects from `mono` into
  // `outputs` (the work pairs may hold `mono` and are overwritten).
  void renderAudio(int count);
  void lowPass(int count);
  void runEffects(int count, const double* mono, double** outputs);

  // Instance coordination, also run by the "USB Active" handler.
  void takeHardware();
  void releaseHardware();

  // State the shells, the editor and tests read.
  int instanceSlot() const { return shared_->slot(); }
  bool linkActive() const { return linkActive_.load(std::memory_order_acquire) != 0; }
  // What the panel shows beside the "USB" switch: off while this instance has not started the link.
  LinkStatus linkStatus() const override { return linkStarted_.load() ? link_.linkStatus() : LinkStatus::Off; }
  bool tuningBusy() const { return tuningBusy_.load(std::memory_order_acquire) != 0; }
  bool liveMode() const { return engine_.liveMode != 0; }
  int noteMode() const { return engine_.noteMode; }
  double lastSampleRate() const { return lastSampleRate_; }
  double lastTempo() const { return lastTempo_; }
  double effectSampleRate() const { return effectSampleRate_; }
  int midiQueueCount() const { return midiQueueCount_; }
  int effectBufferFrames() const { return effectFrames_; }

  // Read-only views of the pieces the cycle drives, for tests and benchmarks that watch it.
  const ControlEngine& engine() const { return engine_; }
  const usbCom& link() const { return link_; }
  const AudioAligner& aligner() const { return aligner_; }
  const DelayFx& delay() const { return *delay_; }
  // The effects themselves, for tests that run them one by one.
  MultiFx& multiFx() { return *multiFx_; }
  DelayFx& delay() { return *delay_; }
  ReverbFx& reverb() { return *reverb_; }
  // The clock that stamps the link's packets and the aligner's blocks (tests run it in lockstep);
  // set before the link starts.
  void setClock(usbCom::Clock clock) {
    aligner_.setClock(clock);
    link_.setClock(clock);
  }

  Tuner& tuner() override { return tuner_; }
  OscillatorWaves& waves() override { return waves_; }
  WaveOutput& recorder() override { return recorder_; }
  SharedBlock& sharedBlock() override { return *shared_; }
  PresetBank& presets() override { return *presets_; }

  // EditorAccess. The panel a shell attaches is kept for the object's whole life and reached only
  // as its drawing surface (getGUI()).
  IPlugBase& plugin() override { return *this; }
  const int32_t& noteModeSource() const override { return engine_.noteMode; }
  void keepEditor(std::unique_ptr<Editor> editor) override { editor_ = std::move(editor); }

private:
  // EngineHost.
  void midiOnChanged(bool on) override;
  void waveTableNote(int oscillator, double semitones) override;

  void declareParameters();
  void allocateEffectBuffers(int frames);
  void sampleRateChanged(double rate);
  void transportEdge();
  void checkOwnership();
  void dropNotes();
  void stopLink();
  void writeSilence(double** outputs, int frames);
  void postController(const IMidiMsg& msg);
  int takeDueNotes(int frames, int rows);
  void postDueControllers(int frames, int rows);

  // Parameter handling.
  void effectsHandler(int index);
  void generalHandler(int index);
  void noteModeChanged();
  void recordChanged(bool on);
  void usbActiveChanged(bool on);
  void startTuningRun();
  void tuningRun();

  // Audio read-out.

  // Embedded state, in construction order.
  ControlEngine engine_;
  std::atomic<int32_t> linkActive_{0};
  // This instance started the link thread and has not asked it to stop.
  std::atomic<bool> linkStarted_{false};
  std::atomic<int32_t> tuningBusy_{0};
  double effectSampleRate_ = rates::kHardwareRate;
  double lastTempo_ = 0.0;
  bool lastTransportRunning_ = false;
  double lastSampleRate_ = 0.0;
  bool tuningDataMissing_ = false;
  std::string storedFolder_; // the recording folder as the tuning data file holds it
  int64_t tuneCheckAt_ = -1; // steady clock (ms) of the delayed first-tuning check
  // Notes and controllers wait here, their offsets moved on by the event delay, until the block
  // they fall in (Live Mode off).
  std::array<IMidiMsg, kMidiQueueCapacity> midiQueue_{};
  int32_t midiQueueCount_ = 0;
  std::array<IMidiMsg, kControllerQueueCapacity> controllerQueue_{};
  int32_t controllerQueueCount_ = 0;

  std::array<std::vector<double>, 2> pairA_;
  std::array<std::vector<double>, 2> pairB_;
  int effectFrames_ = 0;
  bool effectBuffersAllocated_ = false;
  OutputFilter outputFilter_;
  InterpolationKernel kernel_;

  Tuner tuner_;
  OscillatorWaves waves_;
  AudioAligner aligner_;
  usbCom link_;
  WaveOutput recorder_;
  UsbFrameRing frameRing_;
  UsbTuningLink tuningLink_;
  UsbWaveTablePort wavePort_;
  OscillatorWavesHandlers wavesHandlers_;

  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<SharedBlock> shared_;
  std::unique_ptr<Editor> editor_;
  std::unique_ptr<PresetBank> presets_;
  std::unique_ptr<ReverbFx> reverb_;
  std::unique_ptr<MultiFx> multiFx_;
  std::unique_ptr<DelayFx> delay_;
};
