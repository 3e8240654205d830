/*
 * Checks EnvelopeGenerator as a stage machine driven one run at a time. makeEnvelope powers an
 * envelope on, sets its four knobs and applies zero matrix offsets. Each test then picks a stage
 * with setStage and calls process(n), which fills output[0..n). Results are read back from output,
 * stage, level and counter. The worked numbers assume 2205 samples per second, so 0.01 s is 22
 * samples.
 */
#include "engine/EnvelopeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The effective times and sustain are computed by applyMatrix, so it is called with zero offsets
// after the knobs are set.
std::unique_ptr<EnvelopeGenerator> makeEnvelope(double a, double d, double s, double r) {
  auto env = std::make_unique<EnvelopeGenerator>();
  env->power = true;
  env->attack = a;
  env->decay = d;
  env->sustain = s;
  env->release = r;
  env->applyMatrix(0, 0, 0, 0, 0);
  return env;
}

TEST(EnvelopeGenerator, PowerOffOutputsZerosAndHoldsItsStage) {
  auto env = makeEnvelope(0.1, 0.1, 0.5, 0.1);
  env->setStage(EnvelopeGenerator::kAttack);
  // Powering off mid-attack freezes stage and level while the output is zero.
  env->process(10);
  env->setPower(false);
  const double level = env->level;
  env->process(100);
  EXPECT_EQ(env->stage, EnvelopeGenerator::kAttack);
  EXPECT_EQ(env->level, level);
  for (double v : env->output) ASSERT_EQ(v, 0.0);
}

TEST(EnvelopeGenerator, ZeroLengthStagesAreLeftOnTheirFirstSample) {
  // Attack 0: the first sample is already the decay's 1.0; decay 0 with sustain 0.5: then 0.5.
  auto env = makeEnvelope(0.0, 0.0, 0.5, 1.0);
  env->setStage(EnvelopeGenerator::kAttack);
  env->process(3);
  EXPECT_EQ(env->output[0], 1.0);
  EXPECT_EQ(env->output[1], 0.5);
  EXPECT_EQ(env->output[2], 0.5);
  EXPECT_EQ(env->stage, EnvelopeGenerator::kSustain);
}

TEST(EnvelopeGenerator, FullCycleWithLinearSlopes) {
  auto env = makeEnvelope(0.01, 0.02, 0.25, 0.1); // 22, 44 and 220 samples at 2205 per second
  env->setStage(EnvelopeGenerator::kAttack);
  env->process(22);
  // The attack rises 1/22 per sample and already reaches 1/22 on the first sample, so sample 10
  // holds 11/22.
  EXPECT_NEAR(env->output[10], 11.0 / 22.0, 1e-12);
  EXPECT_EQ(env->output[21], 1.0); // the last attack sample enters decay at 1.0
  env->process(44);
  EXPECT_NEAR(env->output[21], 1.0 - 0.75 * 22.0 / 44.0, 1e-12);
  EXPECT_EQ(env->output[43], 0.25);
  EXPECT_EQ(env->stage, EnvelopeGenerator::kSustain);
  env->noteOff();
  env->process(60);
  // Release slopes at 1/220 per sample from sustain 0.25. It crosses zero after 0.25 × 220 = 55
  // samples, then reports Finished and outputs zero.
  EXPECT_NEAR(env->output[0], 0.25 - 1.0 / 220.0, 1e-12);
  EXPECT_EQ(env->stage, EnvelopeGenerator::kFinished);
  EXPECT_LE(env->output[54], 0.0); // 0.25 × 220 = 55 samples
  EXPECT_GT(env->output[53], 0.0);
  EXPECT_EQ(env->output[55], 0.0);
}

TEST(EnvelopeGenerator, HeldAndIdleStagesFillExactlyTheSamplesAsked) {
  // Runs shorter than, equal to and longer than a fill step, with and without a remainder, after a
  // decay that ends inside the run.
  for (int count : {1, 7, 8, 9, 23, 256, 2048}) {
    SCOPED_TRACE(count);
    // The decay lasts 3 samples (3/2205 s) into sustain 0.375. Output after that must be exactly
    // 0.375 up to count, and the −7 sentinel beyond count shows nothing past count is written.
    auto env = makeEnvelope(0.0, 3.0 / 2205.0, 0.375, 0.0);
    env->setStage(EnvelopeGenerator::kDecay);
    for (int stage : {int(EnvelopeGenerator::kSustain), int(EnvelopeGenerator::kFinished)}) {
      if (stage == EnvelopeGenerator::kFinished) env->setStage(EnvelopeGenerator::kFinished);
      env->output.fill(-7.0);
      env->process(count);
      const int from = stage == EnvelopeGenerator::kSustain ? std::min(count, 3) : 0;
      const double want = stage == EnvelopeGenerator::kSustain ? 0.375 : 0.0;
      for (int k = from; k < count; ++k) ASSERT_EQ(env->output[k], want) << k;
      for (int k = count; k < EnvelopeGenerator::kMaxRun; ++k) ASSERT_EQ(env->output[k], -7.0) << k;
    }
  }
}

TEST(EnvelopeGenerator, ReleaseFromHalfLevelTakesHalfTheReleaseTime) {
  auto env = makeEnvelope(0.0, 0.0, 0.5, 1.0);
  env->setStage(EnvelopeGenerator::kSustain);
  env->noteOff();
  int samples = 0;
  // The 5000-sample cap ends the loop if release never finishes. A full-scale release takes 2205
  // samples, and from 0.5 it takes 0.5 × 2205 = 1102.5, counted as 1103 calls.
  while (env->stage == EnvelopeGenerator::kRelease && samples < 5000) {
    env->process(1);
    ++samples;
  }
  EXPECT_EQ(samples, 1103);
}

TEST(EnvelopeGenerator, AttackContinuesFromTheCurrentLevel) {
  auto env = makeEnvelope(1.0, 0.1, 0.5, 1.0);
  env->level = 0.3;
  env->stage = EnvelopeGenerator::kRelease;
  env->setStage(EnvelopeGenerator::kAttack);
  // Restarting attack from level 0.3 sets the counter to 661 of its 2205 samples, so the attack
  // keeps its slope instead of restarting at zero.
  EXPECT_EQ(env->counter, 661);
  env->process(1);
  EXPECT_NEAR(env->output[0], 0.3 + 1.0 / 2205.0, 1e-12);
  env->process(2205 - 662);
  EXPECT_EQ(env->stage, EnvelopeGenerator::kDecay);
}

TEST(EnvelopeGenerator, ExponentialCurveKeepsTheEnds) {
  auto env = makeEnvelope(0.0, 0.0, 1.0, 0.0);
  env->exponential = true;
  env->process(2); // idle: zeros stay zero, not e^−5
  EXPECT_EQ(env->output[0], 0.0);
  env->sustain = 0.5;
  env->applyMatrix(0, 0, 0, 0, 0);
  env->setStage(EnvelopeGenerator::kSustain);
  env->process(1);
  // The levels tested fit exp(5 × (level − 1)): 0.5 gives e^−2.5 and 1.0 gives exactly 1. Level 0
  // stays exactly 0.
  EXPECT_DOUBLE_EQ(env->output[0], std::exp(-2.5));
  env->sustain = 1.0;
  env->applyMatrix(0, 0, 0, 0, 0);
  env->process(1);
  EXPECT_EQ(env->output[0], 1.0);
}

TEST(EnvelopeGenerator, WithoutReleaseModeNoteOffKeepsSustain) {
  auto env = makeEnvelope(0.0, 0.0, 0.7, 0.5);
  env->releaseOnNoteOff = false;
  env->setStage(EnvelopeGenerator::kSustain);
  env->noteOff();
  env->process(100);
  EXPECT_EQ(env->stage, EnvelopeGenerator::kSustain);
  EXPECT_DOUBLE_EQ(env->output[99], 0.7);
}

TEST(EnvelopeGenerator, MatrixOffsetsMoveTheKnobOnItsScale) {
  auto env = makeEnvelope(0.5, 1.25, 0.4, 0.0);
  // The offsets are for attack, decay, sustain, release and amount, in that order. Times move on a
  // cube-root scale of a 10-second maximum: 1.25 s is ∛0.125 = 0.5, and 0.5 − 0.5 = 0.
  env->applyMatrix(1.0, -0.5, 0.9, 0.5, 0.25);
  EXPECT_DOUBLE_EQ(env->effectiveAttack, 10.0);              // full source at +100 %
  EXPECT_NEAR(env->effectiveDecay, 0.0, 1e-12);              // ∛0.125 − 0.5 = 0
  EXPECT_DOUBLE_EQ(env->effectiveSustain, 1.0);              // limited
  EXPECT_NEAR(env->effectiveRelease, 10.0 * 0.125, 1e-12);   // 0 + 0.5 cubed
  EXPECT_EQ(env->matrixAmount, 0.25);
  // A time that changes during its stage re-slopes it without moving the level.
  env->setStage(EnvelopeGenerator::kAttack);
  env->process(100);
  const double level = env->level;
  // Pulling the attack time to zero mid-attack sets its length to 0 but keeps the level reached.
  env->applyMatrix(-1.0, 0, 0, 0, 0);
  EXPECT_EQ(env->stageLength, 0);
  EXPECT_EQ(env->level, level);
}

} // namespace
