// The drift controller against a simulated link: the unit's packets arrive at its own clock, the
// host reads blocks at the steered step, and the level the controller sees is the buffered audio
// with the jitter of the host's block timing on top.
#include "link/DriftController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
struct Locking {
  double lockedAfter = -1.0; // seconds until the level stayed within the band for good
  double lowest = 1e9, highest = -1e9; // the level against its target once locked
  double largestStep = 0.0;  // the largest change of the correction in one block
  double largestCorrection = 0.0;
  double worstPitchCents = 0.0; // once locked, the largest one-second mean of the read step against the unit's
};

// `drift(t)`: the unit's clock error at t seconds; blocks of `block` hardware samples whose level
// is seen up to ±`jitter` samples off (a host's block timing).
Locking simulate(const std::function<double(double)>& drift, double seconds, double block, double jitter, double band) {
  DriftController controller;
  const double target = 500.0;
  double level = target + 150.0; // where the read position was placed, off the target
  double t = 0.0, secondSum = 0.0;
  int secondBlocks = 0;
  unsigned seed = 7;
  Locking run;
  double lastOutside = 0.0;
  controller.restart(level);
  while (t < seconds) {
    seed = seed * 1103515245u + 12345u;
    const double seen = level + jitter * ((seed >> 8) / 8388608.0 - 1.0);
    const double before = controller.correction();
    const double c = controller.update(seen, target, block / 44100.0);
    run.largestStep = std::max(run.largestStep, std::fabs(c - before));
    run.largestCorrection = std::max(run.largestCorrection, std::fabs(c));
    const double e = drift(t);
    level += block * (e - c); // the unit adds block × (1 + e), the host reads block × (1 + c)
    t += block / 44100.0;
    if (std::fabs(level - target) > band) lastOutside = t;
    secondSum += 1200.0 * std::log2((1.0 + c) / (1.0 + e));
    if (++secondBlocks * block >= 44100.0) {
      if (t > lastOutside + 10.0) run.worstPitchCents = std::max(run.worstPitchCents, std::fabs(secondSum / secondBlocks));
      secondSum = 0.0;
      secondBlocks = 0;
    }
  }
  run.lockedAfter = lastOutside;
  return run;
}
} // namespace

// A crystal warming up: its error runs from −150 ppm to +50 ppm over the first minutes, most of
// the way in the first two. The loop locks within a minute, then holds the buffered level within
// ±20 samples of its target while the drift still moves, and the pitch within 0.1 cent a second.
TEST(DriftController, LocksOntoAWarmingCrystalAndHoldsTheLevel) {
  const auto warming = [](double t) { return (-150.0 + 200.0 * (1.0 - std::exp(-t / 60.0))) * 1e-6; };
  for (double block : {64.0, 256.0, 940.8}) {
    const Locking run = simulate(warming, 600.0, block, 40.0, 20.0);
    EXPECT_LT(run.lockedAfter, 60.0) << block;
    EXPECT_LT(run.worstPitchCents, 0.1) << block;
    EXPECT_LE(run.largestStep, DriftController::kSlewPerSecond * block / 44100.0 + 1e-12) << block;
  }
}

// A steady error at the limit's edge is followed; one beyond the limit is not, and the correction
// stays at the limit rather than running away.
TEST(DriftController, CorrectionIsLimited) {
  for (double ppm : {-900.0, 900.0, 3000.0}) {
    const Locking run = simulate([&](double) { return ppm * 1e-6; }, 300.0, 256.0, 0.0, 20.0);
    EXPECT_LE(run.largestCorrection, DriftController::kLimit + 1e-12) << ppm;
    if (std::fabs(ppm) < 1000.0) {
      EXPECT_LT(run.lockedAfter, 120.0) << ppm;
    } else {
      EXPECT_NEAR(run.largestCorrection, DriftController::kLimit, 1e-9) << ppm;
    }
  }
}

// After a jump the loop starts from the new level and keeps the drift it has learnt: no new
// settling, the correction goes on where it was.
TEST(DriftController, ARestartKeepsTheLearntDrift) {
  DriftController controller;
  double level = 500.0;
  for (int b = 0; b < 20000; ++b) level += 256.0 * (120e-6 - controller.update(level, 500.0, 256.0 / 44100.0));
  ASSERT_NEAR(controller.correction(), 120e-6, 2e-6);
  controller.restart(500.0);
  EXPECT_NEAR(controller.update(500.0, 500.0, 256.0 / 44100.0), 120e-6, 2e-6);
}
