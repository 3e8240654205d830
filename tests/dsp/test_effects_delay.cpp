/*
 * Tests DelayFx, a two-line delay that turns a note length at a tempo into per-line delays in
 * samples. The feedback percentage becomes per-line gains that depend on the type, and filter,
 * power, mix and block size shape the output. configure applies one whole setting in a fixed
 * order: power, type, length index, updateTimes, feedback, filter type, cutoff, mix. The shared
 * helpers run, impulses, noise, energy and peakIn move Stereo buffers through process in host
 * blocks of a given size.
 */
#include "dsp/DelayFx.h"
#include "effect_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The handler's order of operations for one whole Delay setting.
void configure(DelayFx& fx, int type, int length, double feedback, int filterType, double cutoff, double mixPercent) {
  fx.power = true;
  fx.setType(type);
  fx.setLengthIndex(length);
  fx.updateTimes();
  fx.setFeedback(feedback);
  fx.filterType = filterType;
  fx.setCutoff(cutoff);
  fx.mix = mixPercent / 100.0;
}

// These are the filter type codes DelayLine::designFilters takes: 0 low-pass, 1 high-pass, 2
// band-pass.
constexpr int kHP = 1, kLP = 0, kBP = 2;
// At 120 BPM, index 5 is 0.5 s and index 7 is 0.25 s; index 0 is the longest (8 s) and index 11
// the shortest tested (1/32 s).
constexpr int kQuarter = 5, kEighth = 7;


} // namespace

TEST(DelayFx, NoteLengthsAtTheHostTempo) {
  struct Case {
    int type, length;
    // Stereo doubles the right line's time; PingPong divides it by 0.66, so 0.5 s becomes about
    // 0.758 s.
    double left, right; // seconds
  } cases[] = {
      {DelayFx::kMono, kQuarter, 0.5, 0.5},
      {DelayFx::kStereo, kQuarter, 0.5, 1.0},
      {DelayFx::kPingPong, kQuarter, 0.5, 0.5 / 0.66},
      {DelayFx::kMono, 0, 8.0, 8.0},
      {DelayFx::kStereo, 0, 8.0, 16.0},
      {DelayFx::kMono, 4, 2.0 / 3, 2.0 / 3},
      {DelayFx::kMono, 11, 1.0 / 32, 1.0 / 32},
  };
  for (const Case& c : cases) {
    DelayFx fx(44100.0);
    configure(fx, c.type, c.length, 50.0, kLP, 4000.0, 50.0);
    EXPECT_NEAR(fx.lines[0].delay, c.left * 44100.0, 1e-6) << c.type << " " << c.length;
    EXPECT_NEAR(fx.lines[1].delay, c.right * 44100.0, 1e-6) << c.type << " " << c.length;
  }
  DelayFx longest(44100.0);
  configure(longest, DelayFx::kStereo, 0, 50.0, kLP, 4000.0, 50.0);
  // 16 s × 44100 = 705600 samples, so the right line needs 705601 cells.
  EXPECT_EQ(longest.lines[1].length, 705601);
}

TEST(DelayFx, EchoesLandAtTheirSampleWithTheirGain) {
  // Stereo at "1/8", 120 BPM: left every 11025 samples with gain g, right every 22050 with g^2.
  DelayFx fx(44100.0);
  configure(fx, DelayFx::kStereo, kEighth, 50.0, kHP, 20.0, 100.0);
  const Stereo out = run(fx, impulses(70000, 1.0, 1.0), 1000);
  // g = 50 / 100.1, about 0.4995; the right line, with echoes twice as far apart, gets g squared.
  const double g = 50.0 / 100.1;
  // A 20 Hz high-pass passes an impulse at b0 (0.998) and adds a long, faint tail.
  const double b0 = fx.lines[0].inputHighpass.b0;
  const int left[] = {11025, 22050, 33075, 44100};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(peakIn(out.left, left[k] - 500, left[k] + 500), left[k]);
    // The k-th left echo has passed the input high-pass once and the feedback loop k times, a
    // factor of b0 × g per pass.
    EXPECT_NEAR(out.left[left[k]], b0 * std::pow(b0 * g, k), 2e-3) << k;
  }
  const int right[] = {22050, 44100, 66150};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(peakIn(out.right, right[k] - 500, right[k] + 500), right[k]);
    EXPECT_NEAR(out.right[right[k]], b0 * std::pow(b0 * g * g, k), 2e-3) << k;
  }
  // In Stereo the lines don't feed each other, so the right output is silent at the left's first
  // echo.
  EXPECT_LT(std::abs(out.right[11025]), 1e-3);
  EXPECT_DOUBLE_EQ(fx.lines[1].feedback, g * g);
}

// 20 / 13.2 equals 1 / 0.66, the same ratio as PingPong's right delay to its left.
TEST(DelayFx, FeedbackGainsPerType) {
  struct Case {
    int type;
    double percent, left, right;
  } cases[] = {
      {DelayFx::kMono, 100.0, 100.0 / 100.1, 100.0 / 100.1},
      {DelayFx::kStereo, 60.0, 60.0 / 100.1, std::pow(60.0 / 100.1, 2.0)},
      {DelayFx::kPingPong, 60.0, 60.0 / 100.1, std::pow(60.0 / 100.1, 20.0 / 13.2)},
      {DelayFx::kPingPong, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    DelayFx fx(44100.0);
    configure(fx, c.type, kQuarter, c.percent, kLP, 4000.0, 50.0);
    EXPECT_DOUBLE_EQ(fx.lines[0].feedback, c.left);
    EXPECT_NEAR(fx.lines[1].feedback, c.right, 1e-15);
  }
}

TEST(DelayFx, ZeroFeedbackGivesOneEchoFilteredOnce) {
  DelayFx fx(44100.0);
  configure(fx, DelayFx::kMono, 9, 0.0, kLP, 1000.0, 100.0); // "1/16": 5512.5 samples
  const Stereo out = run(fx, impulses(20000, 1.0, 0.0), 512);
  // 5512.5 rounds up to 5513, so nothing precedes it. Zero feedback leaves no echo at 11025, only
  // the filter's tail below 1e-20.
  EXPECT_GT(energy(out.left, 5513, 7000), 0.01);
  EXPECT_EQ(energy(out.left, 0, 5513), 0.0);
  EXPECT_LT(energy(out.left, 11000, 20000), 1e-20);
  // With a left-only input the right output stays exactly zero.
  EXPECT_EQ(energy(out.right, 0, 20000), 0.0);
}

TEST(DelayFx, PingPongKeepsEachInputOnItsOwnSide) {
  DelayFx fx(48000.0);
  configure(fx, DelayFx::kPingPong, kEighth, 80.0, kHP, 20.0, 100.0);
  Stereo leftOnly = impulses(100000, 1.0, 0.0);
  // 777-sample blocks don't line up with the echo spacing, so the side separation must hold across
  // block edges.
  const Stereo out = run(fx, leftOnly, 777);
  EXPECT_GT(energy(out.left, 0, 100000), 0.5);
  EXPECT_EQ(energy(out.right, 0, 100000), 0.0);
}

TEST(DelayFx, EchoesFollowTheTempoAtOnce) {
  DelayFx fx(44100.0);
  configure(fx, DelayFx::kMono, kEighth, 0.0, kHP, 20.0, 100.0);
  EXPECT_EQ(peakIn(run(fx, impulses(30000, 1.0, 1.0), 256).left, 1, 30000), 11025);
  // setTempo alone, without updateTimes, moves the next echo from 11025 to 22050.
  fx.setTempo(60.0);
  EXPECT_EQ(peakIn(run(fx, impulses(30000, 1.0, 1.0), 256).left, 1, 30000), 22050);
}

TEST(DelayFx, TempoBoundsKeepTheLinesFinite) {
  DelayFx fx(44100.0);
  // Zero and NaN tempos are refused, and 120 stays.
  fx.setTempo(0.0);
  EXPECT_EQ(fx.tempo, 120.0);
  fx.setTempo(NAN);
  EXPECT_EQ(fx.tempo, 120.0);
  // The longest note at any tempo below 20 BPM is timed at 20 BPM: 48 s, 96 s on Stereo's right.
  configure(fx, DelayFx::kStereo, 0, 50.0, kLP, 4000.0, 50.0);
  fx.setTempo(1.0);
  EXPECT_DOUBLE_EQ(fx.delaySamples(0), 48.0 * 44100.0);
  EXPECT_DOUBLE_EQ(fx.delaySamples(1), 96.0 * 44100.0);
  // 96 s at 192000 Hz would be 18432000 samples, so the delay is clamped to kMaxLength - 1.
  fx.setSampleRate(192000.0);
  EXPECT_DOUBLE_EQ(fx.delaySamples(1), DelayLine::kMaxLength - 1);
  // An extreme tempo with the shortest note gives a tiny delay, and the output must still stay
  // finite.
  fx.setTempo(1e9);
  fx.setLengthIndex(11);
  fx.updateTimes();
  Stereo out = run(fx, noise(2000, 3), 500);
  for (double y : out.left) ASSERT_TRUE(std::isfinite(y));
}

TEST(DelayFx, CutoffIsLimitedAndBandPassSpreadsTheSections) {
  DelayFx fx(22050.0);
  configure(fx, DelayFx::kMono, kQuarter, 50.0, kLP, 20000.0, 50.0);
  // At 22050 Hz the cutoff is limited to 10000 Hz, and the lines' sections get the limited value.
  EXPECT_DOUBLE_EQ(fx.cutoff, 10000.0);
  EXPECT_DOUBLE_EQ(fx.lines[1].feedbackLowpass.cutoff, 10000.0);
  fx.setSampleRate(44100.0);
  fx.setCutoff(15000.0);
  fx.setFilterType(kBP);
  for (const DelayLine& line : fx.lines) {
    EXPECT_EQ(line.filterType, kBP);
    EXPECT_DOUBLE_EQ(line.inputLowpass.cutoff, 20000.0);
    // 15000 Hz spreads to a 20000 Hz low-pass (1.7 × 15000, held at 20000) and a 4500 Hz high-pass
    // (0.3 × 15000).
    EXPECT_DOUBLE_EQ(line.feedbackHighpass.cutoff, 4500.0);
  }
}

TEST(DelayFx, PowerOffPassesInputBitForBitAndFreezesTheEchoes) {
  DelayFx fx(44100.0);
  configure(fx, DelayFx::kMono, kEighth, 0.0, kHP, 20.0, 100.0);
  run(fx, impulses(5000, 1.0, 1.0), 5000);
  fx.power = false;
  const Stereo material = noise(20000, 7);
  const Stereo passed = run(fx, material, 999);
  EXPECT_EQ(passed.left, material.left);
  EXPECT_EQ(passed.right, material.right);
  fx.power = true;
  const Stereo out = run(fx, Stereo(10000), 512);
  // The first run moved the echo 5000 samples along; the frozen line resumes from there, so the
  // echo arrives 6025 samples in.
  EXPECT_EQ(peakIn(out.left, 0, 10000), 11025 - 5000);
}

TEST(DelayFx, MixOffsetIsClampedToDryOrWet) {
  DelayFx fx(44100.0);
  configure(fx, DelayFx::kMono, kEighth, 50.0, kLP, 4000.0, 50.0);
  const Stereo material = noise(3000, 11);
  // Offsets of ±0.8 on a 0.5 mix go past 0 and 1, giving exactly dry or exactly wet.
  fx.setMixOffset(-0.8);
  const Stereo dry = run(fx, material, 3000);
  EXPECT_EQ(dry.left, material.left);
  fx.setMixOffset(0.8);
  const Stereo wet = run(fx, material, 3000);
  EXPECT_EQ(energy(wet.left, 0, 3000), 0.0); // the echo is still 11025 samples away
}

TEST(DelayFx, LongHostBlocksMatchShortOnes) {
  for (int type : {DelayFx::kMono, DelayFx::kStereo, DelayFx::kPingPong}) {
    DelayFx a(48000.0), b(48000.0);
    configure(a, type, 9, 70.0, kBP, 3000.0, 60.0);
    configure(b, type, 9, 70.0, kBP, 3000.0, 60.0);
    const Stereo material = noise(30000, 5);
    const Stereo longBlocks = run(a, material, 9000);
    // 37-sample blocks against 9000-sample blocks: every state carried between calls must give
    // bit-identical output.
    const Stereo shortBlocks = run(b, material, 37);
    EXPECT_EQ(longBlocks.left, shortBlocks.left);
    EXPECT_EQ(longBlocks.right, shortBlocks.right);
  }
}

TEST(DelayFx, InPlaceProcessingMatches) {
  DelayFx a(44100.0), b(44100.0);
  configure(a, DelayFx::kStereo, 9, 70.0, kLP, 3000.0, 60.0);
  configure(b, DelayFx::kStereo, 9, 70.0, kLP, 3000.0, 60.0);
  Stereo material = noise(20000, 9);
  const Stereo separate = run(b, material, 20000);
  // Using the same buffers for input and output must match separate buffers, so no input sample is
  // read after its output overwrites it.
  a.process(material.size(), material.in(), material.out());
  EXPECT_EQ(material.left, separate.left);
  EXPECT_EQ(material.right, separate.right);
}
