// The round trip of a note through the whole plug-in and the emulated unit on its lockstep clock,
// the same at any machine speed: every onset lands at the latency the host was told, at every host
// rate and block size; and a unit whose crystal runs fast or slow is followed without jumps in
// smooth alignment, while jumps alone shows its jumps, side by side in the same runs.
#include "../support/LockstepDriver.h"
#include "../support/PluginEnvironment.h"
#include "../support/ToneAnalysis.h"
#include "core/UserPreferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string environmentName() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '-');
  return "round-trip-" + name;
}

// One plug-in instance streaming to the lockstep unit at a host rate and block size.
struct Session {
  Session(double rate, int block, int jitter, PluginEnvironment::Sound sound, Alignment alignment = Alignment::Smooth,
          double clockErrorPpm = 0.0)
      : env(environmentName(), true, sound), plug(make(env, alignment)), host(*plug), driver(*plug, host, block, rate) {
    driver.setJitter(jitter);
    driver.setClockError(clockErrorPpm);
  }
  static std::unique_ptr<Vandrel> make(const PluginEnvironment& env, Alignment alignment) {
    if (alignment == Alignment::Jumps)
      setPreference((env.folder() / "Ostrel" / std::string(kPreferencesFileName)).string(), "Alignment", "jumps");
    return std::make_unique<Vandrel>();
  }
  // Past the first measurement of the host's rhythm, so that the round trip has its place.
  bool startAndSettle() {
    if (!driver.start()) return false;
    driver.run(2.0 * AudioAligner::kFirstLatenessBlocks * driver.blockFrames() / driver.rate() + 0.5, false);
    return true;
  }
  double latencyMs() const { return plug->getLatency() * 1000.0 / driver.rate(); }

  bool lockstep = LockstepDriver::selectLockstepUnit();
  PluginEnvironment env;
  std::unique_ptr<Vandrel> plug;
  HeadlessHost host;
  LockstepDriver driver;
};

struct Notes {
  std::vector<long> gaps; // onset − MIDI position − reported latency, host samples
  bool quietBefore = true; // each note began from silence (else its onset means nothing)
  bool latencyKept = true;
  bool placedAgain = false;
  long lowest() const { return *std::min_element(gaps.begin(), gaps.end()); }
  long highest() const { return *std::max_element(gaps.begin(), gaps.end()); }
};

// `count` notes, each at its own offset in its block and a semitone apart, each released before the
// next. The onset is the first sample above 0.2 % of the note's peak: the note's own sound, not the
// shape of its first wave (a waveform starting near a zero crossing reaches 1 % a millisecond later).
Notes playNotes(Session& s, int noteMode, int count) {
  s.plug->setParameterFromGUI(param::kNoteMode, noteMode);
  s.driver.run(0.5, false);
  Notes notes;
  const int latency = s.plug->getLatency();
  const int64_t placements = s.plug->aligner().placements();
  const int block = s.driver.blockFrames();
  for (int n = 0; n < count; ++n) {
    s.driver.output.clear();
    size_t noteAt = 0;
    const int note = 57 + n % 12;
    s.driver.run(0.6, true, [&](long b) {
      if (b == 2) {
        const int offset = (n * 37) % (block - s.driver.jitter());
        noteAt = s.driver.output.size() + static_cast<size_t>(offset);
        s.host.sendMidi(offset, 0x90, note, 100);
      }
      if (b == static_cast<long>(0.3 * s.driver.rate() / block)) s.host.sendMidi(0, 0x80, note, 0);
    });
    const auto& out = s.driver.output;
    double peak = 0.0;
    for (size_t i = noteAt; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
    size_t at = noteAt;
    while (at < out.size() && std::fabs(out[at]) < 0.002 * peak) ++at;
    notes.gaps.push_back(static_cast<long>(at - noteAt) - latency);
    for (size_t i = 0; i + 2 * block < noteAt + latency && i < out.size(); ++i)
      if (std::fabs(out[i]) >= 0.002 * peak) notes.quietBefore = false;
    notes.latencyKept = notes.latencyKept && s.plug->getLatency() == latency;
  }
  notes.placedAgain = s.plug->aligner().placements() != placements;
  return notes;
}

struct Setting {
  double rate;
  int block;
  int jitter;
};
class RoundTrip : public ::testing::TestWithParam<Setting> {};

} // namespace

// The default preset, whose filter envelope opens the attack: the unit's own sound arrives with
// its frames, so an onset shows the frames' round trip as well as the master gain's delay. Twenty
// notes in Note Mode M (the master gain shapes them) and twenty in Note Mode P (the unit's own
// envelope does): every onset within one host block of the reported latency, the spread within
// 2 ms, the latency and the round trip's place kept while they play.
TEST_P(RoundTrip, NotesLandAtTheReportedLatency) {
  const Setting& setting = GetParam();
  Session s(setting.rate, setting.block, setting.jitter, PluginEnvironment::Sound::FactoryBank);
  ASSERT_TRUE(s.lockstep) << "another transport was chosen first";
  ASSERT_TRUE(s.startAndSettle());
  const Notes m = playNotes(s, 0, 20);
  const Notes p = playNotes(s, 1, 20);
  const double msPerSample = 1000.0 / setting.rate;
  std::printf("%.0f Hz, %d frames%s: reported latency %d samples (%.1f ms), round trip %.0f hardware samples; "
              "onset minus latency M [%ld, %ld], P [%ld, %ld] samples\n",
              setting.rate, setting.block, setting.jitter ? " with jitter" : "", s.plug->getLatency(), s.latencyMs(),
              s.plug->aligner().roundTrip(), m.lowest(), m.highest(), p.lowest(), p.highest());
  const long block = setting.block - setting.jitter;
  for (const Notes* notes : {&m, &p}) {
    const char* mode = notes == &m ? "Note Mode M" : "Note Mode P";
    EXPECT_TRUE(notes->quietBefore) << mode;
    EXPECT_GE(notes->lowest(), -block) << mode;
    EXPECT_LE(notes->highest(), block) << mode;
    EXPECT_LE((notes->highest() - notes->lowest()) * msPerSample, 2.0) << mode;
    EXPECT_TRUE(notes->latencyKept) << mode;
    EXPECT_FALSE(notes->placedAgain) << mode;
  }
  EXPECT_EQ(s.driver.failures(), 0);
  // The whole round trip, as the host hears it, stays short.
  if (setting.rate == 48000 && setting.block == 256 && !setting.jitter) {
    EXPECT_LE(s.latencyMs(), 30.0);
  }
  if (setting.rate == 48000 && setting.block == 1024) {
    EXPECT_LE(s.latencyMs(), 60.0);
  }
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, RoundTrip,
                         ::testing::Values(Setting{44100, 64, 0}, Setting{44100, 256, 0}, Setting{44100, 1024, 0},
                                           Setting{48000, 64, 0}, Setting{48000, 256, 0}, Setting{48000, 1024, 0},
                                           Setting{96000, 64, 0}, Setting{96000, 256, 0}, Setting{96000, 1024, 0},
                                           Setting{48000, 256, 96}));

namespace {

// A held triangle, heard second by second: its frequency, and whether the aligner placed the read
// position anew in that second.
struct Hold {
  std::vector<double> hertz;
  std::vector<bool> placed;
  int firstLatency = 0;
  bool latencyKept = true;
  int unitCode = -1; // oscillator 1's converter code, as the unit received it
};

Hold holdNote(Session& s, double seconds, double judgedAfter) {
  s.plug->getParam(param::oscWaveform(1))->set(2); // triangle
  s.plug->onParamChange(param::oscWaveform(1));
  s.host.sendMidi(0, 0x90, 69, 100);
  Hold hold;
  const double rate = s.driver.rate();
  tone::ZeroCrossings crossings;
  long heard = 0;
  int64_t placements = s.plug->aligner().placements();
  bool placed = false;
  s.driver.listener = [&](const std::vector<double>& block) {
    placed = placed || s.plug->aligner().placements() != placements;
    placements = s.plug->aligner().placements();
    for (double x : block) {
      crossings.hear(x);
      if (++heard % static_cast<long>(rate) == 0) {
        hold.hertz.push_back(crossings.take(rate));
        hold.placed.push_back(placed);
        placed = false;
        if (heard == static_cast<long>(judgedAfter * rate)) hold.firstLatency = s.plug->getLatency();
        if (heard > judgedAfter * rate) hold.latencyKept = hold.latencyKept && s.plug->getLatency() == hold.firstLatency;
      }
    }
  };
  s.driver.run(seconds, false, {}, [&](const LockstepDriver::Frame& f) { hold.unitCode = f[5].pitch[0]; });
  s.driver.listener = nullptr;
  return hold;
}

struct DriftRun {
  long placementsAfterSettling = 0;
  double worstCents = 0.0; // the largest difference of a second's pitch from the unit's own
  bool latencyKept = true;
  int latency = 0;
};

DriftRun driftRun(Alignment alignment, double ppm, double seconds, double settle) {
  Session s(48000, 256, 0, PluginEnvironment::Sound::Defaults, alignment, ppm);
  DriftRun run;
  if (!s.driver.start()) return run;
  const Hold hold = holdNote(s, seconds, settle);
  // The unit's oscillator plays its code's frequency on its own clock, which runs `ppm` fast.
  const double own = PluginEnvironment::device().unit().frequency(0, hold.unitCode) * (1.0 + ppm * 1e-6);
  for (size_t k = static_cast<size_t>(settle); k < hold.hertz.size(); ++k) {
    run.placementsAfterSettling += hold.placed[k];
    if (!hold.placed[k]) run.worstCents = std::max(run.worstCents, std::fabs(1200.0 * std::log2(hold.hertz[k] / own)));
  }
  run.latencyKept = hold.latencyKept;
  run.latency = hold.firstLatency;
  return run;
}

class RoundTripDrift : public ::testing::TestWithParam<double> {};
class RoundTripDriftSoak : public ::testing::TestWithParam<double> {};

// Both alignments against the same drift: smooth makes no jump once settled, keeps the reported
// latency, and keeps the held note within 0.5 cents of the unit's own pitch in every second; jumps
// alone shows its jumps (fast enough to show within the run) and the pitch off by the drift.
void expectDriftFollowed(double ppm, double seconds, double settle, bool jumpsMustShow) {
  const DriftRun smooth = driftRun(Alignment::Smooth, ppm, seconds, settle);
  const DriftRun jumps = driftRun(Alignment::Jumps, ppm, seconds, settle);
  std::printf("%+.0f ppm over %.0f s, judged after %.0f s: smooth %ld jumps, pitch within %.3f cents, latency %d "
              "%s; jumps alone %ld jumps, pitch within %.3f cents between them, latency %d %s\n",
              ppm, seconds, settle, smooth.placementsAfterSettling, smooth.worstCents, smooth.latency,
              smooth.latencyKept ? "kept" : "changed", jumps.placementsAfterSettling, jumps.worstCents, jumps.latency,
              jumps.latencyKept ? "kept" : "changed");
  EXPECT_EQ(smooth.placementsAfterSettling, 0);
  EXPECT_TRUE(smooth.latencyKept);
  EXPECT_LE(smooth.worstCents, 0.5);
  if (jumpsMustShow) {
    EXPECT_GT(jumps.placementsAfterSettling, 0);
  }
  EXPECT_TRUE(jumps.latencyKept);
}

} // namespace

// Two minutes, judged after the first: the faster drifts show jumps alone jumping in that time.
TEST_P(RoundTripDrift, SmoothFollowsTheUnitsClockAndJumpsAloneJumps) {
  expectDriftFollowed(GetParam(), 120.0, 60.0, std::fabs(GetParam()) >= 200.0);
}

// Ten minutes (label soak).
TEST_P(RoundTripDriftSoak, SmoothFollowsTheUnitsClockAndJumpsAloneJumps) {
  expectDriftFollowed(GetParam(), 600.0, 60.0, true);
}

INSTANTIATE_TEST_SUITE_P(ClockErrors, RoundTripDrift, ::testing::Values(-200.0, -50.0, 50.0, 200.0));
INSTANTIATE_TEST_SUITE_P(ClockErrors, RoundTripDriftSoak, ::testing::Values(-200.0, -50.0, 50.0, 200.0));
