// The kit's LV2 binding around a plug-in that records what reaches it: the host's time position,
// MIDI at its frame in blocks longer than the binding's pieces, and control ports applied only
// when the host moves them; and its panel telling the host its size.
#include "UridMap.h"

#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"
#include "kit/lv2/IPlugLV2.h"
#include "kit/lv2/IPlugLV2Ui.h"

#include <gtest/gtest.h>

#include <lv2/atom/forge.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <cmath>
#include <memory>
#include <vector>

// Last: Xlib's macros clash with the LV2 headers' names.
#include "../vst3/HostWindow.h"

namespace {

// A plug-in that records what the binding gives it: each process call's frame count and time info,
// each MIDI message with the number of pieces processed before it, and each parameter index it was
// told had changed.
class Recorder : public IPlugBase {
public:
  Recorder() : IPlugBase(info()) {
    getParam(0)->initDouble("Level", 50.0, 0.0, 100.0, 0.01, "%");
    // Level defaults to 50 in 0 to 100 and Shape to 0; Bound's ports start at these same values.
    getParam(1)->initEnum("Shape", 0, 3);
  }
  static IPlugInfo info() {
    IPlugInfo i;
    i.paramCount = 2;
    return i;
  }
  struct Piece {
    int frames;
    ITimeInfo time;
  };
  void processDoubleReplacing(double**, double** outputs, int frames) override {
    ITimeInfo time;
    getTime(time);
    pieces.push_back({frames, time});
    // Each output frame holds its position in the whole stream, so a run split into pieces still
    // reads 0, 1, 2, … end to end.
    for (int i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = processed + i;
    processed += frames;
  }
  // pieces.size() at arrival is the index of the piece the message comes before, since MIDI is
  // handed over ahead of that piece's processing.
  void processMidiMsg(const IMidiMsg& msg) override { midi.push_back({static_cast<int>(pieces.size()), msg}); }
  void onParamChange(int index) override { changes.push_back(index); }

  int processed = 0;
  std::vector<Piece> pieces;
  std::vector<std::pair<int, IMidiMsg>> midi; // the piece it came before, and the message
  std::vector<int> changes;
};

// Connects a Recorder to an IPlugLV2 as a host would and forges the event sequence for each run.
struct Bound {
  Bound() {
    auto owned = std::make_unique<Recorder>();
    // The raw pointer stays usable after ownership moves into the binding, for as long as the
    // binding lives.
    plug = owned.get();
    plug->setSampleRate(48000.0);
    // The parameters are copied before owned is moved.
    std::vector<IParam> declared = {*plug->getParam(0), *plug->getParam(1)};
    binding = std::make_unique<IPlugLV2>(std::move(owned), lv2ports::controlPorts(declared), *urids.map());
    binding->connectPort(lv2ports::kEvents, events.data());
    binding->connectPort(lv2ports::kOutLeft, left.data());
    binding->connectPort(lv2ports::kOutRight, right.data());
    binding->connectPort(lv2ports::kLatency, &latency);
    for (uint32_t k = 0; k < 2; ++k) binding->connectPort(lv2ports::kFirstControl + k, &controls[k]);
    lv2_atom_forge_init(&forge, urids.map());
    clear();
  }
  // Starts a fresh, empty sequence at the start of events. Without it, the next block's events
  // would be written after the last block's.
  void clear() {
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(events.data()), events.size() * sizeof(uint64_t));
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
  }
  void midi(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    const uint8_t bytes[3] = {status, data1, data2};
    lv2_atom_forge_frame_time(&forge, frame);
    lv2_atom_forge_atom(&forge, 3, urids.id(LV2_MIDI__MidiEvent));
    lv2_atom_forge_write(&forge, bytes, 3);
  }
  // Forges a time:Position object at frame 0 carrying tempo, bar, beat, meter, speed and frame,
  // the way a host reports its transport.
  void position(double bpm, int64_t bar, float barBeat, float beatsPerBar, int beatUnit, float speed, int64_t frame) {
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_object(&forge, &object, 0, urids.id(LV2_TIME__Position));
    lv2_atom_forge_key(&forge, urids.id(LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&forge, static_cast<float>(bpm));
    lv2_atom_forge_key(&forge, urids.id(LV2_TIME__bar));
    lv2_atom_forge_long(&forge, bar);
    lv2_atom_forge_key(&forge, urids.id(LV2_TIME__barBeat));
    lv2_atom_forge_float(&forge, barBeat);
    lv2_atom_forge_key(&forge, urids.id(LV2_TIME__beatsPerBar));
    lv2_atom_forge_float(&forge, beatsPerBar);
    lv2_atom_forge_key(&forge, urids.id(LV2_TIME__beatUnit));
    lv2_atom_forge_int(&forge, beatUnit);
    lv2_atom_forge_key(&forge, urids.id(LV2_TIME__speed));
    lv2_atom_forge_float(&forge, speed);
    lv2_atom_forge_key(&forge, urids.id(LV2_TIME__frame));
    lv2_atom_forge_long(&forge, frame);
    lv2_atom_forge_pop(&forge, &object);
  }
  // Clearing after each run means events forged from here on belong to the next block.
  void run(uint32_t frames) {
    binding->run(frames);
    clear();
  }

  lv2host::UridMap urids;
  Recorder* plug = nullptr;
  std::unique_ptr<IPlugLV2> binding;
  // 512 words of 8 bytes keep the forged atoms 8-byte aligned.
  std::vector<uint64_t> events = std::vector<uint64_t>(512);
  std::vector<float> left = std::vector<float>(4096), right = std::vector<float>(4096);
  // Starts at -1 so the test sees that the binding writes 0.
  float latency = -1.0f;
  float controls[2] = {50.0f, 0.0f};
  LV2_Atom_Forge forge{};
  LV2_Atom_Forge_Frame sequence{};
};

TEST(IPlugLV2, TheHostsPositionReachesEveryPieceAndMovesOnWithTheTransport) {
  Bound b;
  b.run(256);
  // A samplePos of -1 marks that the host never sent a position.
  EXPECT_EQ(b.plug->pieces[0].time.samplePos, -1.0) << "no position from the host: nothing is reported";
  EXPECT_FALSE(b.plug->pieces[0].time.transportIsRunning);

  // Bar 2, beat 1.5 of a 3/4 bar at 140 BPM, playing from frame 9600.
  b.position(140.0, 2, 1.5f, 3.0f, 4, 1.0f, 9600);
  b.plug->pieces.clear();
  b.run(1000); // two pieces: 512 and 488 frames
  ASSERT_EQ(b.plug->pieces.size(), 2u);
  const ITimeInfo& first = b.plug->pieces[0].time;
  EXPECT_EQ(first.tempo, 140.0);
  EXPECT_EQ(first.samplePos, 9600.0);
  // Bar 2 of 3 beats gives 6 beats to the bar's start (lastBar), and 1.5 more beats gives 7.5
  // quarter notes, because beatUnit is 4.
  EXPECT_DOUBLE_EQ(first.ppqPos, 7.5);
  EXPECT_DOUBLE_EQ(first.lastBar, 6.0);
  EXPECT_EQ(first.numerator, 3);
  EXPECT_EQ(first.denominator, 4);
  EXPECT_TRUE(first.transportIsRunning);
  const ITimeInfo& second = b.plug->pieces[1].time;
  EXPECT_EQ(second.samplePos, 9600.0 + 512);
  // The second piece starts 512 frames later: 512 / 48000 × 140 / 60 ≈ 0.0249 beats after 7.5.
  EXPECT_DOUBLE_EQ(second.ppqPos, 7.5 + 512 / 48000.0 * 140.0 / 60.0);

  b.plug->pieces.clear();
  b.run(100); // no new position: the transport moved on by the block
  // The last position was at frame 9600, and the 1000-frame run since then brings it to 10600.
  EXPECT_EQ(b.plug->pieces[0].time.samplePos, 10600.0);
  EXPECT_DOUBLE_EQ(b.plug->pieces[0].time.ppqPos, 7.5 + 1000 / 48000.0 * 140.0 / 60.0);

  b.position(90.0, 0, 0.0f, 4.0f, 4, 0.0f, 0); // stopped at the start
  b.plug->pieces.clear();
  b.run(100);
  b.run(100);
  // pieces[1] is the second run's piece. With speed 0 the block does not advance the position.
  EXPECT_FALSE(b.plug->pieces[1].time.transportIsRunning);
  EXPECT_EQ(b.plug->pieces[1].time.samplePos, 0.0) << "a stopped transport stays where it is";
  EXPECT_EQ(b.plug->pieces[1].time.tempo, 90.0);
}

// A 1200-frame run is processed as pieces of 512, 512 and 176 frames.
TEST(IPlugLV2, MidiReachesThePieceItFallsInAtItsFrameAndTheOutputIsWhole) {
  Bound b;
  b.midi(0, 0x90, 60, 100);
  b.midi(511, 0x80, 60, 0);
  b.midi(512, 0x91, 62, 90);
  b.midi(1100, 0xB0, 7, 127);
  // Dropped, which is why the count below is 5 and not 6.
  b.midi(1100, 0xF8, 0, 0); // clock: not for the instrument
  b.midi(5000, 0x92, 64, 80); // past the block's end: its last frame
  b.run(1200);
  ASSERT_EQ(b.plug->midi.size(), 5u);
  struct Expected {
    int piece, offset, status;
  };
  // Frame 1100 falls in piece 2 at 1100 − 1024 = 76. Frame 5000 is moved to the block's last
  // frame, 1199, which is offset 175 in that piece.
  const Expected expected[] = {{0, 0, 0x90}, {0, 511, 0x80}, {1, 0, 0x91}, {2, 76, 0xB0}, {2, 175, 0x92}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(b.plug->midi[i].first, expected[i].piece) << i;
    EXPECT_EQ(b.plug->midi[i].second.offset, expected[i].offset) << i;
    EXPECT_EQ(b.plug->midi[i].second.status, expected[i].status) << i;
  }
  for (int i = 0; i < 1200; ++i) ASSERT_EQ(b.left[i], static_cast<float>(i)) << "frame " << i;
  EXPECT_EQ(b.latency, 0.0f);
  // The port is written during the next run, not when setLatency is called.
  b.plug->setLatency(1234);
  b.run(64);
  EXPECT_EQ(b.latency, 1234.0f) << "the latency port carries what the plug-in reports";
}

TEST(IPlugLV2, AControlPortIsAppliedWhenTheHostMovesItAndNotOtherwise) {
  Bound b;
  b.run(64);
  // The ports already hold 50 and 0, the parameters' defaults.
  EXPECT_TRUE(b.plug->changes.empty()) << "ports at the values the plug-in plays change nothing";
  b.controls[0] = 25.0f;
  b.controls[1] = 2.0f;
  b.run(64);
  EXPECT_EQ(b.plug->changes, (std::vector<int>{0, 1}));
  EXPECT_EQ(b.plug->getParam(0)->value(), 25.0);
  EXPECT_EQ(b.plug->getParam(1)->value(), 2.0);
  // The plug-in's own change stands while the port stays where it was.
  b.plug->getParam(0)->set(80.0);
  // Port 0 still holds 25, the value last applied, so the plug-in's own 80 is not overwritten.
  b.controls[1] = std::nanf("");
  b.plug->changes.clear();
  b.run(64);
  EXPECT_TRUE(b.plug->changes.empty());
  EXPECT_EQ(b.plug->getParam(0)->value(), 80.0);
  EXPECT_EQ(b.plug->getParam(1)->value(), 2.0) << "a value that is not a number is ignored";
  // 500 is clamped to the parameter's maximum of 100.
  b.controls[0] = 500.0f; // beyond the range: its top
  b.run(64);
  EXPECT_EQ(b.plug->getParam(0)->value(), 100.0);
}

} // namespace

namespace {
// A plug-in that owns its drawing surface, as the synthesizer does.
class PanelPlug : public IPlugBase {
public:
  // The same two parameters as Recorder, plus a drawing surface with a plain background attached
  // to the plug-in.
  PanelPlug() : IPlugBase(Recorder::info()) {
    getParam(0)->initDouble("Level", 50.0, 0.0, 100.0, 0.01, "%");
    getParam(1)->initEnum("Shape", 0, 3);
    graphics = std::make_unique<IGraphics>(*this);
    graphics->attachPanelBackground(IColor{255, 40, 40, 48});
    graphics->attachToPlug();
  }
  ~PanelPlug() override { graphics.reset(); }
  void processDoubleReplacing(double**, double**, int) override {}
  std::unique_ptr<IGraphics> graphics;
};

// The sizes the panel gave through ui:resize.
std::vector<std::pair<int, int>> toldSizes;
// A free function with an unused handle, so the sizes it reports are kept in the global toldSizes.
int tellSize(LV2UI_Feature_Handle, int width, int height) {
  toldSizes.emplace_back(width, height);
  return 0;
}
} // namespace

// The host hears the panel's size when it opens and again whenever a zoom chosen on the panel
// changes it, once per change.
TEST(IPlugLV2, ThePanelTellsTheHostItsSizeAfterAZoomChosenOnIt) {
  HostWindow host;
  ASSERT_TRUE(host.valid()) << "no Xvfb server could be started";
  auto owned = std::make_unique<PanelPlug>();
  IGraphics& graphics = *owned->graphics;
  std::vector<IParam> declared = {*owned->getParam(0), *owned->getParam(1)};
  lv2host::UridMap urids;
  IPlugLV2 binding(std::move(owned), lv2ports::controlPorts(declared), *urids.map());
  // Cleared just before opening, because open() reports the first size.
  toldSizes.clear();
  LV2UI_Resize resize{nullptr, tellSize};
  std::unique_ptr<IPlugLV2Ui> ui =
      IPlugLV2Ui::open(binding, reinterpret_cast<unsigned long>(host.parent()), nullptr, nullptr, &resize);
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(toldSizes, (std::vector<std::pair<int, int>>{{800, 509}}));
  ui->idle();
  EXPECT_EQ(toldSizes.size(), 1u) << "nothing changed";

  // 800 × 1.5 = 1200 and 509 × 1.5 = 763.5, which gives 764. At scale 2.0 the size is 1600 × 1018.
  graphics.chooseScale(1.5);
  // The new size is checked only after an idle call, and not directly after chooseScale.
  ui->idle();
  EXPECT_EQ(toldSizes.back(), std::make_pair(1200, 764));
  EXPECT_EQ(host.childSize(), std::make_pair(1200, 764)) << "the window follows";
  ui->idle();
  graphics.chooseScale(2.0);
  ui->idle();
  // A second idle with no new zoom adds no entry, as the list below shows.
  ui->idle();
  EXPECT_EQ(toldSizes, (std::vector<std::pair<int, int>>{{800, 509}, {1200, 764}, {1600, 1018}}));
  // Closes the panel while the binding and the host window still exist.
  ui.reset();
}
