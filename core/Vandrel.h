// The plug-in object: one instance is one connection between a host and the synthesizer. It owns
// every piece of per-instance state and runs the processing cycle once per host block.
#pragma once

#include "core/ParamIndex.h"
#include "kit/IMidiMsg.h"
#include "kit/IPlugBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

// A MIDI matrix source update derived from a controller-path message.
struct ControllerSourceUpdate {
  int source = 0;
  double value = 0.0;
};

// Control change below 120, pitch bend and channel pressure update a MIDI matrix source; every
// other message (and channel mode messages, CC 120 to 127) does not.
std::optional<ControllerSourceUpdate> controllerSourceUpdate(const IMidiMsg& msg);

class Vandrel : public IPlugBase {
public:
  static constexpr int kMidiQueueCapacity = 64;
  static constexpr int kNoSlot = 1024;
  static constexpr int kInitialEffectFrames = 512;

  Vandrel();
  ~Vandrel() override;

  void onParamChange(int index) override;
  void processDoubleReplacing(double** inputs, double** outputs, int frames) override;
  void processMidiMsg(const IMidiMsg& msg) override;

  static IPlugInfo declaration();

  // State the shells, the editor and tests read.
  int instanceSlot() const { return instanceSlot_; }
  bool linkActive() const { return linkActive_.load(std::memory_order_acquire) != 0; }
  bool tuningBusy() const { return tuningBusy_.load(std::memory_order_acquire) != 0; }
  bool liveMode() const { return liveMode_ != 0; }
  int noteMode() const { return noteMode_; }
  double lastSampleRate() const { return lastSampleRate_; }
  double lastTempo() const { return lastTempo_; }
  double effectSampleRate() const { return effectSampleRate_; }
  int midiQueueCount() const { return midiQueueCount_; }
  int effectBufferFrames() const { return effectFrames_; }

private:
  void declareParameters();
  void allocateEffectBuffers(int frames);
  void sampleRateChanged(double rate);
  void transportEdge();
  void writeSilence(double** outputs, int frames);
  void generalHandler(int index);

  // Flags and scalars.
  int32_t instanceSlot_ = kNoSlot;
  std::atomic<int32_t> linkActive_{0};
  std::atomic<int32_t> tuningBusy_{0};
  int32_t liveMode_ = 0;
  int32_t noteMode_ = 0;
  double pulseWidth_ = 0.5;
  double effectSampleRate_ = 44100.0;
  double lastTempo_ = 0.0;
  bool lastTransportRunning_ = false;
  double lastSampleRate_ = 0.0;
  bool tuningDataMissing_ = false;
  int32_t controlEngineCounter_ = 0;

  // Queued note messages of the current block.
  std::array<IMidiMsg, kMidiQueueCapacity> midiQueue_{};
  int32_t midiQueueCount_ = 0;

  // Effect buffers: pair A and pair B, each a stereo pair of doubles.
  std::array<std::vector<double>, 2> pairA_;
  std::array<std::vector<double>, 2> pairB_;
  int effectFrames_ = 0;
  bool effectBuffersAllocated_ = false;
};
