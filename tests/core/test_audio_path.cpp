// The returned audio at the host's rates and block sizes: the emulated synthesizer in real time,
// a held triangle note checked for its pitch and for clicks (no step between neighbouring samples
// far beyond the wave's own slope outside the aligner's crossfades, which replace the wave for a
// moment when the margin is lost or grows too large), then single notes whose onsets are set beside the latency the
// host was told: through the master gain (Note Mode M, whose gain delay follows the latency) and
// straight from the unit (Note Mode P, whose gain is not delayed: the hardware's own round trip).
#include "../support/PluginEnvironment.h"
#include "../support/StartStreaming.h"
#include "../support/ToneAnalysis.h"
#include "core/ParamIndex.h"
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

// Packets the emulated unit dropped because the link thread was not there to take them, sent late
// because the machine did not run the unit's clock in time, or left waiting because it did not
// run the link thread: when the machine pauses (a virtual machine over its share of the processor
// stops for up to 100 ms) the unit's audio has gaps of its own.
int64_t disturbances(const UnitStats& s) { return s.packetsDropped + s.lateTicks + s.latePickups; }

// Those late packets are counted only once the paused thread runs again. While the pause lasts no
// packet reaches the link thread: a gap beyond the packets' period by the same limit is a pause
// already, and the aligner's jumps in it are the pause's.
bool unitStalled(const UnitStats& s) {
  const std::chrono::duration<double> packetPeriod(emu::kPacketSamples / double{emu::kSampleRate});
  return std::chrono::steady_clock::now() - s.lastPickup > packetPeriod + emu::EmulatedTransport::kLateAfter;
}

// A pause of the host's thread this long delays its blocks beyond the aligner's margin.
constexpr double kHostPauseSeconds = 0.005;
// After a pause, the aligner's jump and the margin's recovery are the pause's, not the aligner's.
constexpr double kDisturbedSeconds = 1.0;

struct Onset {
  long delay = 0;  // samples from the note's position to its first sample above 1 % of its peak
  int latency = 0; // what the host was told while the note played
  bool paused = false; // packets dropped or a host block late while it played
  long gap() const { return delay - latency; }
};

struct Heard {
  double cents = 0.0;
  double largestStep = 0.0;
  double largestCrossfadeStep = 0.0;
  double ownStep = 0.0;
  long jumps = 0;          // underrun and overrun jumps while the note held, the aligner's own
  long underruns = 0;      // of those, the jumps back
  long marginJumps = 0;    // of those, the jumps in the block where the margin followed a new jitter
  long pauses = 0;         // the unit's late, lost or stalled packets or a late host block, each disturbing a second
  long disturbedJumps = 0; // jumps within a second of a pause
  long pauseLevelJumps = 0; // jumps outside the pauses from a buffer level a pause left
  long settlingJumps = 0;   // the first jump with the measured margin, if settling had not made it
  double undisturbed = 1.0; // the share of the hold that no pause disturbed
  int64_t lost = 0;        // packets dropped by the unit while the note held
  Onset gain;     // Note Mode M
  Onset unit;     // Note Mode P
};

class Session {
public:
  // `settle`: seconds before the note, for the margin and the latency to settle.
  Session(const Setting& s, double settle) : env_("audio-path"), host_(plug_), driver_(host_, s.rate, s.block) {
    driver_.setJitter(s.jitter);
    plug_.getParam(param::oscWaveform(1))->set(2); // triangle: no jumps of its own
    plug_.notifyParamChange(param::oscWaveform(1));
    streaming = startStreaming(plug_, host_, driver_, s.block);
    // The margin first follows the measured jitter after 512 blocks; the read position stays where
    // the first margin of five blocks placed it until the aligner next jumps.
    const double firstJitterFactor = plug_.aligner().jitterFactor;
    lastRead_ = plug_.link().sampleReadPosition;
    driver_.listener = [&](const std::vector<double>& block) {
      const bool jumped = jumpOf(block.size()) != 0.0;
      if (jumped && plug_.aligner().jitterFactor != firstJitterFactor) placedByMeasuredMargin_ = true;
    };
    driver_.run(settle, false);
    driver_.listener = nullptr;
  }

  // Holds A4 for `seconds`, listening as the blocks come and counting the read position's jumps.
  void hold(double seconds, Heard& h) {
    HeldNote note(plug_.getSampleRate(), seconds);
    const UnitStats before = unitStats();
    int64_t disturbancesSeen = disturbances(before);
    const double rate = plug_.getSampleRate();
    double heard = 0.0, disturbedUntil = -1.0, disturbedSamples = 0.0;
    double jitterFactor = plug_.aligner().jitterFactor;
    // A pause that loses packets lowers the buffered audio by them for good, and a jump within a
    // pause places the read position against a write index that is about to catch up: until
    // the aligner next jumps on its own, the level it works from is the pause's.
    bool levelLeftByPause = false;
    // That first margin placed the read position nearer to a threshold than a measured one keeps
    // it: the aligner's first jump from there ends its settling.
    bool settling = !placedByMeasuredMargin_;
    int64_t lost = before.packetsDropped;
    host_.sendMidi(0, 0x90, 69, 100);
    driver_.listener = [&](const std::vector<double>& block) {
      const double jump = jumpOf(block.size());
      const bool jumped = jump != 0.0;
      const bool marginChanged = plug_.aligner().jitterFactor != jitterFactor;
      jitterFactor = plug_.aligner().jitterFactor;
      const UnitStats stats = unitStats();
      const int64_t disturbancesNow = disturbances(stats);
      if (disturbancesNow != disturbancesSeen || unitStalled(stats) || driver_.lateness > kHostPauseSeconds) {
        h.pauses += heard > disturbedUntil;
        disturbedUntil = heard + kDisturbedSeconds * rate;
      }
      disturbancesSeen = disturbancesNow;
      const bool inPause = heard <= disturbedUntil;
      if (stats.packetsDropped != lost || (jumped && inPause)) levelLeftByPause = true;
      lost = stats.packetsDropped;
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
        h.marginJumps += marginChanged;
      }
      if (jumped) settling = false;
      if (inPause) disturbedSamples += block.size();
      note.hear(block, jumped, inPause);
      heard += block.size();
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
    const auto& out = driver_.output;
    double peak = 0.0;
    for (size_t i = noteAt; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
    double before = 0.0;
    for (size_t i = 0; i < noteAt; ++i) before = std::max(before, std::fabs(out[i]));
    size_t at = noteAt;
    while (at < out.size() && std::fabs(out[at]) < 0.01 * peak) ++at;
    o.delay = peak > 0.0 && before < 0.01 * peak ? static_cast<long>(at - noteAt) : -1; // -1: not heard alone
    return o;
  }

  bool streaming = false;

private:
  // How far the read position moved beyond the block's own advance: 0 unless the aligner jumped.
  double jumpOf(size_t frames) {
    const double read = plug_.link().sampleReadPosition;
    const double ring = plug_.link().sampleRingLength.load();
    double moved = read - lastRead_;
    if (moved < -ring / 2) moved += ring;
    if (moved > ring / 2) moved -= ring;
    lastRead_ = read;
    const double jump = moved - frames * double{AudioAligner::kHardwareRate} / plug_.getSampleRate();
    return std::fabs(jump) > 1.0 ? jump : 0.0;
  }

  PluginEnvironment env_;
  Vandrel plug_;
  HeadlessHost host_;
  RealTimeDriver driver_;
  double lastRead_ = 0.0;
  bool placedByMeasuredMargin_ = false;
};

void report(const Setting& s, const Heard& h) {
  std::printf("rate %.0f block %d jitter %d: pitch %+.2f cents, largest step %.4f (triangle %.4f), %ld jumps "
              "(%ld back, %ld as the margin changed; largest step in their crossfades %.4f), %ld ending the settling; %ld machine pauses (%lld packets lost, %ld jumps after "
              "them, %ld later from the level they left, %.1f %% of the hold undisturbed); onset M %ld (latency %d, gap %+ld)%s, onset P %ld (latency "
              "%d, gap %+ld)%s\n",
              s.rate, s.block, s.jitter, h.cents, h.largestStep, h.ownStep, h.jumps, h.underruns, h.marginJumps,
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

// What every run must show. The master gain's delay follows the reported latency, so a note in
// Note Mode M starts when the host was told. The unit's own round trip (Note Mode P) is reported
// beside it: it follows the backlog of frames and the buffered margin of the moment. A second
// after each machine pause is not judged: the unit's audio has a gap of its own there, and the
// aligner rightly jumps; nor is the first jump from a buffer level such a pause left, nor the
// aligner's first jump with its measured margin, which ends its settling.
void expectSound(const Heard& h, bool withoutJumps) {
  EXPECT_LT(h.largestStep, 3.0 * h.ownStep) << "a click";
  if (withoutJumps) {
    EXPECT_EQ(h.jumps, 0);
  }
  if (!h.gain.paused) {
    EXPECT_GT(h.gain.latency, 0);
    // The 5 ms attack reaches 1 % of the peak within a few samples, later where the triangle is
    // near zero: up to 48 samples at 96 kHz. The filter's own 50 samples are in the latency.
    EXPECT_GE(h.gain.gap(), 0) << "Note Mode M before the reported latency";
    EXPECT_LE(h.gain.gap(), 48) << "Note Mode M after the reported latency";
  }
  // The pitch is the median of seven windows over the hold: most of them must be undisturbed.
  if (h.undisturbed < 0.5)
    GTEST_SKIP() << "the machine paused " << h.pauses << " times; too little of the hold to judge the pitch";
  EXPECT_NEAR(h.cents, 0.0, 4.0);
}

class AudioPath : public ::testing::TestWithParam<Setting> {};
class AudioPathHeld : public ::testing::TestWithParam<Setting> {};
class AudioPathSoak : public ::testing::TestWithParam<Setting> {};
} // namespace

// Short runs at every rate and block size, through the margin's first settling.
TEST_P(AudioPath, NoteKeepsItsPitchWithoutClicksAndStartsAtTheReportedLatency) {
  expectSound(listen(GetParam(), 1.5, 0.8), false);
}

// Half a minute: the margin shrinks to the measured jitter and the latency follows, the note holds.
TEST_P(AudioPathHeld, HalfAMinuteWithoutClicks) { expectSound(listen(GetParam(), 30.0, 0.8), false); }

// Long runs on a quiet machine (label soak; OSTREL_AUDIO_PATH_SECONDS, 600 by default): after the
// margin has settled no jump disturbs the wave.
TEST_P(AudioPathSoak, NoJumpsAfterSettling) {
  const char* seconds = std::getenv("OSTREL_AUDIO_PATH_SECONDS");
  // The margin first follows the measured jitter after 512 blocks (12 s of 1024 frames at 44.1 kHz).
  const Setting& s = GetParam();
  const double settle = 512.0 * s.block / s.rate + 1.0;
  expectSound(listen(s, seconds ? std::atof(seconds) : 600.0, settle), true);
}

const auto kSettings = ::testing::Values(Setting{44100, 64, 0}, Setting{44100, 256, 0}, Setting{44100, 1024, 0},
                                         Setting{48000, 64, 0}, Setting{48000, 256, 0}, Setting{48000, 1024, 0},
                                         Setting{96000, 64, 0}, Setting{96000, 256, 0}, Setting{96000, 1024, 0},
                                         Setting{48000, 256, 96});
INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, AudioPath, kSettings);
INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, AudioPathSoak, kSettings);
// The extremes of block length and rate, and the jittered host.
INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, AudioPathHeld,
                         ::testing::Values(Setting{44100, 64, 0}, Setting{96000, 1024, 0}, Setting{48000, 256, 96}));
