/*
 * Tests MultiFx, which feeds its DelayLines from LfoGenerators and pans their taps to stereo,
 * across flanger, phasor and the four- and eight-chain chorus types. makeMultiFx applies a setting
 * in the order type, depth, rate, feedback, mix. The tests trace tap timing and panning at rate 0,
 * per-type LFO phases and pan tables, and when setType or setSampleRate resets phases. They also
 * check type-dependent feedback and dry gains, and depth as delay. Block size, in-place use and
 * power-off must leave the output bit-exact, and the LFO's table read is rebuilt as an explicit
 * 24-tap sum.
 */
#include "dsp/MultiFx.h"
#include "effect_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::unique_ptr<MultiFx> makeMultiFx(double rate, int type, double depth, double hz, double feedback, double mixPercent) {
  auto fx = std::make_unique<MultiFx>(rate);
  fx->setType(type);
  fx->setDepth(depth);
  fx->setRate(hz);
  fx->setFeedback(feedback);
  fx->mix = mixPercent / 100.0;
  return fx;
}


} // namespace

TEST(MultiFx, ChorusFourChainsPairsAndPansTheirTaps) {
  // Rate 0 holds every LFO at its phase: LFO 0 and 1 at 0 (no modulation, delay D + 2), LFO 2 at
  // a quarter (+1, delay 3), LFO 3 at three quarters (-1, delay 2D + 1). D = 10 at depth 0.
  const auto fx = makeMultiFx(44100.0, MultiFx::kChorus4, 0.0, 0.0, 0.0, 100.0);
  const double s30 = std::sin(kPi / 6), s60 = std::sin(kPi / 3);
  const Stereo fromLeft = run(*fx, impulses(100, 1.0, 0.0), 100);
  // Pair 0's left tap at position 0 (left only) after 12 samples; pair 1's at position 1 after 3 more.
  EXPECT_NEAR(fromLeft.left[12], 0.5, 1e-3);
  EXPECT_NEAR(fromLeft.right[12], 0.0, 1e-3);
  // Pan position p puts cos(pπ/6) on the left and sin(pπ/6) on the right; position 1 gives cos 30°
  // and sin 30°.
  EXPECT_NEAR(fromLeft.left[15], 0.5 * s60, 1e-3);
  EXPECT_NEAR(fromLeft.right[15], 0.5 * s30, 1e-3);
  // Only the two taps fed by the left input carry signal, each 0.5, and cos² + sin² splits each
  // without loss: 0.25 + 0.25.
  EXPECT_NEAR(energy(fromLeft.left, 0, 100) + energy(fromLeft.right, 0, 100), 0.25 + 0.25, 1e-3);

  // A fresh effect keeps echoes of the left run out of the right-input run.
  const auto other = makeMultiFx(44100.0, MultiFx::kChorus4, 0.0, 0.0, 0.0, 100.0);
  const Stereo fromRight = run(*other, impulses(100, 0.0, 1.0), 100);
  // Pair 0's right tap at position 2 after 12 samples; pair 1's at position 3 after 21 more.
  EXPECT_NEAR(fromRight.left[12], 0.5 * s30, 1e-3);
  EXPECT_NEAR(fromRight.right[12], 0.5 * s60, 1e-3);
  // The second stage follows the first in series: 12 + 21 = 33, with 21 = 2D + 1.
  EXPECT_NEAR(fromRight.left[33], 0.0, 1e-3);
  EXPECT_NEAR(fromRight.right[33], 0.5, 1e-3);
}

TEST(MultiFx, PanTablesAndPhasesPerType) {
  MultiFx fx(44100.0);
  EXPECT_DOUBLE_EQ(fx.lfos[0].phase, 0.0);
  // Phases run over 0 to 1024, so 512 is half a cycle.
  EXPECT_DOUBLE_EQ(fx.lfos[1].phase, 512.0);
  fx.setType(MultiFx::kChorus8);
  // Chorus 8 spaces its LFOs by eighths of a cycle: 0, 4, 1, 5, 2, 6, 3, 7 eighths.
  const double phases[8] = {0, 0.5, 0.125, 0.625, 0.25, 0.75, 0.375, 0.875};
  for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(fx.lfos[k].phase, phases[k] * 1024) << k;
  for (int k = 0; k < 8; ++k) {
    // Pan angles step by π/14, so tap 0 is fully left and tap 7, at π/2, fully right.
    EXPECT_NEAR(fx.panSin[k], std::sin(k * kPi / 14), 1e-15);
    EXPECT_NEAR(fx.panSin[k] * fx.panSin[k] + fx.panCos[k] * fx.panCos[k], 1.0, 1e-15);
  }
  EXPECT_DOUBLE_EQ(fx.panCos[0], 1.0);
  EXPECT_DOUBLE_EQ(fx.panSin[7], 1.0);
}

TEST(MultiFx, ReselectingTheTypeKeepsTheLfosRunning) {
  const auto fx = makeMultiFx(44100.0, MultiFx::kChorus4, 50.0, 3.0, 20.0, 50.0);
  run(*fx, noise(1000, 1), 256);
  // After 1000 samples at 3 Hz, LFO 2 has moved off its starting quarter-cycle phase of 256.
  const double running = fx->lfos[2].phase;
  EXPECT_NE(running, 256.0);
  // Choosing the current type again keeps the phases; switching away and back restores the type's
  // starting phases.
  fx->setType(MultiFx::kChorus4);
  EXPECT_EQ(fx->lfos[2].phase, running);
  fx->setType(MultiFx::kFlanger);
  fx->setType(MultiFx::kChorus4);
  EXPECT_EQ(fx->lfos[2].phase, 256.0);
  // A new sample rate sends the LFOs back to their phases too, on the new clock.
  run(*fx, noise(1000, 2), 256);
  fx->setSampleRate(96000.0);
  // 768 is three quarters of 1024, now counted on the 96000 Hz clock.
  EXPECT_EQ(fx->lfos[3].phase, 768.0);
  EXPECT_EQ(fx->lfos[3].clockRate, 96000.0);
}

TEST(MultiFx, FeedbackRulesFollowTheType) {
  // g = 80 / 100.1, about 0.7992.
  const double g = 80.0 / 100.1;
  struct Case {
    int type;
    double feedback[8], dry[8];
  } cases[] = {
      {MultiFx::kFlanger, {g, g, g, g, g, g, g, g}, {-g, -g, -g, -g, -g, -g, -g, -g}},
      {MultiFx::kChorus8, {g, g, g, g, g, g, g, g}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto fx = makeMultiFx(44100.0, c.type, 50.0, 1.0, 80.0, 50.0);
    for (int k = 0; k < 8; ++k) {
      EXPECT_DOUBLE_EQ(fx->lines[k].feedback, c.feedback[k]) << c.type << " " << k;
      EXPECT_DOUBLE_EQ(fx->lines[k].dryGain, c.dry[k]) << c.type << " " << k;
    }
  }
  // The stored feedback is applied again under a newly chosen type.
  const auto fx = makeMultiFx(44100.0, MultiFx::kFlanger, 50.0, 1.0, 40.0, 50.0);
  // Switching from flanger to phasor applies the stored 40 / 100.1 again and zeroes the dry gains,
  // without another setFeedback call.
  fx->setType(MultiFx::kPhasor);
  EXPECT_DOUBLE_EQ(fx->lines[0].dryGain, 0.0);
  EXPECT_DOUBLE_EQ(fx->lines[1].dryGain, 0.0);
  EXPECT_DOUBLE_EQ(fx->lines[1].feedback, 40.0 / 100.1);
  EXPECT_DOUBLE_EQ(fx->feedback, 40.0 / 100.1);
}

TEST(MultiFx, DepthSetsTheDelayAtOnce) {
  struct Case {
    double rate, depth, samples;
  } cases[] = {{44100.0, 0.0, 10.0}, {44100.0, 100.0, 150.0}, {88200.0, 50.0, 160.0}};
  for (const Case& c : cases) {
    const auto fx = makeMultiFx(c.rate, MultiFx::kFlanger, c.depth, 1.0, 0.0, 50.0);
    EXPECT_DOUBLE_EQ(fx->depthSamples, c.samples);
    for (const DelayLine& line : fx->lines) EXPECT_DOUBLE_EQ(line.delay, c.samples);
  }
}

TEST(MultiFx, FlangerSweepsBetweenThreeAndTwiceTheDepth) {
  // A 1 Hz sweep over one second: the delay of the wet path must visit both ends of its range.
  const auto fx = makeMultiFx(44100.0, MultiFx::kPhasor, 0.0, 1.0, 0.0, 100.0);
  int shortest = 1000, longest = 0;
  for (int block = 0; block < 200; ++block) {
    // 200 blocks of 220 samples make 44000 samples, about one full 1 Hz cycle, each block starting
    // with a new impulse.
    Stereo pulse = impulses(220, 1.0, 1.0);
    const Stereo out = run(*fx, pulse, 220);
    const int at = peakIn(out.left, 0, 220);
    shortest = std::min(shortest, at);
    longest = std::max(longest, at);
  }
  EXPECT_EQ(shortest, 3);
  EXPECT_EQ(longest, 21);
}

TEST(MultiFx, PowerOffPassesInputBitForBitAndFreezes) {
  const auto fx = makeMultiFx(48000.0, MultiFx::kChorus8, 60.0, 2.0, 30.0, 50.0);
  run(*fx, noise(3000, 3), 512);
  // The phase and write index are captured before power-off and must not move during 4000 bypassed
  // samples.
  const double phase = fx->lfos[5].phase;
  const int writeIndex = fx->lines[5].writeIndex;
  fx->power = false;
  const Stereo material = noise(4000, 4);
  const Stereo out = run(*fx, material, 4000);
  EXPECT_EQ(out.left, material.left);
  EXPECT_EQ(out.right, material.right);
  EXPECT_EQ(fx->lfos[5].phase, phase);
  EXPECT_EQ(fx->lines[5].writeIndex, writeIndex);
}

TEST(MultiFx, MixOffsetIsClampedToDryOrWet) {
  const Stereo material = noise(3000, 5);
  const auto dry = makeMultiFx(44100.0, MultiFx::kFlanger, 50.0, 1.0, 30.0, 50.0);
  // -0.7 on a 0.5 mix clamps to 0, so the output equals the input exactly.
  dry->setMixOffset(-0.7);
  const Stereo passed = run(*dry, material, 512);
  EXPECT_EQ(passed.left, material.left);

  const auto wet = makeMultiFx(44100.0, MultiFx::kFlanger, 50.0, 1.0, 30.0, 50.0);
  // +2.0 clamps to fully wet, matching a 100 percent mix.
  wet->setMixOffset(2.0);
  const auto full = makeMultiFx(44100.0, MultiFx::kFlanger, 50.0, 1.0, 30.0, 100.0);
  EXPECT_EQ(run(*wet, material, 512).right, run(*full, material, 512).right);
}

TEST(MultiFx, LongHostBlocksAndInPlaceMatchShortBlocks) {
  for (int type : {MultiFx::kFlanger, MultiFx::kPhasor, MultiFx::kChorus4, MultiFx::kChorus8}) {
    const auto a = makeMultiFx(48000.0, type, 70.0, 4.0, 50.0, 60.0);
    const auto b = makeMultiFx(48000.0, type, 70.0, 4.0, 50.0, 60.0);
    Stereo material = noise(9000, 6);
    const Stereo shortBlocks = run(*b, material, 300);
    // In place in one block, against separate buffers in 300-sample blocks.
    a->process(material.size(), material.in(), material.out());
    EXPECT_EQ(material.left, shortBlocks.left) << type;
    EXPECT_EQ(material.right, shortBlocks.right) << type;
  }
}

TEST(MultiFxModulation, LfoReadMatchesTheTwentyFourTapSum) {
  // The LFO reads its kernel regrouped by fraction; the result must be the plain sum over 24 taps,
  // each wrapped into the table on its own, also right around the table's ends.
  LfoGenerator lfo;
  lfo.power = 1;
  lfo.amount = 0.8;
  lfo.clockRate = 44100.0;
  // 1024 × 37 / 44100 is about 0.859 per sample, so 64 samples from a start near 1024 cross the
  // table's end.
  lfo.setRateHz(37.0);
  for (int waveform = 0; waveform < 4; ++waveform) {
    lfo.waveform = waveform;
    for (double start : {0.0, 5.3, 511.99, 1013.7, 1020.25, 1023.999}) {
      lfo.phase = start;
      std::fill(lfo.output.begin(), lfo.output.end(), 0.0);
      lfo.process(64);
      double phase = start;
      for (int n = 0; n < 64; ++n) {
        double s = 0.0;
        for (int t = 0; t < 24; ++t) {
          // Tap t reads the table at phase + t - 11, wrapped once into 0 to 1024.
          double x = t + phase - 11;
          if (x < 0.0) x += 1024;
          else if (x >= 1024) x -= 1024;
          const int i = int(x);
          s += lfo.sincTable[int((x - i + 23 - t) * 341)] * lfo.tables[waveform][i];
        }
        // The LFO output is the sum scaled by amount, 0.8.
        ASSERT_NEAR(lfo.output[n], s * 0.8, 1e-12) << waveform << " " << start << " " << n;
        phase += lfo.phaseIncrement;
        if (phase > 1024) phase -= 1024;
      }
    }
  }
}
