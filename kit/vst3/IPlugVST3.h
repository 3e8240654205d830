// The kit's VST 3 binding: one object that is the host's component, audio processor and edit
// controller at once. It owns the plug-in, answers the plug-in's host queries (time, tempo, offline
// rendering) and passes its editor changes and latency on to the host.
#pragma once

#include "kit/IHostBinding.h"
#include "kit/IMidiMsg.h"
#include "kit/IPlugBase.h"
#include "kit/IPluginState.h"
#include "kit/vst3/VstAudioProcessor.h"
#include "kit/vst3/VstComponent.h"
#include "kit/vst3/VstEditController.h"
#include "kit/vst3/VstEvents.h"
#include "kit/vst3/VstMidiMapping.h"
#include "kit/vst3/VstParameterChanges.h"
#include "kit/vst3/VstRunLoop.h"
#include "kit/vst3/VstUnits.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vst3 {

// IComponent and IEditController both declare initialize, terminate, setState and getState with
// the same signatures; these adapters give each function table its own implementation.
class ComponentSide : public IComponent {
public:
  tresult initialize(FUnknown* context) final { return componentInitialize(context); }
  tresult terminate() final { return componentTerminate(); }
  tresult setState(IBStream* state) final { return componentSetState(state); }
  tresult getState(IBStream* state) final { return componentGetState(state); }

protected:
  virtual tresult componentInitialize(FUnknown* context) = 0;
  virtual tresult componentTerminate() = 0;
  virtual tresult componentSetState(IBStream* state) = 0;
  virtual tresult componentGetState(IBStream* state) = 0;
};

class ControllerSide : public IEditController {
public:
  tresult initialize(FUnknown* context) final { return controllerInitialize(context); }
  tresult terminate() final { return controllerTerminate(); }
  tresult setState(IBStream* state) final { return controllerSetState(state); }
  tresult getState(IBStream* state) final { return controllerGetState(state); }

protected:
  virtual tresult controllerInitialize(FUnknown* context) = 0;
  virtual tresult controllerTerminate() = 0;
  virtual tresult controllerSetState(IBStream* state) = 0;
  virtual tresult controllerGetState(IBStream* state) = 0;
};

} // namespace vst3

class IPlugVST3 final : public vst3::ComponentSide,
                        public vst3::IAudioProcessor,
                        public vst3::ControllerSide,
                        public vst3::IMidiMapping,
                        public vst3::IProcessContextRequirements,
                        public vst3::IUnitInfo,
                        public IHostBinding {
public:
  using tresult = vst3::tresult;
  using ParamID = vst3::ParamID;

  // Hidden proxy parameters for what reaches an instrument only as parameters: one per MIDI
  // channel and controller number (CC 0-127, channel pressure 128, pitch bend 129), in an id block
  // of their own after the plug-in's parameters.
  static constexpr int kMidiChannels = 16;
  static constexpr int kProxyControllers = vst3::kCountCtrlNumber;
  static constexpr int kProxyCount = kMidiChannels * kProxyControllers;
  static constexpr ParamID kProxyBase = 0x10000;
  static constexpr int kMaxMidiPerBlock = 2048;
  // The plug-in's programs: one list in the root unit, selected through one parameter.
  static constexpr ParamID kProgramParamId = 0x20000;
  static constexpr vst3::ProgramListID kProgramListId = 1;
  // How often pending host notifications are delivered from the host's run loop.
  static constexpr uint64_t kNotifyIntervalMs = 50;

  // Takes ownership of the plug-in and becomes its host binding. Starts with one reference.
  explicit IPlugVST3(std::unique_ptr<IPlugBase> plug);
  ~IPlugVST3() override;

  IPlugBase& plug() { return *plug_; }
  static ParamID proxyId(int channel, int controller) {
    return kProxyBase + static_cast<ParamID>(channel * kProxyControllers + controller);
  }
  // The run loop the host's context offers (null when none); views fall back on it.
  vst3::IRunLoop* hostRunLoop() const { return runLoop_; }
  // A run loop the host offered the module's factory, used when initialize brings none.
  void offerRunLoop(vst3::IRunLoop* loop);
  // One editor window at a time shows the plug-in's one drawing surface.
  bool claimEditor(const void* view);
  void releaseEditor(const void* view);
  // Tells the host what changed since the last call: parameter values the plug-in set itself (as
  // edits), whole programs, changed declarations, the latency and the program list. Runs on the
  // host's user-interface thread: from the run-loop timer, setActive and the editor's timer; it
  // first gives the plug-in its idle call (a program selected from another thread is applied).
  void flushHostNotifications();

  // FUnknown.
  tresult queryInterface(const char* iid, void** obj) override;
  uint32_t addRef() override;
  uint32_t release() override;

  // IComponent.
  tresult getControllerClassId(char classId[16]) override;
  tresult setIoMode(int32_t mode) override;
  int32_t getBusCount(int32_t type, int32_t dir) override;
  tresult getBusInfo(int32_t type, int32_t dir, int32_t index, vst3::BusInfo* bus) override;
  tresult getRoutingInfo(vst3::RoutingInfo* inInfo, vst3::RoutingInfo* outInfo) override;
  tresult activateBus(int32_t type, int32_t dir, int32_t index, vst3::TBool state) override;
  tresult setActive(vst3::TBool state) override;

  // IAudioProcessor.
  tresult setBusArrangements(uint64_t* inputs, int32_t numIns, uint64_t* outputs, int32_t numOuts) override;
  tresult getBusArrangement(int32_t dir, int32_t index, uint64_t* arr) override;
  tresult canProcessSampleSize(int32_t symbolicSampleSize) override;
  uint32_t getLatencySamples() override;
  tresult setupProcessing(vst3::ProcessSetup* setup) override;
  tresult setProcessing(vst3::TBool state) override;
  tresult process(vst3::ProcessData* data) override;
  uint32_t getTailSamples() override;

  // IEditController.
  tresult setComponentState(vst3::IBStream* state) override;
  int32_t getParameterCount() override;
  tresult getParameterInfo(int32_t paramIndex, vst3::ParameterInfo* info) override;
  tresult getParamStringByValue(ParamID id, double valueNormalized, vst3::char16* string) override;
  tresult getParamValueByString(ParamID id, vst3::char16* string, double* valueNormalized) override;
  double normalizedParamToPlain(ParamID id, double valueNormalized) override;
  double plainParamToNormalized(ParamID id, double plainValue) override;
  double getParamNormalized(ParamID id) override;
  tresult setParamNormalized(ParamID id, double value) override;
  tresult setComponentHandler(vst3::IComponentHandler* handler) override;
  vst3::IPlugView* createView(const char* name) override;

  // IMidiMapping.
  tresult getMidiControllerAssignment(int32_t busIndex, int16_t channel, int16_t midiControllerNumber,
                                      ParamID* id) override;

  // IProcessContextRequirements.
  uint32_t getProcessContextRequirements() override;

  // IUnitInfo: the root unit with the plug-in's program list.
  int32_t getUnitCount() override { return 1; }
  tresult getUnitInfo(int32_t unitIndex, vst3::UnitInfo* info) override;
  int32_t getProgramListCount() override { return 1; }
  tresult getProgramListInfo(int32_t listIndex, vst3::ProgramListInfo* info) override;
  tresult getProgramName(vst3::ProgramListID listId, int32_t programIndex, vst3::char16* name) override;
  tresult getProgramInfo(vst3::ProgramListID, int32_t, const char*, vst3::char16*) override {
    return vst3::kResultFalse;
  }
  tresult hasProgramPitchNames(vst3::ProgramListID, int32_t) override { return vst3::kResultFalse; }
  tresult getProgramPitchName(vst3::ProgramListID, int32_t, int16_t, vst3::char16*) override {
    return vst3::kResultFalse;
  }
  vst3::UnitID getSelectedUnit() override { return vst3::kRootUnitId; }
  tresult selectUnit(vst3::UnitID unitId) override;
  tresult getUnitByBus(int32_t type, int32_t dir, int32_t busIndex, int32_t channel, vst3::UnitID* unitId) override;
  tresult setUnitProgramData(int32_t, int32_t, vst3::IBStream*) override { return vst3::kNotImplemented; }

  // IHostBinding: what the plug-in asks of and tells the host.
  void getTime(ITimeInfo& info) override;
  double getTempo() override;
  bool isRenderingOffline() override;
  bool recordsWithTransport() override { return true; }
  void beginInformHostOfParamChange(int index) override;
  void informHostOfParamChange(int index, double normalized) override;
  void endInformHostOfParamChange(int index) override;
  void informHostOfProgramChange() override;
  void informHostOfProgramListChange() override;
  void latencyChanged(int samples) override;

protected:
  tresult componentInitialize(vst3::FUnknown* context) override;
  tresult componentTerminate() override;
  tresult componentSetState(vst3::IBStream* state) override;
  tresult componentGetState(vst3::IBStream* state) override;
  tresult controllerInitialize(vst3::FUnknown* context) override { return componentInitialize(context); }
  tresult controllerTerminate() override { return componentTerminate(); }
  tresult controllerSetState(vst3::IBStream*) override { return vst3::kResultOk; }
  tresult controllerGetState(vst3::IBStream*) override { return vst3::kResultOk; }

private:
  // The run-loop timer that delivers pending notifications; owned by this object.
  class NotifyTimer : public vst3::ITimerHandler {
  public:
    explicit NotifyTimer(IPlugVST3& owner) : owner_(owner) {}
    tresult queryInterface(const char* iid, void** obj) override { return vst3::answerQuery(this, iid, obj); }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    void onTimer() override { owner_.flushHostNotifications(); }

  private:
    IPlugVST3& owner_;
  };

  struct PendingMidi {
    IMidiMsg msg;
    int order;
  };

  // What a host reads of a parameter's declaration; a change of it is announced.
  struct Declaration {
    IParam::Kind kind;
    double minimum, maximum, step;
    int texts;
    bool operator==(const Declaration&) const = default;
  };
  static Declaration declarationOf(const IParam& param);

  int paramCount() const { return plug_->paramCount(); }
  int32_t programParamIndex() const { return paramCount() + kProxyCount; }
  const IParam* realParam(ParamID id) const;
  static bool isProxy(ParamID id) { return id >= kProxyBase && id < kProxyBase + kProxyCount; }
  void applyHostValue(int index, double normalized);
  void readParameterChanges(vst3::IParameterChanges* changes, int frames);
  void readEvents(vst3::IEventList* events, int frames);
  void pushMidi(int offset, int frames, int status, int data1, int data2);
  void deliverMidiBefore(int end, int chunkStart);
  void render(vst3::ProcessData& data, int frames);
  static void silence(vst3::ProcessData& data, int frames);
  void requestRestart(int32_t flags);
  std::optional<pluginstate::PluginState> readState(vst3::IBStream* stream);
  bool onUserInterfaceThread() const;
  // Under the plug-in lock: the values the host is told of and the declarations it knows.
  void knowCurrentValues();
  bool declarationsChanged();
  void collectPluginEdits();
  // The program list as the audio thread and the host's queries read it, refreshed on the
  // user-interface thread.
  void syncPrograms();
  int programAt(double normalized) const;
  double programNormalized(int k) const;
  void selectProgramFromHost(double normalized);

  std::unique_ptr<IPlugBase> plug_;
  std::atomic<uint32_t> refs_{1};
  bool initialized_ = false;
  std::thread::id userInterfaceThread_; // the thread that initialised the object
  vst3::FUnknown* hostContext_ = nullptr;
  vst3::IRunLoop* runLoop_ = nullptr;
  vst3::IRunLoop* offeredRunLoop_ = nullptr;
  vst3::IComponentHandler* componentHandler_ = nullptr;
  NotifyTimer notifyTimer_{*this};
  std::atomic<int32_t> pendingRestart_{0};
  std::atomic<bool> programListChanged_{false};
  std::vector<bool> editing_; // a begin/end gesture from the editor is open for the index
  const void* editorView_ = nullptr;
  bool flushing_ = false;
  // The normalised value the host last heard for each parameter, and the declarations it read.
  std::unique_ptr<std::atomic<double>[]> hostKnows_;
  std::vector<Declaration> declared_;
  std::vector<std::pair<int, double>> edits_; // collected under the lock, sent after it
  std::atomic<int> programCount_{0};
  std::atomic<int> currentProgram_{0};

  // Processing state: buffers grow only in setupProcessing.
  int capacity_ = 0; // of the buffers
  int maxBlock_ = 0;  // the host's promise in its latest setup
  std::array<std::vector<double>, 2> scratch_;
  std::vector<double> zeros_;
  std::atomic<int32_t> processMode_{vst3::kRealtime};
  vst3::ProcessContext context_{};
  bool hasContext_ = false;
  int chunkStart_ = 0;
  std::vector<PendingMidi> midi_;
  int midiCount_ = 0;
  size_t midiNext_ = 0;
  std::array<std::atomic<double>, kProxyCount> proxyValues_{};
};
