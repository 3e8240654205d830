/*
 * Tests ReverbFx, a reverb built from 48 delay lines, through its public fields and the run,
 * noise, impulses and energy helpers. Each test builds an effect with makeReverb, runs stereo
 * material through it in fixed host block sizes, and checks one thing: line lengths and feedbacks,
 * the impulse response, stereo width, tail decay, denormal handling, bypass, or independence from
 * block size and in-place buffers.
 */
#include "dsp/ReverbFx.h"
#include "effect_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Filter type codes passed to makeReverb; the block-size test passes 2 directly.
constexpr int kLP = 0, kHP = 1;

// Size and feedback are percentages in the form setSize and setFeedback take. Mix is stored as a
// fraction, so 40 becomes 0.4. The rate is given at construction, before setSize, so that the size
// is derived at that rate.
std::unique_ptr<ReverbFx> makeReverb(double rate, double size, double feedback, int filterType, double cutoff,
                                     double mixPercent) {
  auto fx = std::make_unique<ReverbFx>(rate);
  fx->setSize(size);
  fx->setFeedback(feedback);
  fx->filterType = filterType;
  fx->setCutoff(cutoff);
  fx->mix = mixPercent / 100.0;
  return fx;
}


} // namespace

TEST(ReverbFx, PrimeTableAndNearestPrime) {
  ReverbFx fx(44100.0);
  // The table holds every prime below 20000, from 2 up to 19997.
  EXPECT_EQ(fx.primes.size(), 2262u);
  EXPECT_EQ(fx.primes[0], 2);
  EXPECT_EQ(fx.primes[3], 7);
  EXPECT_EQ(fx.primes.back(), 19997);
  struct Case {
    double x;
    int prime;
  } cases[] = {{9.0, 7},     {4.0, 3},         {8.9, 7},       {9.1, 11},  {200.0, 199},
               {19996.0, 19997}, {25000.0, 19997}, {-3.0, 2}, {NAN, 2}};
  for (const Case& c : cases) EXPECT_EQ(fx.nearestPrime(c.x), c.prime) << c.x;
}

TEST(ReverbFx, SizeAndFeedbackFollowTheirCurves) {
  struct Case {
    double percent, size, feedback;
  } cases[] = {{0, 200.0, 0.0}, {25, 2732.6, 0.5273}, {50, 3929.0, 0.7765}, {75, 4494.1, 0.8944}, {100, 4761.0, 0.9501}};
  ReverbFx fx(44100.0);
  for (const Case& c : cases) {
    fx.setSize(c.percent);
    fx.setFeedback(c.percent);
    EXPECT_NEAR(fx.size, c.size, 0.05) << c.percent;
    EXPECT_NEAR(fx.feedback, c.feedback, 5e-5) << c.percent;
  }
  // Size scales with sample rate: 0% gives 200 samples at 44100 Hz and 400 at 88200 Hz.
  fx.setSampleRate(88200.0);
  fx.setSize(0.0);
  EXPECT_DOUBLE_EQ(fx.size, 400.0);
}

TEST(ReverbFx, LineLengthsAndFeedbacks) {
  const auto fx = makeReverb(44100.0, 75.0, 50.0, kLP, 4000.0, 40.0);
  // The 16 first-stage lines start at the prime nearest the size (4494.1 gives 4493) and fall in
  // prime steps of about 180. The second stage starts near a tenth of that, at 449.
  const int first[16] = {4493, 4327, 4133, 3947, 3779, 3593, 3413, 3229,
                         3061, 2879, 2699, 2521, 2339, 2161, 1979, 1801};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(fx->lines[i].delay, first[i]) << i;
  EXPECT_EQ(fx->lines[16].delay, 449);
  EXPECT_EQ(fx->lines[47].delay, 89);
  for (int i = 17; i < 48; ++i) EXPECT_LT(fx->lines[i].delay, fx->lines[i - 1].delay) << i;
  const double fb = fx->feedback;
  EXPECT_DOUBLE_EQ(fx->lines[0].feedback, 0.99 * fb);
  EXPECT_DOUBLE_EQ(fx->lines[15].feedback, fb);
  EXPECT_NEAR(fx->lines[16].feedback, 0.3 * fb * (1.0 - 0.01 / 31), 1e-15);
  EXPECT_NEAR(fx->lines[47].feedback, 0.3 * fb * (1.0 + 0.01 * 30 / 31), 1e-15);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(fx->lines[i].filterOn, i < 16) << i;

  const auto small = makeReverb(44100.0, 0.0, 50.0, kLP, 4000.0, 40.0);
  // At size 0 the same pattern holds: 199 is the prime nearest 200, and 19 is the prime nearest a
  // tenth of it.
  EXPECT_EQ(small->lines[0].delay, 199);
  EXPECT_EQ(small->lines[15].delay, 79);
  EXPECT_EQ(small->lines[16].delay, 19);
  EXPECT_EQ(small->lines[47].delay, 3);
}

TEST(ReverbFx, HighRatesGrowTheLinesAndHoldTheLongestPrime) {
  const auto fx = makeReverb(192000.0, 100.0, 50.0, kLP, 4000.0, 40.0);
  EXPECT_NEAR(fx->size, 20728.0, 0.5);
  EXPECT_EQ(fx->lines[0].delay, 19997);
  EXPECT_LT(fx->lines[1].delay, 19997);
  for (const DelayLine& line : fx->lines) EXPECT_EQ(line.length, 21769);
  EXPECT_DOUBLE_EQ(fx->cutoff, 4000.0);
  fx->setCutoff(20000.0);
  EXPECT_DOUBLE_EQ(fx->cutoff, 20000.0);
  // The lines' input filters take the effect's sample rate.
  EXPECT_DOUBLE_EQ(fx->lines[3].inputLowpass.sampleRate, 192000.0);
}

TEST(ReverbFx, WithoutFeedbackEachVoiceIsOnePulse) {
  // An impulse on both channels reaches voice i once, after the sum of its three lengths, shaped
  // once by its first stage's input filter and panned by the voice's gains.
  const auto fx = makeReverb(44100.0, 40.0, 0.0, kHP, 300.0, 100.0);
  // The expected output is the filter's impulse response, delayed by each voice's total length,
  // panned, and divided by 16 voices. The tolerance demands an exact match.
  const int n = 8000;
  BiquadSection filter;
  filter.designHighpass(300.0);
  std::vector<double> shape(n);
  for (int t = 0; t < n; ++t) shape[t] = filter.process(t == 0 ? 1.0 : 0.0);
  Stereo expected(n);
  for (int i = 0; i < 16; ++i) {
    const int arrival = int(fx->lines[i].delay + fx->lines[16 + i].delay + fx->lines[32 + i].delay);
    for (int t = arrival; t < n; ++t) {
      expected.left[t] += shape[t - arrival] * fx->panLeft[i] / 16;
      expected.right[t] += shape[t - arrival] * fx->panRight[i] / 16;
    }
  }
  // A block size of 1024 makes most arrivals fall in the middle of a block.
  const Stereo out = run(*fx, impulses(n, 1.0, 1.0), 1024);
  for (int t = 0; t < n; ++t) {
    ASSERT_NEAR(out.left[t], expected.left[t], 1e-15) << t;
    ASSERT_NEAR(out.right[t], expected.right[t], 1e-15) << t;
  }
}

TEST(ReverbFx, MonoInputComesOutWide) {
  const auto fx = makeReverb(44100.0, 75.0, 50.0, kLP, 4000.0, 100.0);
  const Stereo out = run(*fx, noise(30000, 1, true), 512);
  double difference = 0.0;
  // The channels must differ by more than 5% of the left channel's energy.
  for (int i = 0; i < 30000; ++i) difference += std::abs(out.left[i] - out.right[i]);
  EXPECT_GT(difference / energy(out.left, 0, 30000), 0.05);
  // Voice 0 sits fully right and voice 1 fully left.
  EXPECT_DOUBLE_EQ(fx->panLeft[0], 0.0);
  EXPECT_DOUBLE_EQ(fx->panRight[1], 0.0);
  // Panning keeps constant power: the squared gains sum to 1.
  EXPECT_NEAR(fx->panLeft[14] * fx->panLeft[14] + fx->panRight[14] * fx->panRight[14], 1.0, 1e-15);
}

TEST(ReverbFx, TailDecaysBlockByBlock) {
  const auto fx = makeReverb(44100.0, 75.0, 50.0, kLP, 4000.0, 100.0);
  // Noise plays for the first 0.1 s, then silence follows for about 8 s.
  Stereo input = noise(44100 * 8, 2);
  std::fill(input.left.begin() + 4410, input.left.end(), 0.0);
  std::fill(input.right.begin() + 4410, input.right.end(), 0.0);
  const Stereo out = run(*fx, input, 512);
  // Each quarter-second block from 0.5 s on must hold less energy than the one before it. The last
  // block must lie more than 60 dB below the first.
  const int block = 11025;
  double previous = energy(out.left, 2 * block, 3 * block) + energy(out.right, 2 * block, 3 * block);
  const double first = previous;
  for (int b = 3; b < 32; ++b) {
    const double e = energy(out.left, b * block, (b + 1) * block) + energy(out.right, b * block, (b + 1) * block);
    EXPECT_LT(e, previous) << b;
    previous = e;
  }
  EXPECT_LT(previous, first * 1e-6);
}

TEST(ReverbFx, LongSilenceLeavesNoSubnormalNumbers) {
  // The tail passes through the subnormal range within seconds at a small size and feedback;
  // every value must go straight to zero instead.
  const auto fx = makeReverb(44100.0, 0.0, 10.0, kLP, 4000.0, 100.0);
  // One impulse of 1.0 on the left and −0.5 on the right, processed for 20 seconds in 4096-sample
  // blocks.
  const Stereo out = run(*fx, impulses(44100 * 20, 1.0, -0.5), 4096);
  int subnormal = 0;
  for (int i = 0; i < out.size(); ++i) {
    subnormal += std::fpclassify(out.left[i]) == FP_SUBNORMAL;
    subnormal += std::fpclassify(out.right[i]) == FP_SUBNORMAL;
  }
  EXPECT_EQ(subnormal, 0);
  EXPECT_EQ(out.left.back(), 0.0);
  for (const DelayLine& line : fx->lines) {
    for (double cell : line.buffer) ASSERT_NE(std::fpclassify(cell), FP_SUBNORMAL);
    // The delay buffers and the first-order filter state are checked as well as the output.
    ASSERT_NE(std::fpclassify(line.inputLowpass.y1), FP_SUBNORMAL);
  }
  // The caller's floating-point mode is back: subnormal results exist again.
  volatile double tiny = 1e-310;
  EXPECT_NE(tiny * 0.5, 0.0);
}

TEST(ReverbFx, PowerOffPassesInputBitForBitAndFreezesTheLines) {
  const auto fx = makeReverb(44100.0, 75.0, 50.0, kLP, 4000.0, 40.0);
  run(*fx, noise(1000, 3), 1000);
  // The write index shows whether the lines kept running while power was off.
  const int writeIndex = fx->lines[5].writeIndex;
  fx->power = false;
  const Stereo material = noise(5000, 4);
  const Stereo out = run(*fx, material, 5000);
  EXPECT_EQ(out.left, material.left);
  EXPECT_EQ(out.right, material.right);
  EXPECT_EQ(fx->lines[5].writeIndex, writeIndex);
}

TEST(ReverbFx, LongHostBlocksAndInPlaceMatchShortBlocks) {
  const auto a = makeReverb(48000.0, 60.0, 70.0, 2, 3000.0, 60.0);
  const auto b = makeReverb(48000.0, 60.0, 70.0, 2, 3000.0, 60.0);
  Stereo material = noise(20000, 5);
  const Stereo shortBlocks = run(*b, material, 100);
  // Effect a processes all 20000 samples in one call with the same buffer as input and output. The
  // result must equal b's 100-sample runs bit for bit.
  a->process(material.size(), material.in(), material.out());
  EXPECT_EQ(material.left, shortBlocks.left);
  EXPECT_EQ(material.right, shortBlocks.right);
}
