// The returned audio at the host's rates and block sizes: the emulated synthesizer in real time,
// a held triangle note checked for its pitch and for clicks (no step between neighbouring samples
// far beyond the wave's own slope outside the aligner's crossfades, which replace the wave for a
// moment when the read position is placed anew), then single notes whose onsets are set beside the
// latency the host was told: through the master gain (Note Mode M) and straight from the unit
// (Note Mode P, the unit's own envelope). Under soak: twenty notes of the default preset at every
// setting, and a unit whose crystal runs fast or slow held for ten minutes in both alignments.
#include "../support/MachinePauses.h"
#include "../support/PluginEnvironment.h"
#include "../support/StartStreaming.h"
#include "../support/ToneAnalysis.h"
#include "common/ParamIndex.h"
#include "core/UserPreferences.h"
#include "core/Vandrel.h"
#include "kit/HeadlessHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
struct Setting {
  double rate;
  int block;
  int jitter;
};

// Follows a held note block by block from `skip` samples after its block on: the peak, the largest
// step between neighbouring samples, and seven 0.1 s windows spread over the hold for the pitch.
class HeldNote {
public:
  HeldNote(double rate, double holdSeconds) : rate_(rate), window_(static_cast<size_t>(0.1 * rate)) {
    const double first = 0.2 * rate, last = std::max(first, (holdSeconds - 0.15) * rate - window_);
    for (int k = 0; k < 7; ++k) windowStarts_.push_back(static_cast<size_t>(first + (last - first) * k / 6));
  }

  // `jumped`: the aligner jumped at the start of this block, and its crossfade (64 samples, spread
  // by the output filter's 101 taps) replaces the wave for a moment. `disturbed`: the machine
  // paused around this block, so the unit's audio has a gap of its own and its steps are not judged.
  void hear(const std::vector<double>& block, bool jumped, bool disturbed) {
    if (jumped) crossfadeEnd_ = heard_ + 64 + OutputFilter::kTaps;
    for (double x : block) {
      if (heard_ >= skip()) {
        peak_ = std::max(peak_, std::fabs(x));
        double& largest = disturbed ? largestDisturbedStep : heard_ < crossfadeEnd_ ? largestCrossfadeStep : largestStep;
        if (heard_ > skip()) largest = std::max(largest, std::fabs(x - previous_));
        for (size_t k = 0; k < windowStarts_.size(); ++k)
          if (heard_ >= windowStarts_[k] && heard_ < windowStarts_[k] + window_) windows_[k].push_back(x);
      }
      previous_ = x;
      ++heard_;
    }
  }

  double cents() const {
    std::vector<double> estimates;
    for (const auto& w : windows_)
      if (w.size() == window_) estimates.push_back(tone::peakFrequency(w, rate_, 440.0, 100.0));
    if (estimates.empty()) return 1e9;
    std::sort(estimates.begin(), estimates.end());
    return tone::cents(estimates[estimates.size() / 2], 440.0);
  }
  // The triangle's own largest step at its level.
  double ownStep() const { return 4.0 * peak_ * 440.0 / rate_; }

  double largestStep = 0.0;          // outside the crossfades
  double largestCrossfadeStep = 0.0; // within them
  double largestDisturbedStep = 0.0; // where the machine paused

private:
  size_t skip() const { return windowStarts_.front(); } // the latency and the attack are over
  double rate_;
  size_t window_;
  std::vector<size_t> windowStarts_;
  std::array<std::vector<double>, 7> windows_;
  size_t heard_ = 0;
  size_t crossfadeEnd_ = 0;
  double peak_ = 0.0;
  double previous_ = 0.0;
};

using UnitStats = emu::EmulatedTransport::Stats;
UnitStats unitStats() { return PluginEnvironment::device().stats(); }

// The process's emulated unit, watched from the first session on.
const MachinePauses& pauses() {
  static MachinePauses watch(dynamic_cast<emu::EmulatedTransport&>(deviceTransport()));
  return watch;
}

// Packets the emulated unit dropped because the link thread was not there to take them, sent late
// because the machine did not run the unit's clock in time, or left waiting because it did not
// run the link thread: when the machine pauses the unit's audio has gaps of its own.
int64_t disturbances(const UnitStats& s) { return s.packetsDropped + pauses().lateTicks() + pauses().latePickups(); }

// Those late packets are counted only once the paused thread runs again. While the pause lasts no
// packet reaches the link thread: a gap beyond the packets' period by the same limit is a pause
// already, and the aligner's jumps in it are the pause's.
bool unitStalled() {
  const std::chrono::duration<double> packetPeriod(emu::kPacketSamples / double{emu::kSampleRate});
  return std::chrono::steady_clock::now() - pauses().lastPickup() > packetPeriod + MachinePauses::kLateAfter;
}

// A pause of the host's thread this long delays its blocks beyond the aligner's margin.
constexpr double kHostPauseSeconds = 0.005;
// After a pause, the aligner's jump and the margin's recovery are the pause's, not the aligner's.
constexpr double kDisturbedSeconds = 1.0;

struct Onset {
  long delay = 0;  // samples from the note's position to its first sample above 0.2 % of its peak
  int latency = 0; // what the host was told while the note played
  bool paused = false; // packets dropped or a host block late while it played
  long gap() const { return delay - latency; }
};

// The note's onset in `out`: its first sample above 0.2 % of its peak, the note's own sound rather
// than the shape of its first wave (a wave starting near zero reaches 1 % a millisecond later).
// -1 when the note was not heard alone.
long onsetDelay(const std::vector<double>& out, size_t noteAt) {
  double peak = 0.0, before = 0.0;
  for (size_t i = noteAt; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
  for (size_t i = 0; i < noteAt; ++i) before = std::max(before, std::fabs(out[i]));
  size_t at = noteAt;
  while (at < out.size() && std::fabs(out[at]) < 0.002 * peak) ++at;
  return peak > 0.0 && before < 0.002 * peak ? static_cast<long>(at - noteAt) : -1;
}

struct Heard {
  double cents = 0.0;
  double largestStep = 0.0;
  double largestCrossfadeStep = 0.0;
  double ownStep = 0.0;
  long jumps = 0;          // placements of the read position while the note held, the aligner's own
  long underruns = 0;      // of those, the jumps back
  long pauses = 0;         // the unit's late, lost or stalled packets or a late host block, each disturbing a second
  long disturbedJumps = 0; // jumps within a second of a pause
  long pauseLevelJumps = 0; // jumps outside the pauses from a buffer level a pause left
  long settlingJumps = 0;   // the first jump once the host's rhythm was measured, if settling had not made it
  double undisturbed = 1.0; // the share of the hold that no pause disturbed
  int64_t lost = 0;        // packets dropped by the unit while the note held
  double worstSecondCents = 0.0; // the largest difference of an undisturbed second's pitch from the unit's own
  bool latencyKept = true;       // the reported latency did not change while the note held
  Onset gain;     // Note Mode M
  Onset unit;     // Note Mode P
};

// The unit's crystal and the alignment the musician chose, and the sound the instance plays.
struct Unit {
  double clockErrorPpm = 0.0;
  Alignment alignment = Alignment::Smooth;
  PluginEnvironment::Sound sound = PluginEnvironment::Sound::Defaults;
};

class Session {
public:
  // `settle`: seconds before the note, for the round trip to take its place. With the defaults
  // oscillator 1 plays a triangle (no steps of its own); the factory bank plays its first preset.
  Session(const Setting& s, double settle, const Unit& unit = {})
      : env_("audio-path", true, unit.sound, unit.clockErrorPpm), alignment_(choose(env_, unit.alignment)),
        host_(plug_), driver_(host_, s.rate, s.block), clockError_(unit.clockErrorPpm * 1e-6) {
    driver_.setJitter(s.jitter);
    pauses();
    if (unit.sound == PluginEnvironment::Sound::Defaults) {
      plug_.getParam(param::oscWaveform(1))->set(2);
      plug_.notifyParamChange(param::oscWaveform(1));
    }
    streaming = startStreaming(plug_, host_, driver_, s.block);
    driver_.run(settle, false);
    placements_ = plug_.aligner().placements();
    lastRead_ = plug_.aligner().readPosition;
  }

  // Holds A4 for `seconds`, listening as the blocks come and counting the read position's jumps.
  void hold(double seconds, Heard& h) {
    HeldNote note(plug_.getSampleRate(), seconds);
    const UnitStats before = unitStats();
    int64_t disturbancesSeen = disturbances(before);
    const double rate = plug_.getSampleRate();
    double heard = 0.0, disturbedUntil = -1.0, disturbedSamples = 0.0;
    // A pause that loses packets lowers the buffered audio by them for good, and a jump within a
    // pause places the read position against a write index that is about to catch up: until
    // the aligner next jumps on its own, the level it works from is the pause's.
    bool levelLeftByPause = false;
    // Before the host's rhythm is measured the frames' target is a guess: the aligner's first
    // placement once it is measured ends its settling.
    bool settling = !plug_.aligner().latenessMeasured;
    int64_t lost = before.packetsDropped;
    int latency = plug_.getLatency();
    // Second by second, the pitch against the unit's own: its oscillator's frequency on its clock.
    // A second with a pause or a jump in it, or the crossfade of one, is not judged, nor the first.
    tone::ZeroCrossings crossings;
    bool secondDisturbed = false;
    double jumpedUntil = -1.0;
    long inSecond = 0;
    host_.sendMidi(0, 0x90, 69, 100);
    driver_.listener = [&](const std::vector<double>& block) {
      const double jump = jumpOf(block.size());
      const bool jumped = jump != 0.0;
      const UnitStats stats = unitStats();
      const int64_t disturbancesNow = disturbances(stats);
      if (disturbancesNow != disturbancesSeen || unitStalled() || driver_.lateness > kHostPauseSeconds) {
        h.pauses += heard > disturbedUntil;
        disturbedUntil = heard + kDisturbedSeconds * rate;
      }
      disturbancesSeen = disturbancesNow;
      const bool inPause = heard <= disturbedUntil;
      if (stats.packetsDropped != lost || (jumped && inPause)) levelLeftByPause = true;
      lost = stats.packetsDropped;
      const bool pausesJump = jumped && (inPause || levelLeftByPause);
      if (jumped && inPause) {
        ++h.disturbedJumps;
      } else if (jumped && levelLeftByPause) {
        ++h.pauseLevelJumps;
        levelLeftByPause = false;
      } else if (jumped && settling) {
        ++h.settlingJumps;
      } else if (jumped) {
        ++h.jumps;
        h.underruns += jump < 0.0;
      }
      if (jumped) settling = false;
      if (inPause) disturbedSamples += block.size();
      note.hear(block, jumped, inPause);
      heard += block.size();
      // A latency changed by a jump within a pause, or from the level a pause left, is the pause's.
      if (plug_.getLatency() != latency && !inPause && !pausesJump) h.latencyKept = false;
      latency = plug_.getLatency();
      double at = heard - static_cast<double>(block.size());
      if (jumped) jumpedUntil = at + OutputFilter::kTaps + AudioAligner::kCrossfadeLength;
      for (double x : block) {
        crossings.hear(x);
        secondDisturbed = secondDisturbed || inPause || at++ < jumpedUntil;
        if (++inSecond < rate) continue;
        const double hertz = crossings.take(rate);
        const double own = PluginEnvironment::device().unit().frequency(0, PluginEnvironment::device().lastSubFrame(5).pitch[0]) *
                           (1.0 + clockError_);
        // The first second holds the note's start.
        if (!secondDisturbed && hertz > 0.0 && at > 1.5 * rate)
          h.worstSecondCents = std::max(h.worstSecondCents, std::fabs(tone::cents(hertz, own)));
        secondDisturbed = false;
        inSecond = 0;
      }
    };
    driver_.run(seconds, false);
    driver_.listener = nullptr;
    h.lost = unitStats().packetsDropped - before.packetsDropped;
    h.undisturbed = heard > 0 ? 1.0 - disturbedSamples / heard : 0.0;
    host_.sendMidi(0, 0x80, 69, 0);
    driver_.run(0.2, false);
    h.cents = note.cents();
    h.largestStep = note.largestStep;
    h.largestCrossfadeStep = note.largestCrossfadeStep;
    h.ownStep = note.ownStep();
  }

  // One note after a quiet spell in the given Note Mode (0 M, 1 P).
  Onset onset(int noteMode) {
    plug_.setParameterFromGUI(param::kNoteMode, noteMode);
    driver_.run(0.3, false); // the unit's audio of the other mode has come back
    driver_.output.clear();
    Onset o;
    const int64_t disturbancesBefore = disturbances(unitStats());
    size_t noteAt = 0;
    driver_.run(0.35, true, [&](long b) {
      o.paused = o.paused || driver_.lateness > kHostPauseSeconds;
      if (b == 1) {
        noteAt = driver_.output.size();
        host_.sendMidi(0, 0x90, 69, 100);
      }
      if (b == 2) o.latency = plug_.getLatency(); // as the note's block left it
    });
    host_.sendMidi(0, 0x80, 69, 0);
    driver_.run(0.2, false);
    o.paused = o.paused || disturbances(unitStats()) != disturbancesBefore;
    o.delay = onsetDelay(driver_.output, noteAt);
    return o;
  }

  // `count` notes in the given Note Mode, each at its own offset in its block and a semitone apart,
  // each released before the next.
  std::vector<Onset> notes(int noteMode, int count) {
    plug_.setParameterFromGUI(param::kNoteMode, noteMode);
    driver_.run(0.5, false);
    std::vector<Onset> onsets;
    const int block = driver_.blockFrames();
    for (int n = 0; n < count; ++n) {
      driver_.output.clear();
      Onset o;
      const int64_t disturbancesBefore = disturbances(unitStats());
      size_t noteAt = 0;
      const int note = 57 + n % 12;
      driver_.run(0.6, true, [&](long b) {
        o.paused = o.paused || driver_.lateness > kHostPauseSeconds;
        if (b == 2) {
          const int offset = (n * 37) % (block - driver_.jitter());
          noteAt = driver_.output.size() + static_cast<size_t>(offset);
          host_.sendMidi(offset, 0x90, note, 100);
        }
        if (b == 3) o.latency = plug_.getLatency();
        if (b == static_cast<long>(0.3 * plug_.getSampleRate() / block)) host_.sendMidi(0, 0x80, note, 0);
      });
      o.paused = o.paused || disturbances(unitStats()) != disturbancesBefore;
      o.delay = onsetDelay(driver_.output, noteAt);
      onsets.push_back(o);
    }
    return onsets;
  }


  bool streaming = false;

private:
  // 0 unless the aligner placed the read position anew in the block; then how far beyond the
  // block's own advance it moved (back when the audio ran dry).
  double jumpOf(size_t frames) {
    const double read = plug_.aligner().readPosition;
    const double ring = plug_.link().sampleRingLength();
    double moved = read - lastRead_;
    if (moved < -ring / 2) moved += ring;
    if (moved > ring / 2) moved -= ring;
    lastRead_ = read;
    const int64_t placements = plug_.aligner().placements();
    if (placements == placements_) return 0.0;
    placements_ = placements;
    const double jump = moved - frames * double{AudioAligner::kHardwareRate} / plug_.getSampleRate();
    return jump == 0.0 ? 1e-9 : jump;
  }

  static bool choose(const PluginEnvironment& env, Alignment alignment) {
    return alignment == Alignment::Smooth ||
           setPreference((env.folder() / "Ostrel" / std::string(kPreferencesFileName)).string(), "Alignment", "jumps");
  }

  PluginEnvironment env_;
  bool alignment_; // chosen before the instance reads it
  Vandrel plug_;
  HeadlessHost host_;
  RealTimeDriver driver_;
  double clockError_;
  int64_t placements_ = 0;
  double lastRead_ = 0.0;
};

void report(const Setting& s, const Heard& h) {
  std::printf("rate %.0f block %d jitter %d: pitch %+.2f cents, largest step %.4f (triangle %.4f), %ld jumps "
              "(%ld back; largest step in their crossfades %.4f), %ld ending the settling; %ld machine pauses (%lld packets lost, %ld jumps after "
              "them, %ld later from the level they left, %.1f %% of the hold undisturbed); onset M %ld (latency %d, gap %+ld)%s, onset P %ld (latency "
              "%d, gap %+ld)%s\n",
              s.rate, s.block, s.jitter, h.cents, h.largestStep, h.ownStep, h.jumps, h.underruns,
              h.largestCrossfadeStep, h.settlingJumps, h.pauses,
              static_cast<long long>(h.lost), h.disturbedJumps, h.pauseLevelJumps, 100.0 * h.undisturbed, h.gain.delay, h.gain.latency,
              h.gain.gap(), h.gain.paused ? " (paused)" : "", h.unit.delay, h.unit.latency, h.unit.gap(),
              h.unit.paused ? " (paused)" : "");
}

Heard listen(const Setting& s, double holdSeconds, double settle) {
  Session session(s, settle);
  EXPECT_TRUE(session.streaming);
  Heard h;
  session.hold(holdSeconds, h);
  h.gain = session.onset(0);
  h.unit = session.onset(1);
  report(s, h);
  return h;
}

// What every run must show. The reported latency is the whole round trip, so a note starts when
// the host was told, through the master gain (Note Mode M) and from the unit (Note Mode P, whose
// pitch and envelope come with its frames): within one host block. A second after each machine
// pause is not judged: the unit's audio has a gap of its own there, and the aligner rightly jumps;
// nor is the first jump from a buffer level such a pause left, nor the aligner's first placement
// once it has measured the host's rhythm, which ends its settling.
void expectOnset(const Onset& o, int block, const char* mode) {
  if (o.paused) return;
  EXPECT_GT(o.latency, 0) << mode;
  EXPECT_GE(o.gap(), -block) << mode << " before the reported latency";
  EXPECT_LE(o.gap(), block) << mode << " after the reported latency";
}

void expectSound(const Setting& s, const Heard& h, bool withoutJumps) {
  EXPECT_LT(h.largestStep, 3.0 * h.ownStep) << "a click";
  if (withoutJumps) {
    EXPECT_EQ(h.jumps, 0);
  }
  // The 5 ms attack reaches 0.2 % of the peak within a few samples; the filter's own 50 samples
  // are in the latency.
  expectOnset(h.gain, s.block - s.jitter, "Note Mode M");
  expectOnset(h.unit, s.block - s.jitter, "Note Mode P");
  // The pitch is the median of seven windows over the hold: most of them must be undisturbed.
  if (h.undisturbed < 0.5)
    GTEST_SKIP() << "the machine paused " << h.pauses << " times; too little of the hold to judge the pitch";
  EXPECT_NEAR(h.cents, 0.0, 4.0);
}

double soakSeconds() {
  const char* seconds = std::getenv("OSTREL_AUDIO_PATH_SECONDS");
  return seconds ? std::atof(seconds) : 600.0;
}

class AudioPath : public ::testing::TestWithParam<Setting> {};
class AudioPathHeld : public ::testing::TestWithParam<Setting> {};
class AudioPathSoak : public ::testing::TestWithParam<Setting> {};
class AudioPathNotes : public ::testing::TestWithParam<Setting> {};
struct Drift {
  double ppm;
  Alignment alignment;
};
class AudioPathDrift : public ::testing::TestWithParam<Drift> {};
} // namespace

// Short runs at every rate and block size, through the margin's first settling.
TEST_P(AudioPath, NoteKeepsItsPitchWithoutClicksAndStartsAtTheReportedLatency) {
  expectSound(GetParam(), listen(GetParam(), 1.5, 0.8), false);
}

// Half a minute: the round trip keeps its place, the note holds.
TEST_P(AudioPathHeld, HalfAMinuteWithoutClicks) { expectSound(GetParam(), listen(GetParam(), 30.0, 0.8), false); }

// Long runs on a quiet machine (label soak; OSTREL_AUDIO_PATH_SECONDS, 600 by default): once the
// host's rhythm is measured (after 64 blocks) no jump disturbs the wave.
TEST_P(AudioPathSoak, NoJumpsAfterSettling) {
  const Setting& s = GetParam();
  expectSound(s, listen(s, soakSeconds(), 2.0 * AudioAligner::kFirstLatenessBlocks * s.block / s.rate + 1.0), true);
}

// Twenty notes of the default preset, whose filter envelope opens the attack, in each Note Mode
// (label soak; wants a quiet machine): each onset minus its position minus the reported latency
// within one host block, the spread across the notes within 2 ms. Notes the machine paused are
// not judged; most must be undisturbed.
TEST_P(AudioPathNotes, TwentyNotesLandAtTheReportedLatency) {
  const Setting& s = GetParam();
  Session session(s, 2.0 * AudioAligner::kFirstLatenessBlocks * s.block / s.rate + 1.0,
                  Unit{0.0, Alignment::Smooth, PluginEnvironment::Sound::FactoryBank});
  ASSERT_TRUE(session.streaming);
  const int block = s.block - s.jitter;
  for (int mode : {0, 1}) {
    const std::vector<Onset> onsets = session.notes(mode, 20);
    long lowest = 1 << 30, highest = -(1 << 30), judged = 0;
    int fewest = 1 << 30, most = 0;
    double sum = 0.0;
    for (const Onset& o : onsets) {
      if (o.paused || o.delay < 0) continue;
      ++judged;
      lowest = std::min(lowest, o.gap());
      highest = std::max(highest, o.gap());
      fewest = std::min(fewest, o.latency);
      most = std::max(most, o.latency);
      sum += o.delay;
    }
    const double ms = 1000.0 / s.rate;
    std::printf("%.0f Hz, %d frames%s, Note Mode %s: reported latency %d to %d samples (%.1f to %.1f ms), measured "
                "round trip %.1f ms on average, onset minus latency [%+ld, %+ld] samples, spread %.2f ms, %ld of %zu "
                "notes undisturbed\n",
                s.rate, s.block, s.jitter ? " with jitter" : "", mode ? "P" : "M", fewest, most, fewest * ms, most * ms,
                judged ? sum / judged * ms : 0.0, lowest, highest, (highest - lowest) * ms, judged, onsets.size());
    if (judged < 15) GTEST_SKIP() << "the machine paused during " << onsets.size() - judged << " notes";
    EXPECT_GE(lowest, -block);
    EXPECT_LE(highest, block);
    EXPECT_LE((highest - lowest) * ms, 2.0);
  }
}

// A unit whose crystal runs fast or slow, a note held for ten minutes (label soak), in each
// alignment: smooth makes no jump once settled and keeps the note within 0.5 cents of the unit's
// own pitch in every undisturbed second, and the reported latency stays; jumps alone shows its
// jumps. (Each jump places the round trip at the targets of the moment, which the host lateness
// measured across a pausing machine's stalls moves: its latency may change with them.)
TEST_P(AudioPathDrift, TenMinutesAgainstADriftingUnit) {
  const Drift d = GetParam();
  const Setting s{48000, 256, 0};
  Session session(s, 60.0, Unit{d.ppm, d.alignment, PluginEnvironment::Sound::Defaults});
  ASSERT_TRUE(session.streaming);
  Heard h;
  session.hold(soakSeconds(), h);
  std::printf("%+.0f ppm, %s: %ld jumps (%ld after machine pauses, %ld from the level they left), pitch within %.3f "
              "cents of the unit's own in every undisturbed second, latency %s, %ld machine pauses, %.1f %% of the "
              "hold undisturbed\n",
              d.ppm, d.alignment == Alignment::Smooth ? "smooth" : "jumps alone", h.jumps, h.disturbedJumps,
              h.pauseLevelJumps, h.worstSecondCents, h.latencyKept ? "kept" : "changed", h.pauses, 100.0 * h.undisturbed);
  if (d.alignment == Alignment::Smooth) {
    EXPECT_TRUE(h.latencyKept);
    EXPECT_EQ(h.jumps, 0);
    EXPECT_LE(h.worstSecondCents, 0.5);
  } else if (std::fabs(d.ppm) >= 200.0) {
    // At ±50 ppm the room lasts about a minute, and a machine that pauses every few seconds
    // places the read position anew before the drift uses it up.
    EXPECT_GT(h.jumps + h.pauseLevelJumps, 0);
  }
}

const auto kSettings = ::testing::Values(Setting{44100, 64, 0}, Setting{44100, 256, 0}, Setting{44100, 1024, 0},
                                         Setting{48000, 64, 0}, Setting{48000, 256, 0}, Setting{48000, 1024, 0},
                                         Setting{96000, 64, 0}, Setting{96000, 256, 0}, Setting{96000, 1024, 0},
                                         Setting{48000, 256, 96});
INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, AudioPath, kSettings);
INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, AudioPathSoak, kSettings);
INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, AudioPathNotes, kSettings);
INSTANTIATE_TEST_SUITE_P(ClockErrors, AudioPathDrift,
                         ::testing::Values(Drift{-200, Alignment::Smooth}, Drift{-50, Alignment::Smooth},
                                           Drift{50, Alignment::Smooth}, Drift{200, Alignment::Smooth},
                                           Drift{-200, Alignment::Jumps}, Drift{-50, Alignment::Jumps},
                                           Drift{50, Alignment::Jumps}, Drift{200, Alignment::Jumps}));
// The extremes of block length and rate, and the jittered host.
INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, AudioPathHeld,
                         ::testing::Values(Setting{44100, 64, 0}, Setting{96000, 1024, 0}, Setting{48000, 256, 96}));
