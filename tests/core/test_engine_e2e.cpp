// Notes, glide and poly through a whole plug-in against the emulated unit on its lockstep clock,
// judged by what the unit plays: the converter codes of the frames it receives, read through the
// unit's own code-to-frequency curve, and the audio it returns through the plug-in's output.
#include "../support/LockstepDriver.h"
#include "../support/PluginEnvironment.h"
#include "../support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

double noteFrequency(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

// The note (69 = A4, fractional) that oscillator `o` of the unit plays at converter code `code`.
double playedNote(int o, int code) {
  return 69.0 + 12.0 * std::log2(PluginEnvironment::device().unit().frequency(o, code) / 440.0);
}

// A name for the test's private folder and shared block: parameterised tests carry a '/'.
std::string environmentName() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '-');
  return "engine-e2e-" + name;
}

// One plug-in instance streaming to the lockstep unit, which holds its true tuning.
class LockstepPlugin : public ::testing::Test {
protected:
  explicit LockstepPlugin(double rate = LockstepDriver::kRate) : host(plug), driver(plug, host, 256, rate) {}

  void SetUp() override {
    ASSERT_TRUE(lockstepUnit) << "another transport was chosen first";
    ASSERT_TRUE(driver.start());
    driver.run(0.1, false); // the aligner settles
  }

  void setValue(int index, double value) {
    plug.getParam(index)->set(value);
    plug.onParamChange(index);
  }

  bool lockstepUnit = LockstepDriver::selectLockstepUnit();
  PluginEnvironment env{environmentName()};
  // On the heap: a fixture that holds the whole plug-in is too large for the sanitizer's check of
  // base-class offsets in the parameterised tests.
  std::unique_ptr<Vandrel> plugin = std::make_unique<Vandrel>();
  Vandrel& plug = *plugin;
  HeadlessHost host;
  LockstepDriver driver;
};

// 8192 samples of the returned audio from `skip` seconds into the kept output (fewer if it is short).
std::vector<double> audioWindow(const std::vector<double>& out, double skip) {
  const size_t from = std::min(out.size(), static_cast<size_t>(skip * LockstepDriver::kRate));
  const size_t to = std::min(out.size(), from + 8192);
  return {out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(to)};
}

// How far (cents) the returned audio's peak near `note` lies from the note's frequency.
double heardCents(const std::vector<double>& window, int note) {
  if (window.size() < 8192) return 1e9;
  return tone::cents(tone::peakFrequency(window, LockstepDriver::kRate, noteFrequency(note), 50.0), noteFrequency(note));
}

} // namespace

// Every note of the five-octave keyboard, 33 (55 Hz) to 93 (1760 Hz), in Note Mode M: all three
// oscillators' converter codes play the equal-tempered pitch through the unit's own curve (half a
// code step is about 3 cents), and for one note per octave the returned audio does too.
TEST_F(LockstepPlugin, EveryNoteOfTheKeyboardPlaysAtItsEqualTemperedPitch) {
  for (int note = 33; note <= 93; ++note) {
    const bool listen = (note - 33) % 12 == 0;
    driver.output.clear();
    LockstepDriver::Frame last{};
    driver.run(listen ? 0.3 : 0.03, listen,
               [&](long b) { if (b == 0) host.sendMidi(0, 0x90, note, 100); },
               [&](const LockstepDriver::Frame& f) { last = f; });
    for (int o = 0; o < 3; ++o)
      EXPECT_NEAR(100.0 * (playedNote(o, last[5].pitch[o]) - note), 0.0, 4.0)
          << "note " << note << ", oscillator " << o + 1 << ", code " << last[5].pitch[o];
    if (listen) {
      EXPECT_NEAR(heardCents(audioWindow(driver.output, 0.1), note), 0.0, 4.0) << "heard, note " << note;
    }
    host.sendMidi(0, 0x80, note, 0);
  }
  EXPECT_EQ(driver.failures(), 0);
}

// Oscillator 1 on a wave table: the pitch goes out as a phase increment, not through the tuning
// table, and the table is band-limited for each note; the audio is heard at the note's pitch.
TEST_F(LockstepPlugin, WaveTableNotesPlayAtTheirEqualTemperedPitch) {
  setValue(param::oscWaveform(1), 3); // the first table of the library
  for (int note : {33, 52, 69, 81, 93}) {
    driver.output.clear();
    driver.run(0.3, true, [&](long b) { if (b == 0) host.sendMidi(0, 0x90, note, 100); });
    EXPECT_NEAR(heardCents(audioWindow(driver.output, 0.1), note), 0.0, 4.0) << "heard, note " << note;
    host.sendMidi(0, 0x80, note, 0);
  }
  EXPECT_EQ(driver.failures(), 0);
}

// Glide between two notes in Note Mode M, read from the pitch codes the unit plays control sample
// by control sample. Each mode's time is the run from 10 % to 90 % of the interval, scaled to the
// whole glide (the glide is linear in semitones).
struct GlideCase {
  enum Sequence {
    kLegato,       // `from` held while `to` is pressed
    kDetached,     // `from` released before `to` is pressed
    kReturnToHeld, // `to` held, `from` pressed and then released: `to` sounds again
  };
  const char* name;
  int mode;
  double time;
  int from, to;
  Sequence sequence;
  double expectedSeconds;
};

// Names the case in test output instead of its bytes.
void PrintTo(const GlideCase& c, std::ostream* out) { *out << c.name; }

class GlideThroughThePlugin : public LockstepPlugin, public ::testing::WithParamInterface<GlideCase> {};

TEST_P(GlideThroughThePlugin, SweepTakesTheTimeOfItsMode) {
  const GlideCase c = GetParam();
  setValue(param::kGlideMode, c.mode);
  setValue(param::kGlideTime, c.time);
  auto play = [&](int status, int note, double seconds) {
    driver.run(seconds, false, [&](long b) { if (b == 0) host.sendMidi(0, status, note, status == 0x90 ? 100 : 0); });
  };
  if (c.sequence == GlideCase::kReturnToHeld) play(0x90, c.to, 0.2);
  play(0x90, c.from, c.sequence == GlideCase::kReturnToHeld ? c.expectedSeconds + 0.3 : 0.2);
  if (c.sequence == GlideCase::kDetached) play(0x80, c.from, 0.05);
  // Oscillator 1's note per control sample from the message that starts the glide.
  std::vector<double> notes;
  const int status = c.sequence == GlideCase::kReturnToHeld ? 0x80 : 0x90;
  const int note = c.sequence == GlideCase::kReturnToHeld ? c.from : c.to;
  driver.run(c.expectedSeconds + 0.3, false, [&](long b) { if (b == 0) host.sendMidi(0, status, note, status == 0x90 ? 100 : 0); },
             [&](const LockstepDriver::Frame& f) {
               for (const emu::SubFrame& s : f) notes.push_back(playedNote(0, s.pitch[0]));
             });
  ASSERT_FALSE(notes.empty());
  EXPECT_NEAR(notes.front(), c.from, 0.04) << "the glide starts from the first note";
  EXPECT_NEAR(notes.back(), c.to, 0.04) << "and ends on the second";
  auto crossing = [&](double fraction) {
    const double target = c.from + fraction * (c.to - c.from);
    for (size_t k = 0; k < notes.size(); ++k)
      if ((c.to - c.from) * (notes[k] - target) >= 0.0) return static_cast<double>(k);
    return static_cast<double>(notes.size());
  };
  const double seconds = (crossing(0.9) - crossing(0.1)) / 0.8 / 2205.0;
  if (c.expectedSeconds == 0.0)
    EXPECT_LT(seconds, 0.002) << "no glide";
  else
    EXPECT_NEAR(seconds, c.expectedSeconds, 0.1 * c.expectedSeconds);
  EXPECT_EQ(driver.failures(), 0);
}

// "Hld" modes glide only between held (legato) notes; the "C" modes take the glide time for any
// interval, the "V" modes take it per octave.
INSTANTIATE_TEST_SUITE_P(EveryMode, GlideThroughThePlugin,
                         ::testing::Values(GlideCase{"OffJumps", 0, 0.3, 48, 60, GlideCase::kLegato, 0.0},
                                           GlideCase{"HldKLegato", 1, 0.5, 48, 60, GlideCase::kLegato, 0.5},
                                           GlideCase{"HldKDetachedJumps", 1, 0.5, 48, 60, GlideCase::kDetached, 0.0},
                                           GlideCase{"HldKReturnToHeld", 1, 0.25, 64, 60, GlideCase::kReturnToHeld, 0.25},
                                           GlideCase{"HldVLegatoDown", 2, 0.3, 72, 48, GlideCase::kLegato, 0.6},
                                           GlideCase{"HldVDetachedJumps", 2, 0.3, 72, 48, GlideCase::kDetached, 0.0},
                                           GlideCase{"AlwCDetached", 3, 0.3, 48, 72, GlideCase::kDetached, 0.3},
                                           GlideCase{"AlwVDetached", 4, 0.3, 48, 72, GlideCase::kDetached, 0.6},
                                           GlideCase{"AlwVLegatoFifth", 4, 0.8, 60, 67, GlideCase::kLegato, 0.8 * 7 / 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// Note Mode P: a three-note chord puts one note on each oscillator and all three are heard.
TEST_F(LockstepPlugin, PolyChordPlaysThreePitchesAtOnce) {
  setValue(param::kNoteMode, 1);
  const int chord[3] = {57, 61, 64}; // A3, C#4, E4
  LockstepDriver::Frame last{};
  driver.run(0.4, true,
             [&](long b) {
               if (b == 0)
                 for (int note : chord) host.sendMidi(0, 0x90, note, 100);
             },
             [&](const LockstepDriver::Frame& f) { last = f; });
  std::vector<double> played;
  for (int o = 0; o < 3; ++o) played.push_back(playedNote(o, last[5].pitch[o]));
  std::sort(played.begin(), played.end());
  for (int v = 0; v < 3; ++v) {
    EXPECT_NEAR(100.0 * (played[v] - chord[v]), 0.0, 4.0) << "oscillator on note " << chord[v];
    EXPECT_GT(last[5].level[v], 100) << "oscillator " << v + 1 << " sounds";
  }

  const std::vector<double> window = audioWindow(driver.output, 0.2);
  double magnitude[3];
  for (int v = 0; v < 3; ++v) {
    const double cents = heardCents(window, chord[v]);
    EXPECT_NEAR(cents, 0.0, 4.0) << "heard, note " << chord[v];
    magnitude[v] = tone::magnitudeAt(window, LockstepDriver::kRate, noteFrequency(chord[v]) * std::exp2(cents / 1200.0));
  }
  // Three voices at one level: no peak is much weaker than the others, and each stands far above
  // the floor between them.
  const double strongest = *std::max_element(magnitude, magnitude + 3);
  const double between = tone::magnitudeAt(window, LockstepDriver::kRate, 300.0);
  for (int v = 0; v < 3; ++v) {
    EXPECT_GT(magnitude[v], 0.3 * strongest) << "note " << chord[v];
    EXPECT_GT(magnitude[v], 20.0 * between) << "note " << chord[v];
  }
  EXPECT_EQ(driver.failures(), 0);
}

// Oscillator 1 on a wave table, notes 33 to 93: each new band-limited table reaches the unit,
// whether notes are queued to their place in the block or played at once in Live Mode, and
// afterwards no table waits, so a partial edit goes out too.
TEST_F(LockstepPlugin, WaveTablesReachTheUnitInLiveModeAsWithQueuedNotes) {
  setValue(param::oscWaveform(1), 3); // the first table of the library
  driver.run(0.05, false);
  auto tablesSent = [] { return LockstepDriver::bus().stats().device.waveTables; };
  int64_t sent[2] = {};
  for (int live = 0; live < 2; ++live) {
    setValue(param::kLiveMode, live);
    const int64_t before = tablesSent();
    for (int note = 33; note <= 93; ++note) {
      driver.run(0.03, false, [&](long b) { if (b == 0) host.sendMidi(0, 0x90, note, 100); });
      host.sendMidi(0, 0x80, note, 0);
    }
    driver.run(0.03, false);
    sent[live] = tablesSent() - before;
    EXPECT_FALSE(plug.link().tablePending(0)) << "Live Mode " << live;
  }
  EXPECT_GE(sent[0], 5) << "queued notes: a table for each new band limit";
  EXPECT_EQ(sent[1], sent[0]) << "Live Mode";

  const int64_t before = tablesSent();
  setValue(param::partial(1, 2), -6.0);
  driver.run(0.03, false);
  EXPECT_EQ(tablesSent() - before, 1) << "a partial edit in Live Mode";
  EXPECT_EQ(driver.failures(), 0);
}

// A controller and a note at the same offset of a block take effect at the same control sample, at
// every host rate: pitch bend (by default ±2 semitones on "M. Pitch") sent with each note-on, so
// the unit never plays the new note unbent.
class EventsAtHostRates : public LockstepPlugin, public ::testing::WithParamInterface<double> {
protected:
  EventsAtHostRates() : LockstepPlugin(GetParam()) {}
};

TEST_P(EventsAtHostRates, AControllerLandsWithTheNoteAtItsOffset) {
  const int offsets[] = {0, 60, 130, 200, 255};
  for (int i = 0; i < 5; ++i) {
    const int note = 50 + 3 * i;
    std::vector<int> codes;
    driver.run(0.1, false,
               [&](long b) {
                 if (b != 1) return;
                 host.sendMidi(offsets[i], 0x90, note, 100);
                 host.sendMidi(offsets[i], 0xE0, 0, 127); // bent up
               },
               [&](const LockstepDriver::Frame& f) {
                 for (const auto& sub : f) codes.push_back(sub.pitch[0]);
               });
    const int bent = codes.back();
    EXPECT_NEAR(playedNote(0, bent), note + 2.0, 0.1) << "the note plays bent";
    // The previous note lies three semitones below, the bent one two above.
    int unbentRows = 0;
    for (int code : codes)
      if (std::fabs(playedNote(0, code) - note) < 0.5) ++unbentRows;
    EXPECT_EQ(unbentRows, 0) << "rows of note " << note << " before its bend, offset " << offsets[i];
    host.sendMidi(0, 0x80, note, 0);
    host.sendMidi(0, 0xE0, 0, 64); // centre
    driver.run(0.05, false);
  }
  EXPECT_EQ(driver.failures(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, EventsAtHostRates, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });
