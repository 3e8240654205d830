// The kit's plug-in base: the parameter table, the per-instance lock, rates, latency, the host's
// time information, the one program slot, the MIDI entry and the parameter-change notification.
#pragma once

#include "kit/IHostBinding.h"
#include "kit/IMidiMsg.h"
#include "kit/IParam.h"
#include "kit/ITimeInfo.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class IGraphics;

struct IPlugInfo {
  int paramCount = 0;
  const char* channelIO = "1-1 2-2";
  int presetCount = 1;
  const char* name = "";
  const char* maker = "";
  int version = 0x10000;
  uint32_t uniqueId = 0;
  uint32_t makerId = 0;
  int latency = 0;
  bool isInstrument = false;
  bool receivesMidi = false;
};

constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

class IPlugBase {
public:
  explicit IPlugBase(const IPlugInfo& info);
  virtual ~IPlugBase();
  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // The plug-in's side: the parameter-change notification, the block-processing entry and the
  // MIDI entry.
  virtual void onParamChange(int index) {}
  virtual void processDoubleReplacing(double** inputs, double** outputs, int frames) = 0;
  virtual void processMidiMsg(const IMidiMsg& msg) {}

  const IPlugInfo& info() const { return info_; }
  int paramCount() const { return static_cast<int>(params_.size()); }
  IParam* getParam(int index) { return index >= 0 && index < paramCount() ? &params_[index] : nullptr; }
  const IParam* getParam(int index) const {
    return index >= 0 && index < paramCount() ? &params_[index] : nullptr;
  }
  std::recursive_mutex& mutex() { return mutex_; }

  // Host side.
  void attachHost(IHostBinding* host) { host_ = host ? host : &noHost_; }
  IHostBinding& host() { return *host_; }
  double getSampleRate() const { return sampleRate_; }
  void setSampleRate(double rate) { sampleRate_ = rate; }
  int getBlockSize() const { return blockSize_; }
  void setBlockSize(int frames) { blockSize_ = frames; }
  int getLatency() const { return latency_; }
  void setLatency(int samples);
  void getTime(ITimeInfo& info) { host_->getTime(info); }
  double getTempo() { return host_->getTempo(); }
  bool isRenderingOffline() { return host_->isRenderingOffline(); }

  // Parameter writes. The editor path informs the host and notifies; the direct path only
  // notifies; a host's own change only notifies (it knows already).
  void setParameterFromGUI(int index, double normalized);
  void setParameterDirect(int index, double value);
  void setParameterFromHost(int index, double normalized);
  void beginInformHostOfParamChange(int index) { host_->beginInformHostOfParamChange(index); }
  void endInformHostOfParamChange(int index) { host_->endInformHostOfParamChange(index); }
  void informHostOfParamChange(int index, double normalized) { host_->informHostOfParamChange(index, normalized); }
  void notifyParamChange(int index);

  // The single program slot.
  const std::string& programName() const { return programName_; }
  void setProgramName(const std::string& name);
  bool programInitialized() const { return programInitialized_; }
  // The kit's default-preset step: fills the slot with the current state when still unfilled.
  void makeDefaultPreset(const char* name);
  std::vector<double> normalizedState() const;

  // How restored values are given: in each parameter's own units (limited to its range; a value
  // that is not a number takes the default) or normalised (limited to 0..1).
  enum class ValueForm { plain, normalized };
  // Gives parameters 0 .. values.size() - 1 their stored values, except those listed in `kept`,
  // and then notifies each in index order. A notification may change another parameter (a
  // waveform loads its table's partial levels, a sync switch re-declares a rate, a display
  // parameter writes the unit it shows), so every parameter that then differs from its stored
  // value takes it again, in its present form, and is notified once more, until none differs
  // (at most a few rounds: "MIDI On" always falls back while no note sounds). Each step takes the
  // plug-in lock on its own, so the audio thread is never held for a whole restore.
  void restoreParameters(std::span<const double> values, ValueForm form, std::span<const int> kept = {});

  // The plug-in's named programs as hosts list and select them, read and selected on the
  // user-interface thread. A plug-in without a list of its own offers none.
  virtual int programCount() const { return 0; }
  virtual std::string programNameAt(int k) const { return {}; }
  virtual int currentProgram() const { return 0; }
  virtual void selectProgram(int k) {}
  // The program's name as the plug-in shows it, kept in saved states; a restore gives it back with
  // the list position, recalling nothing (the values come with the state).
  virtual std::string shownProgramName() const { return programName(); }
  virtual void restoreShownProgram(int k, const std::string& name) { setProgramName(name); }
  // A selection asked for on another thread (MIDI program change, the host's processing call)
  // waits for the user-interface thread's next idle call, where the list lives.
  void requestProgram(int k) { requestedProgram_.store(k, std::memory_order_release); }
  // Called on the user-interface thread by the timers of the editor and of the host binding.
  void onIdle();

  // Editor redraw requests from any thread; the editor's timer takes them.
  void markAllControlsDirty() { redrawAllRequested_.store(true, std::memory_order_release); }
  bool takeRedrawAllRequest() { return redrawAllRequested_.exchange(false, std::memory_order_acq_rel); }

  // The editor's drawing surface (owned by the plug-in object), once attached; null otherwise.
  void attachGraphics(IGraphics* graphics) { graphics_ = graphics; }
  IGraphics* getGUI() const { return graphics_; }

private:
  IPlugInfo info_;
  std::vector<IParam> params_;
  std::recursive_mutex mutex_;
  IHostBinding noHost_;
  IHostBinding* host_ = &noHost_;
  double sampleRate_ = 44100.0;
  int blockSize_ = 512;
  int latency_ = 0;
  std::string programName_ = "empty";
  bool programInitialized_ = false;
  std::atomic<bool> redrawAllRequested_{false};
  std::atomic<int> requestedProgram_{-1};
  IGraphics* graphics_ = nullptr;
};
