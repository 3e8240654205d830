// Loads the built bundle the way a host does (dlopen, module entry, factory, instance) and drives
// it through a host's whole sequence.
#include "VstTestHost.h"

#include "common/ParamIndex.h"
#include "kit/IPlugBase.h"
#include "kit/IPluginState.h"
#include "kit/vst3/VstFactory.h"
#include "kit/vst3/VstMidiMapping.h"
#include "kit/vst3/VstPlugView.h"
#include "tests/TemporaryFolder.h"
#include "tests/support/LoadedModule.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) must come after GoogleTest.
#include "../support/ChildProcess.h"
#include "HostWindow.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

using namespace testhost;

namespace {

const char kClassId[16] = {'\x0D', '\xE7', '\xAE', '\xF2', '\xDE', '\x00', '\x4E', '\x4F',
                           'Q', 'n', 't', 'r', 'V', 'd', 'r', 'l'};

// The user folder and the shared block of these tests are their own, never a user's.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new loadedmodule::PrivateUserFolder("ostrelVst3Test"));

// The module as a host holds it: the loaded object and its entry points.
class Module {
public:
  Module() {
    handle = ::dlopen(OSTREL_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    entry = reinterpret_cast<bool (*)(void*)>(::dlsym(handle, "ModuleEntry"));
    exit = reinterpret_cast<bool (*)()>(::dlsym(handle, "ModuleExit"));
    getFactory = reinterpret_cast<IPluginFactory* (*)()>(::dlsym(handle, "GetPluginFactory"));
  }
  ~Module() {
    if (handle) ::dlclose(handle);
  }
  void* handle = nullptr;
  bool (*entry)(void*) = nullptr;
  bool (*exit)() = nullptr;
  IPluginFactory* (*getFactory)() = nullptr;
};

// A host's hold on the module for one test: loaded, entered and its factory taken; the factory
// given back and the module left when the test ends. A test that gave the factory a host context
// of its own leaves the module itself, while that context still exists.
class Vst3Module : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(module.handle, nullptr) << ::dlerror();
    ASSERT_TRUE(module.entry && module.exit && module.getFactory);
    ASSERT_TRUE(module.entry(module.handle));
    factory = module.getFactory();
    ASSERT_NE(factory, nullptr);
  }
  void TearDown() override {
    if (factory) {
      EXPECT_TRUE(leave());
    }
  }
  bool leave() {
    factory->release();
    factory = nullptr;
    return module.exit();
  }

  Module module;
  IPluginFactory* factory = nullptr;
};

template <class T> T* query(FUnknown* unknown) {
  void* obj = nullptr;
  EXPECT_EQ(unknown->queryInterface(T::iid.bytes, &obj), kResultOk);
  return static_cast<T*>(obj);
}

TEST_F(Vst3Module, ExportsTheEntryPointsAndDescribesTheInstrument) {
  EXPECT_NE(::dlsym(module.handle, "InitDll"), nullptr);
  EXPECT_NE(::dlsym(module.handle, "ExitDll"), nullptr);
  EXPECT_EQ(::dlsym(module.handle, "_ZN9IPlugVST37processEPN4vst311ProcessDataE"), nullptr)
      << "nothing else is visible";

  EXPECT_EQ(module.getFactory(), factory) << "one factory";
  factory->release();

  PFactoryInfo info{};
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Quentra Ltd.");
  EXPECT_NE(info.url[0], 0);
  EXPECT_NE(info.email[0], 0);
  EXPECT_EQ(info.flags, 16);
  ASSERT_EQ(factory->countClasses(), 1);

  PClassInfo classInfo{};
  ASSERT_EQ(factory->getClassInfo(0, &classInfo), kResultOk);
  EXPECT_EQ(std::memcmp(classInfo.cid, kClassId, 16), 0);
  EXPECT_EQ(classInfo.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(classInfo.category, "Audio Module Class");
  EXPECT_STREQ(classInfo.name, "Ostrel");
  EXPECT_NE(factory->getClassInfo(1, &classInfo), kResultOk);

  auto* factory2 = query<IPluginFactory2>(factory);
  ASSERT_NE(factory2, nullptr);
  PClassInfo2 info2{};
  ASSERT_EQ(factory2->getClassInfo2(0, &info2), kResultOk);
  EXPECT_EQ(std::memcmp(info2.cid, kClassId, 16), 0);
  EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info2.category, "Audio Module Class");
  EXPECT_STREQ(info2.name, "Ostrel");
  EXPECT_EQ(info2.classFlags, 2u);
  EXPECT_STREQ(info2.subCategories, "Instrument|Synth");
  EXPECT_STREQ(info2.vendor, "");
  EXPECT_STREQ(info2.version, "1.0.0");
  EXPECT_STREQ(info2.sdkVersion, "VST 3.6.5");

  auto* factory3 = query<IPluginFactory3>(factory);
  ASSERT_NE(factory3, nullptr);
  PClassInfoW infoW{};
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &infoW), kResultOk);
  EXPECT_EQ(text(infoW.name, 64), "Ostrel");
  EXPECT_EQ(text(infoW.version, 64), "1.0.0");
  EXPECT_EQ(text(infoW.sdkVersion, 64), "VST 3.6.5");
  EXPECT_STREQ(infoW.subCategories, "Instrument|Synth");
  RunLoop loop;
  HostContext context(loop);
  EXPECT_EQ(factory3->setHostContext(&context), kResultOk);

  // What it does not make.
  const Tuid IPlugFrameIid = makeTuid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
  void* obj = &obj;
  char otherClass[16] = {};
  EXPECT_EQ(factory->createInstance(otherClass, IComponent::iid.bytes, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(factory->createInstance(kClassId, IPlugFrameIid.bytes, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(factory->createInstance(kClassId, IComponent::iid.bytes, nullptr), kInvalidArgument);

  factory3->release();
  factory2->release();
  EXPECT_TRUE(leave()); // while the context the factory holds still exists
}

TEST_F(Vst3Module, RunsAHostsWholeSequence) {
  RunLoop loop;
  HostContext context(loop);
  ComponentHandler handler;

  void* obj = nullptr;
  ASSERT_EQ(factory->createInstance(kClassId, IComponent::iid.bytes, &obj), kResultOk);
  auto* component = static_cast<IComponent*>(obj);
  ASSERT_EQ(component->initialize(&context), kResultOk);
  auto* controller = query<IEditController>(component);
  auto* processor = query<IAudioProcessor>(component);
  auto* mapping = query<IMidiMapping>(controller);
  ASSERT_TRUE(controller && processor && mapping);
  EXPECT_EQ(controller->initialize(&context), kResultOk);
  EXPECT_EQ(controller->setComponentHandler(&handler), kResultOk);

  // The new instance plays the first factory preset, not the declared defaults, and has the host
  // read its values at the run loop's next turn.
  loop.fireTimers();
  EXPECT_EQ(handler.restartFlags(), kParamValuesChanged);
  ParameterInfo cutoffInfo{};
  ASSERT_EQ(controller->getParameterInfo(param::kFilterCutoff, &cutoffInfo), kResultTrue);
  EXPECT_NE(controller->getParamNormalized(param::kFilterCutoff), cutoffInfo.defaultNormalizedValue);

  // Buses.
  BusInfo bus{};
  ASSERT_EQ(component->getBusInfo(kAudio, kOutput, 0, &bus), kResultTrue);
  EXPECT_EQ(text(bus.name), "Output");
  EXPECT_EQ(bus.channelCount, 2);
  ASSERT_EQ(component->getBusInfo(kAudio, kInput, 0, &bus), kResultTrue);
  EXPECT_EQ(text(bus.name), "Main Input");
  ASSERT_EQ(component->getBusInfo(kEvent, kInput, 0, &bus), kResultTrue);
  EXPECT_EQ(text(bus.name), "MIDI Input");
  EXPECT_EQ(component->activateBus(kEvent, kInput, 0, true), kResultOk);

  // Parameters: the plug-in's 474, the proxies behind them and the program parameter.
  ASSERT_EQ(controller->getParameterCount(), 474 + 16 * 130 + 1);
  struct Expected {
    int index;
    const char* title;
    const char* units;
    int32_t steps;
    int32_t flags;
    double defaultNormalized;
  };
  const int automate = ParameterInfo::kCanAutomate, list = ParameterInfo::kIsList;
  const Expected table[] = {
      {param::kFilterCutoff, "Filter Cutoff", "%", 0, automate, 1.0},
      {param::kMultiFxType, "Multi FX Type", "", 3, automate | list, 0.0},
      {param::kEnvelopeDisplay, "Envelope Display", "", 3, 0, 0.0},
      {param::midiMatrixSource(51), "M. Pitch Source", "", 123, automate | list, 1.0 / 123.0},
      {param::kReserved, "Reserved", "", 0, ParameterInfo::kIsHidden, 0.0},
  };
  for (const Expected& e : table) {
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(e.index, &info), kResultTrue);
    EXPECT_EQ(info.id, static_cast<ParamID>(e.index));
    EXPECT_EQ(text(info.title), e.title);
    EXPECT_EQ(text(info.units), e.units) << e.title;
    EXPECT_EQ(info.stepCount, e.steps) << e.title;
    EXPECT_EQ(info.flags, e.flags) << e.title;
    EXPECT_NEAR(info.defaultNormalizedValue, e.defaultNormalized, 1e-12) << e.title;
  }
  String128 valueText{};
  ASSERT_EQ(controller->getParamStringByValue(param::kMultiFxType, 1.0, valueText), kResultTrue);
  EXPECT_EQ(text(valueText), "Chorus 8");
  ParamID proxy = 0;
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, 74, &proxy), kResultTrue);
  ParamID bendProxy = 0;
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, kPitchBend, &bendProxy), kResultTrue);
  ParameterInfo proxyInfo{};
  ASSERT_EQ(controller->getParameterInfo(474 + 74, &proxyInfo), kResultTrue);
  EXPECT_EQ(proxyInfo.id, proxy) << "the mapped parameter is a listed one";

  // Processing.
  uint64_t stereo = kSpeakerArrStereo;
  EXPECT_EQ(processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  ASSERT_EQ(processor->setupProcessing(&setup), kResultOk);
  ASSERT_EQ(component->setActive(true), kResultOk);
  ASSERT_EQ(processor->setProcessing(true), kResultOk);
  Block block(512, kSample32);
  block.events.noteOn(100, 0, 69, 0.8f);
  block.events.noteOff(400, 0, 69);
  block.changes.add(param::kFilterCutoff, 0, 0.25);
  block.changes.add(proxy, 200, 0.5);
  block.changes.add(bendProxy, 300, 0.75);
  for (int b = 0; b < 4; ++b) {
    ASSERT_EQ(processor->process(&block.data), kResultOk);
    block.clearInput();
  }
  for (int i = 0; i < 512; ++i) ASSERT_EQ(block.sample(0, i), 0.0f) << "no hardware: silence, written";
  EXPECT_EQ(block.data.outputs[0].silenceFlags, 3u) << "and flagged on both channels";
  EXPECT_EQ(controller->getParamNormalized(param::kFilterCutoff), 0.25);
  EXPECT_EQ(controller->normalizedParamToPlain(param::kFilterCutoff, 0.25), 25.0);

  // State: saved, changed, restored.
  MemoryStream saved;
  ASSERT_EQ(component->getState(&saved), kResultOk);
  auto written = pluginstate::decode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(saved.bytes.data()), saved.bytes.size()),
      fourCharCode("Vdrl"), 474);
  ASSERT_TRUE(written && written->versioned);
  EXPECT_EQ(written->values[param::kFilterCutoff], 25.0);
  EXPECT_EQ(written->name, "Bass Analog Classic");
  EXPECT_EQ(written->program, 0);
  EXPECT_EQ(controller->setParamNormalized(param::kFilterCutoff, 0.9), kResultOk);
  saved.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(component->setState(&saved), kResultOk);
  saved.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(controller->setComponentState(&saved), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(param::kFilterCutoff), 0.25);
  ASSERT_EQ(processor->process(&block.data), kResultOk);

  // Teardown in the order of the most demanding host: both interfaces terminated.
  EXPECT_EQ(processor->setProcessing(false), kResultOk);
  EXPECT_EQ(component->setActive(false), kResultOk);
  EXPECT_EQ(controller->setComponentHandler(nullptr), kResultOk);
  EXPECT_EQ(controller->terminate(), kResultOk);
  EXPECT_EQ(component->terminate(), kResultOk);
  mapping->release();
  processor->release();
  controller->release();
  EXPECT_EQ(component->release(), 0u);
  EXPECT_EQ(handler.refs, 1);
  EXPECT_EQ(context.refs, 1);
  EXPECT_EQ(loop.refs, 1);
  EXPECT_TRUE(loop.timers.empty());
}

// Without a run loop in initialize's context, the one the host gave the factory delivers what the
// instance tells the host.
TEST_F(Vst3Module, TakesTheRunLoopTheHostGaveTheFactory) {
  RunLoop loop;
  HostContext context(loop);
  ComponentHandler handler;
  auto* factory3 = query<IPluginFactory3>(factory);
  ASSERT_EQ(factory3->setHostContext(&context), kResultOk);
  void* obj = nullptr;
  ASSERT_EQ(factory->createInstance(kClassId, IComponent::iid.bytes, &obj), kResultOk);
  auto* component = static_cast<IComponent*>(obj);
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  ASSERT_EQ(loop.timers.size(), 1u);
  EXPECT_LE(loop.timers[0].second, 100u);
  auto* controller = query<IEditController>(component);
  controller->setComponentHandler(&handler);
  loop.fireTimers();
  EXPECT_EQ(handler.restartFlags(), kParamValuesChanged);
  controller->setComponentHandler(nullptr);
  component->terminate();
  EXPECT_TRUE(loop.timers.empty());
  controller->release();
  EXPECT_EQ(component->release(), 0u);
  factory3->release();
  EXPECT_TRUE(leave());
  EXPECT_EQ(context.refs, 1) << "the module let go of the host's context at its exit";
  EXPECT_EQ(loop.refs, 1);
}

} // namespace

namespace {

// One instance as a host holds it once it has set it up: initialised, with its handler, stereo
// buses and 32-bit processing at 48 kHz in blocks of 512, active and processing.
class HostedInstance {
public:
  static constexpr int kBlock = 512;
  static constexpr double kRate = 48000.0;

  explicit HostedInstance(IPluginFactory* factory) : context(loop), block(kBlock, kSample32) {
    void* obj = nullptr;
    if (factory->createInstance(kClassId, IComponent::iid.bytes, &obj) != kResultOk) return;
    component = static_cast<IComponent*>(obj);
    component->initialize(&context);
    controller = query<IEditController>(component);
    processor = query<IAudioProcessor>(component);
    mapping = query<IMidiMapping>(component);
    controller->setComponentHandler(&handler);
    ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
    processor->setupProcessing(&setup);
    component->setActive(true);
    processor->setProcessing(true);
  }
  ~HostedInstance() {
    if (!component) return;
    processor->setProcessing(false);
    component->setActive(false);
    controller->setComponentHandler(nullptr);
    component->terminate();
    mapping->release();
    processor->release();
    controller->release();
    component->release();
  }
  bool valid() const { return component && controller && processor && mapping; }

  // Runs blocks paced like a sound card (the emulated hardware keeps real time) and keeps the left
  // channel of each. The block's events and changes go with the first block only.
  std::vector<float> play(double seconds) {
    std::vector<float> left;
    auto next = std::chrono::steady_clock::now();
    int blocks = static_cast<int>(seconds * kRate / kBlock);
    for (int b = 0; b < blocks; ++b) {
      processor->process(&block.data);
      block.clearInput();
      for (int i = 0; i < kBlock; ++i) left.push_back(static_cast<float>(block.sample(0, i)));
      next += std::chrono::microseconds(static_cast<int64_t>(1e6 * kBlock / kRate));
      std::this_thread::sleep_until(next);
      loop.fireTimers();
    }
    return left;
  }
  void setParameter(int index, double normalized) { block.changes.add(index, 0, normalized); }
  void controlChange(int channel, int controller, int value) {
    ParamID id = 0;
    mapping->getMidiControllerAssignment(0, static_cast<int16_t>(channel), static_cast<int16_t>(controller), &id);
    block.changes.add(id, 0, value / 127.0);
  }

  RunLoop loop;
  HostContext context;
  ComponentHandler handler;
  Block block;
  IComponent* component = nullptr;
  IEditController* controller = nullptr;
  IAudioProcessor* processor = nullptr;
  IMidiMapping* mapping = nullptr;
};

// The same with the emulated unit as the device, its tuning stored as a finished run leaves it.
class Vst3ModuleOnTheUnit : public Vst3Module {
protected:
  void SetUp() override {
    loadedmodule::storeTuningOfTheEmulatedUnit();
    Vst3Module::SetUp();
  }

  ScopedEnv device{"OSTREL_DEVICE", "emulator"};
};

double rms(const std::vector<float>& x, size_t from) {
  double sum = 0.0;
  for (size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / std::max<size_t>(1, x.size() - from));
}

TEST_F(Vst3ModuleOnTheUnit, PlaysANoteThroughTheEmulatedHardwareAndReportsTheLatency) {
  {
    HostedInstance synth(factory);
    ASSERT_TRUE(synth.valid());
    synth.setParameter(param::kUsbActive, 1.0); // take the hardware
    synth.play(1.0);
    ASSERT_EQ(synth.controller->getParamNormalized(param::kUsbActive), 1.0) << "the link was taken";
    EXPECT_GT(synth.processor->getLatencySamples(), 0u);
    auto restarted = [&] {
      for (const auto& call : synth.handler.calls)
        if (call.what == "restart" && (static_cast<int>(call.value) & kLatencyChanged)) return true;
      return false;
    };
    EXPECT_TRUE(restarted()) << "the latency reached the host through restartComponent";

    synth.block.events.noteOn(0, 0, 69, 0.8f); // A4
    std::vector<float> note = synth.play(1.5);
    size_t settled = note.size() / 2;
    ASSERT_GT(rms(note, settled), 0.01) << "the note is heard";
    EXPECT_EQ(synth.block.data.outputs[0].silenceFlags, 0u) << "sound clears the silence flags";
    EXPECT_NEAR(loadedmodule::strongestFrequency(note, settled, HostedInstance::kRate, 300.0, 600.0), 440.0,
                440.0 * 0.015);

    // A controller routed by the MIDI matrix to "Amp" changes the sound.
    synth.setParameter(param::midiMatrixSource(45), (4.0 + 7.0) / 123.0); // "CC 7"
    synth.setParameter(param::midiMatrixAmount(45), 0.0);                 // -100 %: the level is at
    synth.controlChange(0, 7, 127);                                       // its top, so turn it down
    double quiet = rms(synth.play(0.5), HostedInstance::kBlock * 16);
    synth.controlChange(0, 7, 0);
    double loud = rms(synth.play(0.5), HostedInstance::kBlock * 16);
    EXPECT_GT(std::fabs(loud - quiet), 0.2 * std::max(loud, quiet)) << loud << " " << quiet;
    synth.block.events.noteOff(0, 0, 69);
    synth.play(0.1);
  }
}

// A host that keeps normalised values in single precision (Ardour does) sets every step of every
// stepped parameter and reads the same step back. The plug-in's own state ("MIDI On", "USB
// Active", "Record") is only converted: setting it acts on the link and the recorder.
TEST_F(Vst3Module, EveryStepSetInSinglePrecisionReadsBack) {
  {
    HostedInstance synth(factory);
    ASSERT_TRUE(synth.valid());
    IEditController& c = *synth.controller;
    int stepped = 0;
    for (int index = 0; index < 474; ++index) {
      ParameterInfo info{};
      ASSERT_EQ(c.getParameterInfo(index, &info), kResultTrue);
      if (info.stepCount == 0) continue;
      ++stepped;
      const bool ownState = index == param::kMidiOn || index == param::kUsbActive || index == param::kRecord;
      const double low = c.normalizedParamToPlain(index, 0.0), high = c.normalizedParamToPlain(index, 1.0);
      for (int k = 0; k <= info.stepCount; ++k) {
        const double plain = low + k * (high - low) / info.stepCount;
        const float normalized = static_cast<float>(c.plainParamToNormalized(index, plain));
        if (ownState) {
          EXPECT_EQ(c.normalizedParamToPlain(index, normalized), plain) << index;
          continue;
        }
        c.setParamNormalized(index, normalized);
        EXPECT_EQ(c.normalizedParamToPlain(index, c.getParamNormalized(index)), plain) << index << " " << k;
      }
    }
    EXPECT_EQ(stepped, 140);
  }
}

TEST_F(Vst3ModuleOnTheUnit, InstancesInOneProcessHandTheHardwareOver) {
  {
    HostedInstance first(factory), second(factory);
    ASSERT_TRUE(first.valid() && second.valid());
    first.setParameter(param::kUsbActive, 1.0);
    first.play(0.5);
    second.play(0.1);
    EXPECT_EQ(first.controller->getParamNormalized(param::kUsbActive), 1.0);
    EXPECT_EQ(second.controller->getParamNormalized(param::kUsbActive), 0.0) << "no instance takes it uninvited";
    second.setParameter(param::kUsbActive, 1.0);
    second.play(0.5);
    first.play(0.1);
    EXPECT_EQ(second.controller->getParamNormalized(param::kUsbActive), 1.0);
    EXPECT_EQ(first.controller->getParamNormalized(param::kUsbActive), 0.0) << "the first gave the link up";
  }
}

// With a fresh configuration a take goes to the user's music folder. The host removes the
// plug-in while it records: the take is finished as a file holding every recorded frame after the
// latency, not dropped with the instance.
TEST_F(Vst3ModuleOnTheUnit, RemovingThePluginWhileItRecordsFinishesTheTakeInTheMusicFolder) {
  const std::filesystem::path take = std::filesystem::path(std::getenv("HOME")) / "Music" / "Ostrel" / "Ostrel Render 1.wav";
  constexpr int kRecordedBlocks = 90;
  uint32_t latency = 0;
  {
    HostedInstance synth(factory);
    ASSERT_TRUE(synth.valid());
    synth.setParameter(param::kUsbActive, 1.0);
    synth.play(0.5);
    synth.setParameter(param::kRecord, 1.0);
    synth.play(0.1); // armed: a host's take starts with its transport
    ProcessContext playing{};
    playing.state = ProcessContext::kPlaying;
    playing.sampleRate = HostedInstance::kRate;
    synth.block.data.processContext = &playing;
    synth.play(kRecordedBlocks * HostedInstance::kBlock / HostedInstance::kRate);
    latency = synth.processor->getLatencySamples();
    EXPECT_FALSE(std::filesystem::exists(take));
  }
  std::ifstream in(take, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GE(bytes.size(), 44u) << take;
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(24), 48000u);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(le32(40), bytes.size() - 44);
  EXPECT_EQ(le32(40) / 6, kRecordedBlocks * HostedInstance::kBlock - latency) << "latency " << latency;
}

// A host's scan in another process while this one plays: the scan creates and destroys 20
// instances of the same bundle and lists their parameters; the playing instance keeps its link
// ("USB Active" stays 1) and its held note sounds without a gap.
TEST_F(Vst3ModuleOnTheUnit, AScanInAnotherProcessLeavesThePlayingInstanceSounding) {
  {
    HostedInstance synth(factory);
    ASSERT_TRUE(synth.valid());
    synth.setParameter(param::kUsbActive, 1.0);
    synth.play(1.0);
    ASSERT_EQ(synth.controller->getParamNormalized(param::kUsbActive), 1.0) << "the link was taken";
    synth.block.events.noteOn(0, 0, 69, 0.8f);
    // The note's level once its envelope has reached the sustain.
    const double level = rms(synth.play(1.0), static_cast<size_t>(0.75 * HostedInstance::kRate));
    ASSERT_GT(level, 0.01) << "the note is heard";

    const std::string log = userFilePath("scan_host.log");
    ChildProcess scan({OSTREL_SCAN_HOST, OSTREL_VST3_BINARY, "20"}, {}, log);
    std::vector<float> heard;
    bool usbActive = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (bool scanning = true; scanning && std::chrono::steady_clock::now() < end;) {
      scanning = scan.running();
      std::vector<float> part = synth.play(0.1);
      heard.insert(heard.end(), part.begin(), part.end());
      usbActive = usbActive && synth.controller->getParamNormalized(param::kUsbActive) == 1.0;
    }
    std::ifstream in(log);
    const std::string scanned{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(scan.wait(std::chrono::seconds(1)), 0) << scanned;
    EXPECT_NE(scanned.find("instance 20: "), std::string::npos) << scanned;
    EXPECT_TRUE(usbActive) << "\"USB Active\" stayed 1";

    // The held note sounds in every 20 ms while the scan runs and after it.
    const auto window = static_cast<size_t>(HostedInstance::kRate / 50);
    size_t quiet = 0;
    for (size_t from = 0; from + window <= heard.size(); from += window)
      if (rms(std::vector<float>(heard.begin() + from, heard.begin() + from + window), 0) < 0.5 * level) ++quiet;
    EXPECT_EQ(quiet, 0u) << "windows of 20 ms without the note, of " << heard.size() / window;
    synth.block.events.noteOff(0, 0, 69);
    synth.play(0.1);
  }
}

} // namespace

namespace {

TEST_F(Vst3Module, OpensTheEditorInAHostsWindow) {
  {
    HostedInstance synth(factory);
    ASSERT_TRUE(synth.valid());
    IPlugView* view = synth.controller->createView("editor");
    if (!view) GTEST_SKIP() << "the plug-in builds no editor surface yet (IPlugBase::getGUI() is null)";
    HostWindow host;
    ASSERT_TRUE(host.valid()) << "no Xvfb server could be started";
    ViewRect size{};
    EXPECT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.right, 800);
    EXPECT_EQ(size.bottom, 509);
    ASSERT_EQ(view->attached(host.parent(), "X11EmbedWindowID"), kResultOk);
    synth.loop.fireFds();
    synth.loop.fireTimers();
    EXPECT_EQ(host.children(), 1);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(host.children(), 0);
    EXPECT_EQ(view->release(), 0u);
  }
}

} // namespace
