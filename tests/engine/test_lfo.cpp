#include "common/LfoGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::unique_ptr<LfoGenerator> makeLfo(int waveform, double hz, double amount = 1.0) {
  auto lfo = std::make_unique<LfoGenerator>();
  lfo->power = 1;
  lfo->waveform = waveform;
  lfo->amount = amount;
  lfo->setRate(hz);
  return lfo;
}

TEST(LfoGenerator, TablesHoldTheirShapes) {
  LfoGenerator lfo;
  const double* ramp = lfo.table(1);
  const double* square = lfo.table(2);
  const double* triangle = lfo.table(3);
  EXPECT_DOUBLE_EQ(lfo.table(0)[256], 1.0);
  EXPECT_DOUBLE_EQ(ramp[0], -1.0);
  EXPECT_DOUBLE_EQ(ramp[1023], 2.0 * 1023 / 1024 - 1.0);
  EXPECT_DOUBLE_EQ(square[511], -1.0);
  EXPECT_DOUBLE_EQ(square[512], 1.0);
  EXPECT_DOUBLE_EQ(triangle[0], 0.0);
  EXPECT_DOUBLE_EQ(triangle[256], 1.0);
  EXPECT_DOUBLE_EQ(triangle[512], 0.0);
  EXPECT_DOUBLE_EQ(triangle[768], -1.0);
  EXPECT_DOUBLE_EQ(triangle[1023], 4.0 * 1023 / 1024 - 4.0);
  // The kernel is a windowed sinc centred on point 12 × 341.
  EXPECT_NEAR(lfo.sincTable[12 * 341], 1.0, 1e-5);
  EXPECT_NEAR(lfo.sincTable[13 * 341], 0.0, 1e-12);
  EXPECT_NEAR(lfo.sincTable[0], 0.0, 1e-12);
}

TEST(LfoGenerator, SineAtOneHertzFollowsTheTableAndWrapsOncePerSecond) {
  auto lfo = makeLfo(0, 1.0);
  lfo->process(2048);
  for (int n = 0; n < 2048; ++n) {
    ASSERT_NEAR(lfo->output[n], std::sin(2.0 * kPi * n / 2205.0), 1e-4) << n;
  }
  lfo->output.fill(0.0);
  lfo->process(157); // 2205 samples in all
  EXPECT_NEAR(lfo->phase, 0.0, 1e-9);
}

TEST(LfoGenerator, PowerOffAddsNothingAndHoldsThePhase) {
  auto lfo = makeLfo(0, 5.0);
  lfo->phase = 100.0;
  lfo->setPower(0);
  lfo->process(500);
  EXPECT_EQ(lfo->phase, 100.0);
  EXPECT_TRUE(std::all_of(lfo->output.begin(), lfo->output.end(), [](double v) { return v == 0.0; }));
}

TEST(LfoGenerator, RenderWritesWhatProcessAddsToACleanOutput) {
  // Runs that are not whole groups of four, across the table's end, with the power off and with
  // a waveform that has no table: render leaves nothing of the old output in the samples it
  // writes and nothing beyond them changed.
  for (int waveform : {0, 3, 4, 7}) {
    for (int power : {1, 0}) {
      auto rendered = makeLfo(waveform, 60.0, 0.7);
      rendered->power = power;
      rendered->phase = 1010.5;
      auto added = std::make_unique<LfoGenerator>(*rendered); // the same random steps to come
      rendered->output.fill(7.0);
      added->output.fill(0.0);
      for (int count : {37, 1, 6}) {
        std::fill_n(added->output.begin(), count, 0.0);
        rendered->render(count);
        added->process(count);
        for (int n = 0; n < count; ++n) ASSERT_EQ(rendered->output[n], added->output[n]) << waveform << " " << n;
        EXPECT_EQ(rendered->output[37], 7.0);
        EXPECT_EQ(rendered->phase, added->phase);
      }
    }
  }
}

TEST(LfoGenerator, TheSineGivesWhatTheInterpolatorWorksOutFromItsTable) {
  // The same sine handed over as a table of its own runs through the 24-tap sums; the LFO's own
  // sine reads its samples worked out ahead. Phases at both ends of the table (taps that wrap, a
  // phase of exactly 1024) and in between, slow and fast, added and written.
  for (double start : {0.0, 5.3, 1010.5, 1024.0, 517.25}) {
    for (double hz : {0.5, 37.0, 100.0}) {
      auto own = makeLfo(0, hz, 0.83);
      own->phase = start;
      auto general = std::make_unique<LfoGenerator>(*own);
      const std::array<double, 1024> sine = own->tables[0];
      for (int count : {2048, 37, 1, 6}) {
        own->output.fill(0.25);
        general->output.fill(0.25);
        own->process(count);
        general->process(sine.data(), count);
        ASSERT_EQ(own->output, general->output) << start << " " << hz << " " << count;
        own->render(count);
        general->output.fill(0.0);
        general->process(sine.data(), count);
        ASSERT_EQ(std::vector<double>(own->output.begin(), own->output.begin() + count),
                  std::vector<double>(general->output.begin(), general->output.begin() + count));
        ASSERT_EQ(own->phase, general->phase);
      }
    }
  }
}

TEST(LfoGenerator, FourRenderedTogetherGiveWhatEachRendersAlone) {
  // Four sines at their own rates, gains and phases (one exactly at the table's end, one to be
  // folded back), then groups with an LFO that is off or on another waveform.
  struct Lane { int waveform; int power; double hz; double amount; double phase; };
  const std::vector<std::array<Lane, 4>> groups = {
      {{{0, 1, 0.5, 1.0, 0.0}, {0, 1, 3.0, -0.6, 1024.0}, {0, 1, 99.0, 0.9, 1500.7}, {0, 1, 0.01, 1.0, 700.3}}},
      {{{0, 1, 2.0, 1.0, 10.0}, {0, 0, 3.0, 1.0, 20.0}, {0, 1, 5.0, 1.0, 30.0}, {0, 1, 7.0, 1.0, 40.0}}},
      {{{0, 1, 2.0, 1.0, 10.0}, {3, 1, 3.0, 1.0, 20.0}, {0, 1, 5.0, 1.0, 30.0}, {4, 1, 70.0, 1.0, 40.0}}},
  };
  for (size_t g = 0; g < groups.size(); ++g) {
    std::vector<std::unique_ptr<LfoGenerator>> together, alone;
    for (const Lane& lane : groups[g]) {
      together.push_back(makeLfo(lane.waveform, lane.hz, lane.amount));
      together.back()->power = lane.power;
      together.back()->phase = lane.phase;
      together.back()->output.fill(3.0);
      alone.push_back(std::make_unique<LfoGenerator>(*together.back()));
    }
    LfoGenerator* four[4] = {together[0].get(), together[1].get(), together[2].get(), together[3].get()};
    for (int count : {2048, 37, 1}) {
      LfoGenerator::renderFour(four, count);
      for (int l = 0; l < 4; ++l) {
        alone[l]->render(count);
        ASSERT_EQ(together[l]->output, alone[l]->output) << g << " " << l << " " << count;
        ASSERT_EQ(together[l]->phase, alone[l]->phase) << g << " " << l;
      }
    }
  }
}

TEST(LfoGenerator, SquareIsBandLimitedWithASmallOvershoot) {
  auto lfo = makeLfo(2, 1.0);
  lfo->process(2048);
  const auto [lo, hi] = std::minmax_element(lfo->output.begin(), lfo->output.end());
  EXPECT_GT(*hi, 1.01);
  EXPECT_LT(*hi, 1.3);
  EXPECT_LT(*lo, -1.01);
  // Far from the edges (phase 256 and 768) the square sits at its levels.
  EXPECT_NEAR(lfo->output[551], -1.0, 1e-3);
  EXPECT_NEAR(lfo->output[1654], 1.0, 1e-3);
}

TEST(LfoGenerator, RandomStepsHoldAndChangeOnEveryWrap) {
  auto lfo = makeLfo(4, 100.0);
  const double* steps = lfo->table(4);
  for (int s = 0; s < 8; ++s) {
    EXPECT_GE(steps[s * 128], -1.0);
    EXPECT_LE(steps[s * 128], 32767.0 / 16383.0 - 1.0);
    for (int i = 1; i < 128; ++i) ASSERT_EQ(steps[s * 128 + i], steps[s * 128]);
  }
  const std::array<double, 1024> before = lfo->tables[4];
  lfo->process(22); // 100 Hz: one wrap every 22.05 samples
  EXPECT_EQ(lfo->tables[4], before);
  lfo->process(1);
  EXPECT_NE(lfo->tables[4], before);
}

TEST(LfoGenerator, GainFollowsAmountAndIsLimited) {
  auto plain = makeLfo(0, 3.0, 1.0);
  auto inverted = makeLfo(0, 3.0, -1.0);
  auto limited = makeLfo(0, 3.0, 0.8);
  limited->matrixGain = 0.7;
  plain->process(300);
  inverted->process(300);
  limited->process(300);
  for (int n = 0; n < 300; ++n) {
    ASSERT_DOUBLE_EQ(inverted->output[n], -plain->output[n]);
    ASSERT_DOUBLE_EQ(limited->output[n], plain->output[n]);
  }
}

TEST(LfoGenerator, RatesFromHertzAndTempoDivisions) {
  struct Case { double tempo; int division; double hz; };
  for (const Case& c : {Case{120, 5, 8.0}, Case{120, 2, 2.0}, Case{90, 2, 1.5}, Case{120, 0, 0.5}, Case{60, 11, 64.0}}) {
    LfoGenerator lfo;
    lfo.setTempo(c.tempo);
    lfo.syncActive = 1;
    lfo.setRate(c.division);
    EXPECT_DOUBLE_EQ(lfo.rateHz, c.hz);
    EXPECT_DOUBLE_EQ(lfo.phaseIncrement, 1024.0 / 2205.0 * c.hz);
  }
  LfoGenerator lfo;
  lfo.setRate(12.5);
  EXPECT_DOUBLE_EQ(lfo.phaseIncrement, 1024.0 / 2205.0 * 12.5);
  lfo.setTempo(60.0);
  EXPECT_DOUBLE_EQ(lfo.rateHz, 12.5) << "a free LFO keeps its rate";
  // A host without a tempo leaves the default 120.
  lfo.setTempo(0.0);
  EXPECT_EQ(lfo.tempo, 120.0);
  // A synced LFO follows the tempo at once.
  lfo.syncActive = 1;
  lfo.setRate(5); // "1/4"
  lfo.setTempo(90.0);
  EXPECT_DOUBLE_EQ(lfo.rateHz, 6.0);
}

TEST(LfoGenerator, MatrixRateMovesTheNormalisedKnob) {
  LfoGenerator lfo;
  lfo.setRate(25.0);
  const double fromKnob = lfo.phaseIncrement;
  lfo.setRateFromMatrix(0.0);
  EXPECT_EQ(lfo.phaseIncrement, fromKnob);
  lfo.setRateFromMatrix(0.2);
  const double a = std::sqrt((25.0 - 0.01) / 99.99) + 0.2;
  EXPECT_DOUBLE_EQ(lfo.phaseIncrement, 1024.0 / 2205.0 * (a * a * 99.99 + 0.01));
  lfo.setRateFromMatrix(1.0);
  EXPECT_DOUBLE_EQ(lfo.phaseIncrement, 1024.0 / 2205.0 * 100.0);
  lfo.setRateFromMatrix(-1.0);
  EXPECT_DOUBLE_EQ(lfo.phaseIncrement, 1024.0 / 2205.0 * 0.01);
  // Once the source is back at zero the knob's rate holds again.
  lfo.setRateFromMatrix(0.0);
  EXPECT_EQ(lfo.phaseIncrement, fromKnob);
}

TEST(LfoGenerator, RetriggerStartsAtPos) {
  auto lfo = makeLfo(0, 1.0);
  lfo->pos = 50.0;
  lfo->phase = 77.0;
  lfo->retrigger();
  EXPECT_EQ(lfo->phase, 512.0);
  lfo->process(1);
  EXPECT_NEAR(lfo->output[0], 0.0, 1e-4);
  lfo->output.fill(0.0);
  lfo->process(300);
  EXPECT_LT(lfo->output[299], -0.5); // the negative half
}

TEST(LfoGenerator, OutOfRangeStateStaysInsideTheTables) {
  auto lfo = makeLfo(5, 1.0); // no table for waveform 5: silence
  lfo->process(100);
  EXPECT_TRUE(std::all_of(lfo->output.begin(), lfo->output.end(), [](double v) { return v == 0.0; }));
  lfo->waveform = 0;
  lfo->phase = 5000.5;
  lfo->process(4096); // more than one run holds: limited to 2048
  EXPECT_GE(lfo->phase, 0.0);
  EXPECT_LE(lfo->phase, 1024.0);
  lfo->phase = std::nan("");
  lfo->process(10);
  EXPECT_TRUE(std::isfinite(lfo->output[0]));
}

} // namespace
