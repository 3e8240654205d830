// The VST 3 binding on a small probe plug-in: interfaces, buses, parameters as hosts see them,
// MIDI from events and proxy parameters, processing at both sample sizes, time information, state,
// editor gestures and deferred host notifications. This binary counts allocations to prove that
// process() makes none.
#include "../support/CountingAllocator.h"
#include "BindingFixture.h"
#include "VstTestHost.h"

#include "kit/IPluginState.h"
#include "kit/vst3/IPlugVST3.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <tuple>

using namespace testhost;

namespace {

// A plug-in with one parameter of each kind. "Rate" changes form with "Sync" (Hz or twelve
// divisions), as the LFO rates do. It records what reaches it without allocating.
class ProbePlug : public IPlugBase {
public:
  // The enumerators double as parameter indices and as the VST 3 parameter ids, because the test
  // at getParameterInfo expects info.id to equal the index. kCount sizes the plug-in's parameter
  // list through info().
  enum { kCutoff, kType, kSync, kRate, kDisplay, kCount };

  static IPlugInfo info() {
    IPlugInfo info;
    info.paramCount = kCount;
    return info;
  }
  // Each parameter is declared once here in its starting form. "Display" is left out of
  // automation, so the host sees it with no flags at all.
  ProbePlug() : IPlugBase(info()) {
    getParam(kCutoff)->initDouble("Cutoff", 50.0, 0.0, 100.0, 0.01, "%");
    getParam(kType)->initEnum("Type", 0, 3);
    getParam(kType)->setDisplayText(0, "LP");
    getParam(kType)->setDisplayText(1, "BP");
    getParam(kType)->setDisplayText(2, "HP");
    getParam(kSync)->initBool("Sync", false);
    // "Rate" starts in Hz form. "Sync" is false at construction, so this matches the switch's
    // initial state.
    declareRate(*getParam(kRate), false);
    getParam(kDisplay)->initInt("Display", 1, 1, 4);
    getParam(kDisplay)->setAutomatable(false);
    // The reserves are sized so that push_back during process() stays within capacity. Without
    // them the allocation count in ProcessDoesNotAllocate would rise whenever the vectors grew.
    midi.reserve(4096);
    notified.reserve(4096);
  }
  // The Hz form has a shape of 2.0, so the plain value is min + normalized² × range. For example,
  // 0.5 maps to 0.01 + 0.25 × 99.99 = 25.0075 Hz, and the default of 1 Hz sits at sqrt(0.99 /
  // 99.99). The synced form is a twelve-entry enumeration, indices 0 to 11, which the host sees as
  // 11 steps.
  static void declareRate(IParam& p, bool synced) {
    if (synced)
      p.initEnum("Rate", 0, 12);
    else
      p.initDouble("Rate", 1.0, 0.01, 100.0, 0.01, "Hz", 2.0);
  }
  // Every notification is recorded in arrival order, so tests can check both which parameters
  // changed and how many times each one was notified.
  void onParamChange(int index) override {
    notified.push_back(index);
    if (index == kSync) {
      bool synced = getParam(kSync)->boolValue();
      // When "Sync" changes, "Rate" is re-declared through redeclareKeepingNormalized. The host is
      // then told about new titles, as ThePlugInsOwnChangesReachTheHost expects.
      getParam(kRate)->redeclareKeepingNormalized([&](IParam& p) { declareRate(p, synced); });
    }
  }
  void processMidiMsg(const IMidiMsg& msg) override { midi.push_back(msg); }

  // Three programs; selecting one sets "Cutoff" to 10 x its position, as a whole program.
  int programCount() const override { return static_cast<int>(programs.size()); }
  // at() throws for an index outside the list. The binding's getProgramName must therefore
  // range-check first, and the test expects kInvalidArgument for index 3.
  std::string programNameAt(int k) const override { return programs.at(k); }
  int currentProgram() const override { return program; }
  void selectProgram(int k) override {
    // Out-of-range indices are ignored and leave both the program and "Cutoff" untouched.
    if (k < 0 || k >= programCount()) return;
    program = k;
    // For example, k = 1 gives a Cutoff of 10 and k = 2 gives 20. This is a plain set, not a GUI
    // edit, so no gesture accompanies it.
    getParam(kCutoff)->set(10.0 * k);
    // This reports the whole program as a single change. The host therefore receives one
    // kParamValuesChanged restart and no per-parameter begin/perform/end calls.
    host().informHostOfProgramChange();
  }

  // The plug-in has only a double-precision path. The tests still check 32-bit blocks sample for
  // sample, which shows the binding converts those blocks to and from this routine.
  void processDoubleReplacing(double** inputs, double** outputs, int frames) override {
    // The time record is reset before every block, so fields the context left invalid return to
    // their defaults instead of keeping the previous block's values.
    time = ITimeInfo{};
    getTime(time);
    tempo = getTempo();
    offline = isRenderingOffline();
    blockFrames = frames;
    for (int i = 0; i < frames; ++i) {
      // The ramp continues from "rendered", not from zero. When the binding splits a host block
      // into pieces, the output stays one unbroken ramp, and a test relies on this to check the
      // split. Setting silentLeft makes channel 0 all zeros for the silence-flag test.
      outputs[0][i] = silentLeft ? 0.0 : (rendered + i) / 1024.0;
      outputs[1][i] = -(rendered + i) / 2048.0;
    }
    // The counter runs across pieces and blocks. After a 100-frame block, the next block starts at
    // sample value 100 / 1024.
    rendered += frames;
    ++blocks;
    // Here -1 means "no change pending". The latency is set from the audio thread, and each
    // request is cleared after one use so it is applied once.
    if (latencyNext >= 0) {
      setLatency(latencyNext);
      latencyNext = -1;
    }
    // A negative ownCutoff means no pending change. The value is set after rendering so that the
    // change originates on the audio thread, which the binding must not report from there.
    if (ownCutoff >= 0.0) { // a change the plug-in makes itself, on the audio thread
      getParam(kCutoff)->set(ownCutoff);
      ownCutoff = -1.0;
    }
  }

  // This receives each MIDI message after the binding has sorted and clamped it. Tests compare
  // offset, status and both data bytes.
  std::vector<IMidiMsg> midi;
  std::vector<int> notified;
  ITimeInfo time;
  double tempo = 0.0;
  bool offline = false;
  int blockFrames = 0;
  int rendered = 0;
  int blocks = 0;
  // This is a request for the next block to set a new latency. A negative value means none is
  // pending.
  int latencyNext = -1;
  bool silentLeft = false;
  double ownCutoff = -1.0;
  // This list is public so a test can push a fourth name and then announce the list change.
  std::vector<std::string> programs{"Alpha", "Beta", "Gamma"};
  int program = 0;
};

// The fixture builds the binding around a fresh ProbePlug. It provides vst, plug, the handler, the
// context and the run loop as shared state for every test.
class BindingTest : public BindingFixture<ProbePlug> {
protected:
  BindingTest() : BindingFixture(std::make_unique<ProbePlug>()) {}
  // The teardown checks ownership after every test. The binding must drop to zero references, and
  // the handler, context and loop must each be back to the one reference the test holds, so none
  // was retained or leaked. Its delivery timer must also be unregistered.
  ~BindingTest() override {
    component()->terminate();
    EXPECT_EQ(vst->release(), 0u);
    EXPECT_EQ(handler.refs, 1) << "the binding keeps no reference to the host's handler";
    EXPECT_EQ(context.refs, 1);
    EXPECT_EQ(loop.refs, 1);
    EXPECT_TRUE(loop.timers.empty());
  }
  // Steps that must happen in order: the processing setup first, then activation, then
  // setProcessing(true). Each step is asserted, so a refusal stops the test at the step where it
  // occurred.
  void setup(int32_t sampleSize, int maxBlock, double rate = 48000.0, int32_t mode = kRealtime) {
    ProcessSetup s{mode, sampleSize, maxBlock, rate};
    ASSERT_EQ(processor()->setupProcessing(&s), kResultOk);
    ASSERT_EQ(component()->setActive(true), kResultOk);
    ASSERT_EQ(processor()->setProcessing(true), kResultOk);
  }
  // The message is flattened to a vector so whole sequences compare with one EXPECT_EQ and print
  // readably when they differ.
  std::vector<int> midiBytes(const IMidiMsg& m) { return {m.offset, m.status, m.data1, m.data2}; }
  // Delivers what a new instance tells the host, then forgets the calls.
  void settle() {
    // A new instance queues a kParamValuesChanged restart for the first timer tick. Firing the
    // timers and clearing the record keeps that restart out of the tests' expected call lists.
    loop.fireTimers();
    handler.calls.clear();
  }
};

// Each interface id must return the pointer cast to that interface's own table. FUnknown and
// IPluginBase both resolve through IComponent.
TEST_F(BindingTest, AnswersEachInterfaceWithItsOwnTableAndRefusesOthers) {
  struct Case {
    Tuid iid;
    void* expected;
  };
  // The named local holds the IComponent pointer, which is the expected answer for the three ids
  // that share that table.
  IComponent* asComponent = vst;
  const Case cases[] = {
      {FUnknown::iid, asComponent},
      {IPluginBase::iid, asComponent},
      {IComponent::iid, asComponent},
      {IAudioProcessor::iid, static_cast<IAudioProcessor*>(vst)},
      {IEditController::iid, static_cast<IEditController*>(vst)},
      {IMidiMapping::iid, static_cast<IMidiMapping*>(vst)},
      {IProcessContextRequirements::iid, static_cast<IProcessContextRequirements*>(vst)},
      {IUnitInfo::iid, static_cast<IUnitInfo*>(vst)},
  };
  for (const Case& c : cases) {
    void* obj = nullptr;
    EXPECT_EQ(vst->queryInterface(c.iid.bytes, &obj), kResultOk);
    EXPECT_EQ(obj, c.expected);
    // A successful query adds a reference. Releasing it here lets the teardown's check that the
    // count falls to zero hold.
    if (obj) static_cast<FUnknown*>(obj)->release();
  }
  // A separate controller would be connected to itself through this; the object offers none.
  const Tuid connectionPoint = makeTuid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
  // The out pointer starts non-null, so the next check proves that a refused query clears it
  // instead of leaving it untouched.
  void* obj = &obj;
  EXPECT_EQ(vst->queryInterface(connectionPoint.bytes, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // Initialising and terminating through the second interface (as some hosts do) is harmless.
  EXPECT_EQ(controller()->initialize(&context), kResultOk);
  // A second initialize through the controller interface must not register another delivery timer.
  // Only one remains.
  EXPECT_EQ(loop.timers.size(), 1u);
  char cid[16];
  // The component and controller are one object, so no separate controller class id is given.
  EXPECT_NE(component()->getControllerClassId(cid), kResultOk);
}

TEST_F(BindingTest, IdBytesAreTheFourWordsMostSignificantFirst) {
  const unsigned char expected[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                      0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
  // Comparing raw bytes catches any difference in how each 32-bit word of the id is laid out in
  // memory.
  EXPECT_EQ(std::memcmp(IComponent::iid.bytes, expected, 16), 0);
}

TEST_F(BindingTest, BusesAreStereoInAndOutAndOneMidiInput) {
  EXPECT_EQ(component()->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(component()->getBusCount(kAudio, kOutput), 1);
  // There is one event input bus for incoming MIDI and no event output.
  EXPECT_EQ(component()->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(component()->getBusCount(kEvent, kOutput), 0);
  struct Expected {
    int32_t type, dir;
    const char* name;
    int32_t channels;
  };
  for (Expected e : {Expected{kAudio, kInput, "Main Input", 2}, Expected{kAudio, kOutput, "Output", 2},
                     Expected{kEvent, kInput, "MIDI Input", 16}}) {
    BusInfo bus{};
    // For a valid query getBusInfo answers kResultTrue rather than kResultOk. The invalid cases
    // below use kInvalidArgument.
    ASSERT_EQ(component()->getBusInfo(e.type, e.dir, 0, &bus), kResultTrue);
    EXPECT_EQ(text(bus.name), e.name);
    EXPECT_EQ(bus.channelCount, e.channels);
    EXPECT_EQ(bus.mediaType, e.type);
    EXPECT_EQ(bus.direction, e.dir);
  }
  BusInfo bus{};
  // Refused cases: a second output bus, the absent event output, and a null BusInfo pointer.
  EXPECT_EQ(component()->getBusInfo(kAudio, kOutput, 1, &bus), kInvalidArgument);
  EXPECT_EQ(component()->getBusInfo(kEvent, kOutput, 0, &bus), kInvalidArgument);
  EXPECT_EQ(component()->getBusInfo(kAudio, kOutput, 0, nullptr), kInvalidArgument);

  uint64_t stereo = kSpeakerArrStereo, mono = 0x80000;
  // Only stereo in and stereo out is accepted. Any other arrangement or null arrays get
  // kResultFalse, and the arrangement stays stereo.
  EXPECT_EQ(processor()->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
  EXPECT_EQ(processor()->setBusArrangements(&mono, 1, &mono, 1), kResultFalse);
  EXPECT_EQ(processor()->setBusArrangements(nullptr, 1, nullptr, 1), kResultFalse);
  uint64_t arrangement = 0;
  EXPECT_EQ(processor()->getBusArrangement(kOutput, 0, &arrangement), kResultTrue);
  EXPECT_EQ(arrangement, kSpeakerArrStereo);
  EXPECT_EQ(processor()->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(processor()->canProcessSampleSize(kSample64), kResultTrue);
  // Only the two defined sample sizes are accepted, and an arbitrary value such as 7 is refused.
  EXPECT_EQ(processor()->canProcessSampleSize(7), kResultFalse);
}

TEST_F(BindingTest, ParametersShowKindsUnitsStepsAndFlags) {
  // There are 5 own parameters, 16 channels × 130 MIDI proxies, and one program parameter, giving
  // 5 + 2080 + 1 = 2086.
  ASSERT_EQ(controller()->getParameterCount(), ProbePlug::kCount + 16 * 130 + 1);
  struct Expected {
    int index;
    const char* title;
    const char* units;
    int32_t steps;
    int32_t flags;
    double defaultNormalized;
  };
  const int automate = ParameterInfo::kCanAutomate;
  // The defaults are normalized from the declarations. Cutoff 50 of 0–100 is 0.5. Type 0 and Sync
  // false are 0. Display 1 of 1–4 is 0. Rate 1 Hz with shape 2 is sqrt((1 − 0.01) / 99.99), about
  // 0.0995.
  const Expected table[] = {
      {ProbePlug::kCutoff, "Cutoff", "%", 0, automate, 0.5},
      {ProbePlug::kType, "Type", "", 2, automate | ParameterInfo::kIsList, 0.0},
      {ProbePlug::kSync, "Sync", "", 1, automate, 0.0},
      {ProbePlug::kRate, "Rate", "Hz", 0, automate, std::sqrt(0.99 / 99.99)},
      {ProbePlug::kDisplay, "Display", "", 3, 0, 0.0},
  };
  for (const Expected& e : table) {
    ParameterInfo info{};
    ASSERT_EQ(controller()->getParameterInfo(e.index, &info), kResultTrue);
    EXPECT_EQ(info.id, static_cast<ParamID>(e.index));
    EXPECT_EQ(text(info.title), e.title);
    EXPECT_EQ(text(info.units), e.units) << e.title;
    EXPECT_EQ(info.stepCount, e.steps) << e.title;
    EXPECT_EQ(info.flags, e.flags) << e.title;
    EXPECT_NEAR(info.defaultNormalizedValue, e.defaultNormalized, 1e-12) << e.title;
  }
  // Proxies: hidden, not automatable, titled so that hosts filter them out of their lists.
  ParameterInfo info{};
  // Proxies follow the own parameters, 130 per channel. Index 5 + 3 × 130 + 129 = 524 is channel
  // 3, controller 129.
  ASSERT_EQ(controller()->getParameterInfo(ProbePlug::kCount + 3 * 130 + 129, &info), kResultTrue);
  EXPECT_EQ(info.id, IPlugVST3::proxyId(3, 129));
  // The title shows channel 3 counted from one, as "4", next to the raw controller number.
  EXPECT_EQ(text(info.title), "MIDI CC 4|129");
  EXPECT_EQ(info.flags, ParameterInfo::kIsHidden);
  // The proxy's default is the midpoint 0.5.
  EXPECT_EQ(info.defaultNormalizedValue, 0.5);
  // Indices at or past the count, and negative ones, are refused.
  EXPECT_EQ(controller()->getParameterInfo(controller()->getParameterCount(), &info), kInvalidArgument);
  EXPECT_EQ(controller()->getParameterInfo(-1, &info), kInvalidArgument);
}

TEST_F(BindingTest, ValuesConvertBetweenNormalisedPlainAndText) {
  String128 s{};
  // For a list, the normalized value maps to floor(value × steps). Here floor(0.6 × 2) = 1 selects
  // the second name.
  ASSERT_EQ(controller()->getParamStringByValue(ProbePlug::kType, 0.6, s), kResultTrue);
  EXPECT_EQ(text(s), "BP"); // floor(0.6 * 2)
  ASSERT_EQ(controller()->getParamStringByValue(ProbePlug::kCutoff, 0.125, s), kResultTrue);
  EXPECT_EQ(text(s), "12.50");
  // This is the shape-2 mapping: 0.5² × 99.99 + 0.01. The reverse conversion must round-trip
  // within 1e-12.
  EXPECT_EQ(controller()->normalizedParamToPlain(ProbePlug::kRate, 0.5), 0.01 + 0.25 * 99.99);
  EXPECT_NEAR(controller()->plainParamToNormalized(ProbePlug::kRate, 0.01 + 0.25 * 99.99), 0.5, 1e-12);
  // The conversion calls are pure, so the plug-in's Cutoff is still its default of 50.
  EXPECT_EQ(plug->getParam(ProbePlug::kCutoff)->value(), 50.0) << "conversions leave the value alone";

  struct Parse {
    ParamID id;
    const char* input;
    tresult result;
    double normalized;
  };
  // Parsing rules the cases pin down: surrounding spaces and the parameter's own unit are
  // accepted, and numbers above the range are clamped (250 gives 1.0). A different unit, words
  // that are not numbers, and empty input are refused. List entries parse by name ("HP" is step 2
  // of 2, so 1.0), and switches accept "on".
  const Parse parses[] = {
      {ProbePlug::kCutoff, "12.5", kResultTrue, 0.125},
      {ProbePlug::kCutoff, " 12.5 %", kResultTrue, 0.125},
      {ProbePlug::kCutoff, "250", kResultTrue, 1.0},
      {ProbePlug::kCutoff, "12.5 Hz", kResultFalse, 0.0},
      {ProbePlug::kCutoff, "loud", kResultFalse, 0.0},
      {ProbePlug::kCutoff, "", kResultFalse, 0.0},
      {ProbePlug::kType, "HP", kResultTrue, 1.0},
      {ProbePlug::kSync, "on", kResultTrue, 1.0},
  };
  for (const Parse& p : parses) {
    String128 in{};
    // Only ASCII is copied to UTF-16 here. The zero-initialised buffer supplies the terminator.
    for (int i = 0; p.input[i]; ++i) in[i] = static_cast<char16>(p.input[i]);
    // The value starts at -1 so a refused parse cannot pass by leaving an expected result in
    // place. It is only compared when the parse succeeds.
    double value = -1.0;
    EXPECT_EQ(controller()->getParamValueByString(p.id, in, &value), p.result) << p.input;
    if (p.result == kResultTrue) {
      EXPECT_NEAR(value, p.normalized, 1e-12) << p.input;
    }
  }
  double value = 0.0;
  // An unknown id and a NaN value are both rejected as arguments, not reported as failed
  // conversions.
  EXPECT_EQ(controller()->getParamValueByString(9999, s, &value), kInvalidArgument);
  EXPECT_EQ(controller()->getParamStringByValue(ProbePlug::kCutoff, NAN, s), kInvalidArgument);
}

TEST_F(BindingTest, EventsAndProxyParametersReachTheMidiEntryInOffsetOrder) {
  // A 256-frame maximum lets the whole block go through as one piece, so offsets below stay as
  // sent except where clamped.
  setup(kSample32, 256);
  Block block(256, kSample32);
  block.events.noteOn(10, 0, 60, 0.5f);
  block.events.noteOff(200, 0, 60, 0.0f);
  // Velocity 0 is raised to 1 (0x92, 64, 1 below), so a receiver does not read it as a note-off.
  block.events.noteOn(5, 2, 64, 0.0f);    // velocity 0 still starts a note
  block.events.noteOn(7, 0, 61, 1.0f, 1); // another bus: not ours
  block.events.noteOn(300, 0, 62, 1.0f);  // past the block: at its last sample
  Event pressure{};
  pressure.sampleOffset = 20;
  pressure.type = Event::kPolyPressureEvent;
  pressure.polyPressure = {1, 60, 1.0f, -1};
  block.events.addEvent(&pressure);
  // The proxy value is scaled to 0–127. 100/127 gives controller 1 the value 100 on channel 0, and
  // it is ordered before the note-on that shares offset 10.
  block.changes.add(IPlugVST3::proxyId(0, 1), 10, 100.0 / 127.0); // mod wheel with the note
  block.changes.add(IPlugVST3::proxyId(0, 1), 50, 1.0);
  // Controller 129 becomes pitch bend on channel 15 (0xEF). 8192/16383 and 0.5 both round to 8192,
  // which is sent as LSB 0, MSB 64, and 0.0 gives 0, 0.
  block.changes.add(IPlugVST3::proxyId(15, 129), 30, 8192.0 / 16383.0); // centre, as one host sends it
  block.changes.add(IPlugVST3::proxyId(15, 129), 31, 0.5);              // and as another does
  block.changes.add(IPlugVST3::proxyId(15, 129), 32, 0.0);
  block.changes.add(IPlugVST3::proxyId(4, 128), 40, 64.0 / 127.0);
  // A negative offset is clamped to 0 and a value of 2.0 to 127, giving CC 7 = 127 on channel 4 at
  // the front of the list.
  block.changes.add(IPlugVST3::proxyId(4, 7), -5, 2.0); // out of range on both counts
  // After sorting, the note past the end lands at 255, the last sample of the 256-frame block.
  // Controller 128 becomes channel pressure 0xD4 with value 64, and the bus-1 note is dropped.
  ASSERT_EQ(processor()->process(&block.data), kResultOk);

  std::vector<std::vector<int>> got;
  for (const IMidiMsg& m : plug->midi) got.push_back(midiBytes(m));
  const std::vector<std::vector<int>> expected = {
      {0, 0xB4, 7, 127},   {5, 0x92, 64, 1},     {10, 0xB0, 1, 100},   {10, 0x90, 60, 64},
      {20, 0xA1, 60, 127}, {30, 0xEF, 0, 64},    {31, 0xEF, 0, 64},    {32, 0xEF, 0, 0},
      {40, 0xD4, 64, 0},   {50, 0xB0, 1, 127},   {200, 0x80, 60, 0},   {255, 0x90, 62, 127},
  };
  EXPECT_EQ(got, expected);
  // The controller side also reflects the last point of the proxy's queue, which was 1.0 at offset
  // 50.
  EXPECT_EQ(controller()->getParamNormalized(IPlugVST3::proxyId(0, 1)), 1.0);
  EXPECT_EQ(plug->blocks, 1);

  ParamID id = 0;
  // Bus 0, channel 15 and controller 129 map to the pitch-bend proxy. Channels outside 0–15,
  // controllers outside 0–129, and any other bus are refused below.
  EXPECT_EQ(vst->getMidiControllerAssignment(0, 15, 129, &id), kResultTrue);
  EXPECT_EQ(id, IPlugVST3::proxyId(15, 129));
  EXPECT_EQ(vst->getMidiControllerAssignment(0, 0, 7, &id), kResultTrue);
  EXPECT_EQ(id, IPlugVST3::proxyId(0, 7));
  for (auto [bus, channel, controller] :
       std::initializer_list<std::tuple<int, int, int>>{{1, 0, 7}, {0, 16, 7}, {0, -1, 7}, {0, 0, 130}, {0, 0, -1}})
    EXPECT_EQ(vst->getMidiControllerAssignment(bus, channel, controller, &id), kResultFalse);
}

TEST_F(BindingTest, BothSampleSizesRenderAndLongBlocksAreSplitWithTheirMidi) {
  // The host promises at most 64 frames, then sends 100. The binding renders 64 + 36.
  setup(kSample32, 64);
  Block block(100, kSample32);
  block.events.noteOn(70, 0, 60, 1.0f);
  ASSERT_EQ(processor()->process(&block.data), kResultOk);
  EXPECT_EQ(plug->blocks, 2) << "a block longer than the host promised is rendered in two";
  ASSERT_EQ(plug->midi.size(), 1u);
  // A note at offset 70 lands in the second piece at 70 − 64 = 6.
  EXPECT_EQ(plug->midi[0].offset, 6) << "offset within the second piece";
  for (int i = 0; i < 100; ++i) {
    EXPECT_FLOAT_EQ(block.sample(0, i), i / 1024.0f);
    EXPECT_FLOAT_EQ(block.sample(1, i), -i / 2048.0f);
  }

  Block wide(64, kSample64);
  ASSERT_EQ(processor()->process(&wide.data), kResultOk);
  // The 64-bit block continues the ramp from the 100 frames already rendered.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(wide.sample(0, i), (100 + i) / 1024.0);
  EXPECT_EQ(plug->blocks, 3);

  // A later setup with a smaller promise: pieces follow it, though the buffers keep their size.
  ProcessSetup smaller{kRealtime, kSample64, 32, 48000.0};
  // A new setup without reactivating changes the maximum. A 64-frame block is then rendered in two
  // 32-frame pieces, so the block count goes from 3 to 5.
  ASSERT_EQ(processor()->setupProcessing(&smaller), kResultOk);
  ASSERT_EQ(processor()->process(&wide.data), kResultOk);
  EXPECT_EQ(plug->blocks, 5);
  EXPECT_EQ(plug->blockFrames, 32);

  // A parameter flush: no audio, parameters and MIDI still arrive.
  Block flush(0, kSample32);
  // With no buses and zero frames the plug-in is not asked to render. Parameter changes and events
  // are still applied.
  flush.data.numInputs = flush.data.numOutputs = 0;
  flush.changes.add(ProbePlug::kCutoff, 0, 0.25);
  flush.events.noteOff(0, 0, 60);
  ASSERT_EQ(processor()->process(&flush.data), kResultOk);
  EXPECT_EQ(plug->blocks, 5);
  // The normalized 0.25 of a 0–100 range gives 25.
  EXPECT_EQ(plug->getParam(ProbePlug::kCutoff)->value(), 25.0);
  EXPECT_EQ(plug->midi.size(), 2u);
  // A null ProcessData is refused instead of dereferenced.
  EXPECT_EQ(processor()->process(nullptr), kInvalidArgument);
}

// Hosts may skip the work behind a channel flagged silent: the flag marks exactly the channels
// whose block is all zeros, and clears when sound comes.
TEST_F(BindingTest, SilenceFlagsMarkTheChannelsThatAreAllZero) {
  // Each loop pass renders a silent left channel and then a sounding one, first at 32 bits and
  // then at 64 bits, so flags are checked after each block at both sizes.
  setup(kSample32, 64);
  for (int32_t size : {kSample32, kSample64}) {
    Block block(64, size);
    plug->silentLeft = true;
    ASSERT_EQ(processor()->process(&block.data), kResultOk);
    // Bit 0 is the left channel. The right channel's ramp is nonzero past its first sample, so bit
    // 1 stays clear and the flags equal 1.
    EXPECT_EQ(block.data.outputs[0].silenceFlags, 1u) << size;
    plug->silentLeft = false;
    ASSERT_EQ(processor()->process(&block.data), kResultOk);
    EXPECT_EQ(block.data.outputs[0].silenceFlags, 0u) << size;
  }
}

TEST_F(BindingTest, ProcessBeforeSetupGivesSilenceAndBadSetupsAreRefused) {
  Block block(32, kSample32);
  ASSERT_EQ(processor()->process(&block.data), kResultOk);
  EXPECT_EQ(plug->blocks, 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(block.sample(0, i), 0.0);
  // Before setup the plug-in is never called and the output is zeroed. Both channel bits are set,
  // giving 3.
  EXPECT_EQ(block.data.outputs[0].silenceFlags, 3u);
  // Refused setups: a zero or negative maximum block, and a sample rate of zero or NaN. None of
  // them may replace a later valid setup.
  for (ProcessSetup bad : {ProcessSetup{0, 0, 0, 48000.0}, ProcessSetup{0, 0, 512, 0.0},
                           ProcessSetup{0, 0, 512, NAN}, ProcessSetup{0, 0, -1, 48000.0}})
    EXPECT_EQ(processor()->setupProcessing(&bad), kInvalidArgument);
  EXPECT_EQ(processor()->setupProcessing(nullptr), kInvalidArgument);
  // The plug-in sees the rate and maximum block of the last accepted setup.
  setup(kSample64, 512, 96000.0);
  EXPECT_EQ(plug->getSampleRate(), 96000.0);
  EXPECT_EQ(plug->getBlockSize(), 512);
}

TEST_F(BindingTest, HostParameterChangesTakeTheLastPointAndNotifyOnce) {
  setup(kSample32, 128);
  plug->notified.clear();
  Block block(128, kSample32);
  block.changes.add(ProbePlug::kCutoff, 0, 0.1);
  block.changes.add(ProbePlug::kCutoff, 64, 0.3);
  // Type is a list with two steps, so normalized 0.5 selects index 1.
  block.changes.add(ProbePlug::kType, 0, 0.5); // floor(0.5 * 2) = 1
  block.changes.add(9999, 0, 0.5);             // no such parameter
  processor()->process(&block.data);
  // Only the last point of a queue is applied, so 0.3 at offset 64 gives Cutoff 30, and each
  // changed parameter is notified once.
  EXPECT_EQ(plug->getParam(ProbePlug::kCutoff)->value(), 30.0);
  EXPECT_EQ(plug->getParam(ProbePlug::kType)->value(), 1.0);
  // The unknown id 9999 is skipped and does not interrupt the other queues.
  EXPECT_EQ(plug->notified, (std::vector<int>{ProbePlug::kCutoff, ProbePlug::kType}));

  // The host sets the controller's value, then sends the same value to the processor.
  plug->notified.clear();
  // The controller reads back the value the host set through it.
  EXPECT_EQ(controller()->setParamNormalized(ProbePlug::kCutoff, 0.75), kResultOk);
  EXPECT_EQ(controller()->getParamNormalized(ProbePlug::kCutoff), 0.75);
  block.clearInput();
  block.changes.add(ProbePlug::kCutoff, 0, 0.75);
  processor()->process(&block.data);
  // The same value arriving through the controller and then the processor produces one
  // notification in all.
  EXPECT_EQ(plug->notified, std::vector<int>{ProbePlug::kCutoff});
  // Values that come from the host are never sent back to it as performEdit, not even on a later
  // timer tick.
  EXPECT_EQ(handler.count("perform"), 0) << "host changes are not echoed back";
  loop.fireTimers();
  EXPECT_EQ(handler.count("perform"), 0);
  // A NaN from the host is refused.
  EXPECT_EQ(controller()->setParamNormalized(ProbePlug::kCutoff, NAN), kInvalidArgument);
}

TEST_F(BindingTest, TimeInformationComesFromTheContextAndOfflineFromTheMode) {
  setup(kSample32, 64, 48000.0);
  Block block(64, kSample32);
  processor()->process(&block.data);
  // With no context, tempo falls back to 120 and positions to -1, and realtime mode means not
  // offline.
  EXPECT_EQ(plug->tempo, 120.0) << "no context: the defaults";
  EXPECT_EQ(plug->time.samplePos, -1.0);
  EXPECT_FALSE(plug->offline);

  ProcessContext& c = block.context;
  c.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid |
            ProcessContext::kBarPositionValid | ProcessContext::kTimeSigValid | ProcessContext::kCycleActive |
            ProcessContext::kCycleValid;
  c.sampleRate = 48000.0;
  c.projectTimeSamples = 96000;
  c.projectTimeMusic = 4.0;
  c.barPositionMusic = 4.0;
  c.cycleStartMusic = 0.0;
  c.cycleEndMusic = 16.0;
  c.tempo = 140.0;
  c.timeSigNumerator = 7;
  c.timeSigDenominator = 8;
  // The context is attached through ProcessData. Offline rendering comes from processMode, not
  // from the context's flags.
  block.data.processContext = &c;
  block.data.processMode = kOffline;
  processor()->process(&block.data);
  EXPECT_EQ(plug->tempo, 140.0);
  EXPECT_EQ(plug->time.tempo, 140.0);
  // Each field is copied only when its validity flag is set. kPlaying and the two cycle flags set
  // the transport and loop flags.
  EXPECT_EQ(plug->time.samplePos, 96000.0);
  EXPECT_EQ(plug->time.ppqPos, 4.0);
  EXPECT_EQ(plug->time.lastBar, 4.0);
  EXPECT_EQ(plug->time.cycleEnd, 16.0);
  EXPECT_EQ(plug->time.numerator, 7);
  EXPECT_EQ(plug->time.denominator, 8);
  EXPECT_TRUE(plug->time.transportIsRunning);
  EXPECT_TRUE(plug->time.transportLoopEnabled);
  EXPECT_TRUE(plug->offline);

  // Here the tempo flag is set but the tempo is zero, so the plug-in falls back to 120. Without
  // the music-time flag the position reads -1.
  c.state = ProcessContext::kTempoValid; // stopped; a tempo no one can use
  c.tempo = 0.0;
  block.data.processMode = kRealtime;
  processor()->process(&block.data);
  EXPECT_EQ(plug->tempo, 120.0);
  EXPECT_FALSE(plug->time.transportIsRunning);
  EXPECT_EQ(plug->time.ppqPos, -1.0);
  EXPECT_FALSE(plug->offline);
}

TEST_F(BindingTest, StateKeepsEveryValueAndTheProgramsNameBehindAVersionedHeader) {
  plug->getParam(ProbePlug::kCutoff)->set(12.5);
  plug->getParam(ProbePlug::kType)->set(2.0);
  plug->setProgramName("Probe Sound");
  MemoryStream saved;
  // Seven foreign bytes are already written and the position sits after them. getState must write
  // from there and must not rewrite the start.
  saved.bytes.assign(7, 'x'); // a host's stream already past its own header
  saved.pos = 7;
  ASSERT_EQ(component()->getState(&saved), kResultOk);
  // The test decodes from byte 7 for the plug-in's kCount values, checking the header, all five
  // values in index order, and the program name.
  auto written = pluginstate::decode(std::span<const uint8_t>(reinterpret_cast<uint8_t*>(saved.bytes.data()) + 7,
                                                              saved.bytes.size() - 7),
                                     0, ProbePlug::kCount);
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->versioned);
  // The values are plain: Cutoff 12.5, Type 2, Sync off, Rate 1 Hz, Display 1.
  EXPECT_EQ(written->values, (std::vector<double>{12.5, 2.0, 0.0, 1.0, 1.0}));
  EXPECT_EQ(written->name, "Probe Sound");

  plug->getParam(ProbePlug::kCutoff)->set(99.0);
  plug->setProgramName("Other");
  saved.pos = 7;
  // The stream hands out at most 5 bytes per read, so setState must keep reading until it has the
  // whole state.
  saved.chunk = 5; // handed out in pieces
  plug->notified.clear();
  ASSERT_EQ(component()->setState(&saved), kResultOk);
  EXPECT_EQ(plug->getParam(ProbePlug::kCutoff)->value(), 12.5);
  EXPECT_EQ(plug->programName(), "Probe Sound");
  // Loading notifies every parameter once, in index order, and asks for a full redraw.
  EXPECT_EQ(plug->notified, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(plug->takeRedrawAllRequest());
  // The controller side accepts the same stream, since component and controller are one object.
  EXPECT_EQ(controller()->setComponentState(&saved), kResultOk);
  EXPECT_EQ(component()->setState(nullptr), kInvalidArgument);
}

// States from before the header: every value in index order, limited to its range, then notified.
TEST_F(BindingTest, StatesWithoutTheHeaderLoadLimitedThenNotifiedAndGarbageChangesNothing) {
  // Out of range, and a rate stored in the form that its sync switch selects.
  double values[ProbePlug::kCount] = {250.0, 2.0, 1.0, 7.0, 1.0};
  // The stream holds the raw doubles with no header. Five values take 40 bytes.
  auto streamOf = [&](size_t size) {
    auto stream = std::make_unique<MemoryStream>();
    stream->bytes.assign(reinterpret_cast<char*>(values), reinterpret_cast<char*>(values) + size);
    return stream;
  };
  plug->notified.clear();
  // Cutoff 250 is limited to 100. Sync 1 switches Rate to its enumeration, where 7 is a valid
  // step.
  ASSERT_EQ(component()->setState(streamOf(sizeof values).get()), kResultOk);
  EXPECT_EQ(plug->getParam(ProbePlug::kCutoff)->value(), 100.0);
  EXPECT_EQ(plug->getParam(ProbePlug::kType)->value(), 2.0);
  EXPECT_EQ(plug->getParam(ProbePlug::kSync)->value(), 1.0);
  EXPECT_EQ(plug->getParam(ProbePlug::kRate)->kind(), IParam::Kind::enumeration);
  EXPECT_EQ(plug->getParam(ProbePlug::kRate)->value(), 7.0) << "survives its re-declaration";
  // After the five index-order notifications, Rate is notified once more by the Sync switch's
  // re-declaration.
  EXPECT_EQ(plug->notified, (std::vector<int>{0, 1, 2, 3, 4, ProbePlug::kRate}));

  // Cut short, followed by more bytes, or holding a value that is not a number: refused whole.
  plug->notified.clear();
  // Three values (24 bytes) are refused as cut short.
  EXPECT_EQ(component()->setState(streamOf(3 * 8).get()), kResultFalse);
  auto longer = streamOf(sizeof values);
  // One extra byte after the five values is refused too.
  longer->bytes.push_back(0);
  EXPECT_EQ(component()->setState(longer.get()), kResultFalse);
  values[ProbePlug::kType] = NAN;
  values[ProbePlug::kCutoff] = 3.0;
  // Cutoff 3.0 sits in the same stream as the NaN. Since Cutoff stays 100 and nothing is notified,
  // no value is applied from a refused stream.
  EXPECT_EQ(component()->setState(streamOf(sizeof values).get()), kResultFalse);
  EXPECT_TRUE(plug->notified.empty());
  EXPECT_EQ(plug->getParam(ProbePlug::kCutoff)->value(), 100.0);
  EXPECT_EQ(plug->getParam(ProbePlug::kType)->value(), 2.0);
}

TEST_F(BindingTest, EditorChangesReachTheHostAsGestures) {
  // A gesture the editor opens wraps both edits. The host sees begin, two performs and end, in
  // that order.
  plug->beginInformHostOfParamChange(ProbePlug::kCutoff);
  plug->setParameterFromGUI(ProbePlug::kCutoff, 0.25);
  plug->setParameterFromGUI(ProbePlug::kCutoff, 0.5);
  plug->endInformHostOfParamChange(ProbePlug::kCutoff);
  // An edit outside any gesture is reported inside a begin/end pair of its own.
  plug->setParameterFromGUI(ProbePlug::kType, 1.0); // a click: no gesture of its own
  // setParameterDirect produces no call here. ThePlugInsOwnChangesReachTheHost shows the same path
  // reaching the host at the next timer tick.
  plug->setParameterDirect(ProbePlug::kSync, 1.0);  // the direct path does not inform the host
  using Call = ComponentHandler::Call;
  const std::vector<Call> expected = {
      {"begin", ProbePlug::kCutoff, 0},   {"perform", ProbePlug::kCutoff, 0.25}, {"perform", ProbePlug::kCutoff, 0.5},
      {"end", ProbePlug::kCutoff, 0},     {"begin", ProbePlug::kType, 0},        {"perform", ProbePlug::kType, 1.0},
      {"end", ProbePlug::kType, 0},
  };
  EXPECT_EQ(handler.calls, expected);
}

// With no editor open: the run loop's timer, every 50 ms, delivers it.
TEST_F(BindingTest, LatencyChangesFromTheAudioThreadReachTheHostFromTheRunLoop) {
  ASSERT_EQ(loop.timers.size(), 1u);
  // The registered interval is the pair's second value, bounded here at 100 ms.
  EXPECT_LE(loop.timers[0].second, 100u);
  setup(kSample32, 64);
  settle();
  Block block(64, kSample32);
  plug->latencyNext = 300;
  processor()->process(&block.data);
  // The latency was set on the audio thread, so the handler must not have been called yet.
  EXPECT_TRUE(handler.calls.empty()) << "never called from the audio thread";
  // The processor reports the new latency at once, before the host is told.
  EXPECT_EQ(processor()->getLatencySamples(), 300u);
  loop.fireTimers();
  const std::vector<ComponentHandler::Call> restart = {{"restart", 0, double(kLatencyChanged)}};
  EXPECT_EQ(handler.calls, restart);
  // A second tick sends nothing, so the pending flag is cleared after one delivery.
  loop.fireTimers();
  EXPECT_EQ(handler.calls.size(), 1u) << "reported once";

  // Without a handler the report waits for one.
  controller()->setComponentHandler(nullptr);
  // With no handler, a tick cannot deliver the restart and must keep it pending.
  plug->latencyNext = 10;
  processor()->process(&block.data);
  loop.fireTimers();
  controller()->setComponentHandler(&handler);
  component()->setActive(true);
  // By the time setActive returns after the handler is restored, the held restart has been
  // delivered, making the second call.
  EXPECT_EQ(handler.calls.size(), 2u);
}

TEST_F(BindingTest, ProcessDoesNotAllocate) {
  setup(kSample32, 256);
  Block block(256, kSample32);
  Block wide(256, kSample64);
  ProcessContext c{};
  c.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
  c.tempo = 100.0;
  block.data.processContext = &c;
  // The warm-up block carries 64 notes and 64 proxy changes across channels i % 16 and controllers
  // i % 130, so every buffer reaches its working size first.
  for (int i = 0; i < 64; ++i) {
    block.events.noteOn(i * 4, 0, 40 + i % 40, 0.5f);
    block.changes.add(IPlugVST3::proxyId(i % 16, i % 130), i, 0.5);
  }
  // A program change in the process call is only requested here. The switch itself happens on a
  // later user-interface turn.
  block.changes.add(IPlugVST3::kProgramParamId, 0, 1.0); // a program requested for the next idle call
  block.changes.add(ProbePlug::kCutoff, 0, 0.2);
  processor()->process(&block.data); // the probe's own records reach their reserved sizes
  plug->midi.clear();
  plug->notified.clear();
  // Only the counting allocator's total matters. Any allocation in either block size during the 20
  // rounds makes the difference nonzero.
  long before = counting::allocations();
  for (int i = 0; i < 20; ++i) {
    // The last queue is Cutoff's. Alternating 0.2 and 0.4 makes a real change and a notification
    // every round.
    block.changes.queues.back().points.back().second = (i % 2) ? 0.2 : 0.4;
    processor()->process(&block.data);
    plug->midi.clear();
    processor()->process(&wide.data);
  }
  // The probe's vectors stay within their reserved capacity, so any allocation counted came from
  // the binding.
  EXPECT_EQ(counting::allocations() - before, 0);
}

// A new instance plays its first program already: the host is told to read every value again.
TEST_F(BindingTest, ANewInstanceAsksTheHostToReadItsValuesOnce) {
  // Nothing is sent at construction. The restart waits for the first timer tick.
  EXPECT_TRUE(handler.calls.empty());
  loop.fireTimers();
  const std::vector<ComponentHandler::Call> once = {{"restart", 0, double(kParamValuesChanged)}};
  EXPECT_EQ(handler.calls, once);
  // The restart is sent once. Later ticks add nothing.
  loop.fireTimers();
  EXPECT_EQ(handler.calls, once);
}

// What the plug-in changes itself, on any thread, reaches the host at the next delivery as an edit
// inside begin/end; a whole program as one restart; a re-declared parameter as new titles.
TEST_F(BindingTest, ThePlugInsOwnChangesReachTheHost) {
  setup(kSample32, 64);
  settle();
  Block block(64, kSample32);
  // Cutoff 80 of 0–100 reaches the host as 0.8 inside its own begin/end.
  plug->ownCutoff = 80.0;
  processor()->process(&block.data);
  EXPECT_TRUE(handler.calls.empty()) << "never called from the audio thread";
  // Display 3 of 1–4 normalizes to (3 − 1) / 3 = 2/3.
  plug->setParameterDirect(ProbePlug::kDisplay, 3.0); // the editor's direct path
  loop.fireTimers();
  using Call = ComponentHandler::Call;
  // Pending edits are delivered in parameter order here, each inside its own begin and end, on one
  // tick.
  std::vector<Call> expected = {
      {"begin", ProbePlug::kCutoff, 0}, {"perform", ProbePlug::kCutoff, 0.8}, {"end", ProbePlug::kCutoff, 0},
      {"begin", ProbePlug::kDisplay, 0}, {"perform", ProbePlug::kDisplay, 2.0 / 3.0}, {"end", ProbePlug::kDisplay, 0},
  };
  EXPECT_EQ(handler.calls, expected);
  loop.fireTimers();
  EXPECT_EQ(handler.calls.size(), expected.size()) << "told once";

  // The host switches "Sync": "Rate" becomes twelve divisions, and its value moves to a step.
  handler.calls.clear();
  // This is a host change to Sync, so Sync itself is not echoed. Only Rate's new value and the
  // titles restart follow.
  EXPECT_EQ(controller()->setParamNormalized(ProbePlug::kSync, 1.0), kResultOk);
  loop.fireTimers();
  expected = {{"begin", ProbePlug::kRate, 0}, {"perform", ProbePlug::kRate, 0.0}, {"end", ProbePlug::kRate, 0},
              {"restart", 0, double(kParamTitlesChanged)}};
  EXPECT_EQ(handler.calls, expected);
  ParameterInfo info{};
  ASSERT_EQ(controller()->getParameterInfo(ProbePlug::kRate, &info), kResultTrue);
  // Twelve divisions show as 11 steps, as a list with no units.
  EXPECT_EQ(info.stepCount, 11);
  EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
  EXPECT_EQ(text(info.units), "");
  // Back in Hz: continuous again for the host, though its values keep their 0.01 Hz steps.
  controller()->setParamNormalized(ProbePlug::kSync, 0.0);
  loop.fireTimers();
  ASSERT_EQ(controller()->getParameterInfo(ProbePlug::kRate, &info), kResultTrue);
  // Back in Hz the host sees a continuous parameter again, with no steps.
  EXPECT_EQ(info.stepCount, 0);
  EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
  EXPECT_EQ(text(info.units), "Hz");

  // A whole program: one restart, no edits.
  handler.calls.clear();
  // Cutoff changes here too, yet the expected calls hold only the restart, with no edit for it.
  plug->selectProgram(2);
  loop.fireTimers();
  expected = {{"restart", 0, double(kParamValuesChanged)}};
  EXPECT_EQ(handler.calls, expected);
}

TEST_F(BindingTest, ProgramsAreOneListInTheRootUnitSelectedByTheProgramParameter) {
  setup(kSample32, 64);
  settle();
  UnitInfo unit{};
  // There is one root unit with no parent, and it owns the single program list.
  ASSERT_EQ(vst->getUnitCount(), 1);
  ASSERT_EQ(vst->getUnitInfo(0, &unit), kResultTrue);
  EXPECT_EQ(unit.id, kRootUnitId);
  EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
  ProgramListInfo list{};
  ASSERT_EQ(vst->getProgramListCount(), 1);
  ASSERT_EQ(vst->getProgramListInfo(0, &list), kResultTrue);
  EXPECT_EQ(list.id, unit.programListId);
  EXPECT_EQ(list.programCount, 3);
  std::vector<std::string> names;
  for (int k = 0; k < list.programCount; ++k) {
    String128 name{};
    ASSERT_EQ(vst->getProgramName(list.id, k, name), kResultTrue);
    names.push_back(text(name));
  }
  EXPECT_EQ(names, plug->programs);
  String128 name{};
  EXPECT_EQ(vst->getProgramName(list.id, 3, name), kInvalidArgument);
  EXPECT_EQ(vst->getProgramName(list.id + 1, 0, name), kInvalidArgument);

  // The program parameter comes last in the parameter list.
  const int32_t programIndex = controller()->getParameterCount() - 1;
  ParameterInfo info{};
  ASSERT_EQ(controller()->getParameterInfo(programIndex, &info), kResultTrue);
  const ParamID program = info.id;
  EXPECT_EQ(info.flags, ParameterInfo::kIsProgramChange | ParameterInfo::kIsList);
  // Three programs make 2 steps. Normalized 1.0 names the last program, "Gamma".
  EXPECT_EQ(info.stepCount, 2);
  EXPECT_EQ(info.unitId, kRootUnitId);
  ASSERT_EQ(controller()->getParamStringByValue(program, 1.0, name), kResultTrue);
  EXPECT_EQ(text(name), "Gamma");

  // From the host's user-interface thread, as a float: applied at once.
  EXPECT_EQ(controller()->setParamNormalized(program, double(0.5f)), kResultOk);
  EXPECT_EQ(plug->program, 1);
  EXPECT_EQ(controller()->getParamNormalized(program), 0.5);
  EXPECT_EQ(plug->getParam(ProbePlug::kCutoff)->value(), 10.0);
  // From the processing call or another thread: applied on the user-interface thread's next turn.
  Block block(64, kSample32);
  block.changes.add(program, 0, 1.0);
  processor()->process(&block.data);
  // From process() the request waits, so the old program holds until the next tick applies program
  // 2 and sends a values restart.
  EXPECT_EQ(plug->program, 1);
  loop.fireTimers();
  EXPECT_EQ(plug->program, 2);
  EXPECT_TRUE(handler.restartFlags() & kParamValuesChanged);
  // A set from another thread is deferred the same way, until the following tick.
  std::thread([&] { controller()->setParamNormalized(program, 0.0); }).join();
  EXPECT_EQ(plug->program, 2);
  loop.fireTimers();
  EXPECT_EQ(plug->program, 0);

  // The list grows: announced to the host, and the parameter has one step more.
  handler.calls.clear();
  plug->programs.push_back("Delta");
  plug->host().informHostOfProgramListChange();
  loop.fireTimers();
  // A changed list sends both title and value restarts plus one programList call for the list id,
  // with -1 as its program index.
  EXPECT_EQ(handler.restartFlags(), kParamTitlesChanged | kParamValuesChanged);
  EXPECT_EQ(handler.count("programList"), 1);
  EXPECT_EQ(handler.calls.back(), (ComponentHandler::Call{"programList", ParamID(list.id), -1}));
  ASSERT_EQ(controller()->getParameterInfo(programIndex, &info), kResultTrue);
  // Four programs now give 3 steps.
  EXPECT_EQ(info.stepCount, 3);
}

// The run loop that delivers notifications with no editor open: from initialize's context, else
// from the one the host gave the factory.
TEST(BindingRunLoop, ComesFromTheContextElseFromTheFactorysHost) {
  RunLoop factoryLoop, contextLoop;
  HostContext context(contextLoop);
  for (bool withContext : {false, true}) {
    auto* vst = new IPlugVST3(std::make_unique<ProbePlug>());
    // The factory's loop is only a fallback. Initialize's context takes precedence, and the timer
    // is registered on whichever loop wins.
    vst->offerRunLoop(&factoryLoop);
    static_cast<IComponent*>(vst)->initialize(withContext ? &context : nullptr);
    EXPECT_EQ(factoryLoop.timers.size(), withContext ? 0u : 1u);
    EXPECT_EQ(contextLoop.timers.size(), withContext ? 1u : 0u);
    static_cast<IComponent*>(vst)->terminate();
    EXPECT_EQ(vst->release(), 0u);
  }
  // After each instance is released, neither loop nor the context holds an extra reference.
  EXPECT_EQ(factoryLoop.refs, 1);
  EXPECT_EQ(contextLoop.refs, 1);
  EXPECT_EQ(context.refs, 1);
}

} // namespace
