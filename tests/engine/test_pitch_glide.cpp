#include "engine/Glide.h"
#include "engine/PitchConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

TEST(Glide, HoldModesGlideOnlyLegato) {
  auto g = std::make_unique<Glide>();
  g->mode = Glide::kHoldConstantTime;
  g->time = 0.5;
  g->start(0, 60, false);
  g->start(0, 72, false);
  EXPECT_EQ(g->length[0], 0);
  g->run(0, 10);
  EXPECT_EQ(g->output[0][0], 0.0);
  g->start(0, 60, false);
  g->start(0, 72, true);
  EXPECT_EQ(g->length[0], 1102);
  EXPECT_DOUBLE_EQ(g->increment[0], -12.0 / 1102.5);
  g->run(0, 2);
  EXPECT_EQ(g->output[0][0], 12.0);
  EXPECT_DOUBLE_EQ(g->output[0][1], 12.0 - 12.0 / 1102.5);
  g->run(0, 1200);
  // 1102 samples in all: the last one (index 1099 of this run) is just above 0, then 0.
  EXPECT_NEAR(g->output[0][1099], 12.0 - 1101 * 12.0 / 1102.5, 1e-9);
  EXPECT_EQ(g->output[0][1100], 0.0);
}

TEST(Glide, ConstantRateTakesTimePerOctave) {
  auto g = std::make_unique<Glide>();
  g->mode = Glide::kAlwaysConstantRate;
  g->time = 1.0;
  g->start(1, 48, false);
  g->start(1, 72, false);
  EXPECT_EQ(g->length[1], 4410);
  EXPECT_DOUBLE_EQ(g->increment[1], -12.0 / 2205.0);
  // Downwards the offset is negative and rises.
  g->run(1, 2048);
  g->run(1, 2048);
  g->run(1, 314);
  g->start(1, 60, false);
  EXPECT_DOUBLE_EQ(g->offset[1], -12.0);
  EXPECT_GT(g->increment[1], 0.0);
}

TEST(Glide, ANewNoteDuringAGlideContinuesFromWhereItIs) {
  auto g = std::make_unique<Glide>();
  g->mode = Glide::kAlwaysConstantTime;
  g->time = 0.1;
  g->start(2, 60, false);
  g->start(2, 64, false);
  g->run(2, 100);
  const double remaining = g->offset[2];
  g->start(2, 67, false);
  EXPECT_DOUBLE_EQ(g->offset[2], remaining + 3.0);
  // One that has not run a sample is dropped.
  g->start(2, 55, false);
  EXPECT_EQ(g->offset[2], -12.0);
  // Glide time 0: nothing runs and nothing divides by zero.
  g->time = 0.0;
  g->start(2, 70, false);
  EXPECT_EQ(g->length[2], 0);
  EXPECT_EQ(g->increment[2], 0.0);
}

TEST(PitchConversion, PhaseIncrementOfA4) {
  const uint32_t n = pitchToPhaseIncrement(0.0);
  EXPECT_EQ(n, 334783u);
  EXPECT_EQ(n >> 12, 81u);
  EXPECT_EQ(n & 0xFFF, 3007u);
  EXPECT_EQ(pitchToPhaseIncrement(12.0), 669566u + 1u); // 669566.9 rounds up
  EXPECT_LE(pitchToPhaseIncrement(1000.0), 0xFFFFFFu);
  EXPECT_EQ(pitchToPhaseIncrement(-1.0e9), 0u);
}

// A unit whose converter codes are exactly 300 per octave with 440 Hz at code 900.
TuningData linearUnit() {
  TuningData d;
  d.pulseWidthRange = 1.0;
  for (int o = 0; o < 3; ++o)
    for (int j = 0; j < TuningData::kSlots; ++j)
      d.table[o][j] = 440.0 * std::exp2((900.0 - 75.0 * j) / 300.0);
  return d;
}

TEST(PitchConversion, ConverterCodeInterpolatesItsSegment) {
  PitchConverter pc;
  pc.setTuning(linearUnit());
  struct Case { double p; double code; };
  for (const Case& c : {Case{0.0, 900.0}, Case{12.0, 600.0}, Case{-12.0, 1200.0}, Case{1.0, 875.0},
                        Case{-24.5, 900.0 + 24.5 * 25.0}}) {
    EXPECT_NEAR(pc.pitchToConverterCode(0, c.p), c.code, 1e-9) << c.p;
  }
}

TEST(PitchConversion, OutsideEverySegmentTheEndSegmentsExtrapolate) {
  PitchConverter pc;
  pc.setTuning(linearUnit()); // covers 8 kHz (code 0) down to about 16 Hz (code 2925)
  EXPECT_NEAR(pc.pitchToConverterCode(1, 45.0), 900.0 - 45.0 * 25.0, 1e-9); // above code 0: negative
  EXPECT_NEAR(pc.pitchToConverterCode(1, 100.0), 900.0 - 45.0 * 25.0, 1e-9); // limited to 45
  // A table with one broken entry and a flat segment: no crash, a finite code.
  TuningData broken = linearUnit();
  broken.table[0][5] = 0.0;
  broken.table[0][10] = broken.table[0][11];
  broken.table[1][3] = std::nan("");
  pc.setTuning(broken);
  for (double p = -53.0; p <= 45.0; p += 0.25) {
    ASSERT_TRUE(std::isfinite(pc.pitchToConverterCode(0, p))) << p;
    ASSERT_TRUE(std::isfinite(pc.pitchToConverterCode(1, p))) << p;
  }
  EXPECT_TRUE(std::isfinite(pc.pitchToConverterCode(7, std::nan(""))));
}

// The code of the first segment (from code 0) whose ends hold p, found by looking at every one.
double firstHoldingSegmentCode(const TuningData& d, int o, double p) {
  p = std::clamp(p, -53.0, 45.0);
  double s[TuningData::kSlots];
  for (int j = 0; j < TuningData::kSlots; ++j)
    s[j] = d.table[o][j] > 0.0 ? 12.0 * std::log2(d.table[o][j] / 440.0) : std::nan("");
  int seg = p > s[0] ? 0 : TuningData::kSlots - 2;
  for (int j = 0; j < TuningData::kSlots - 1; ++j)
    if (s[j + 1] <= p && p <= s[j]) {
      seg = j;
      break;
    }
  if (!(std::isfinite(s[seg]) && std::isfinite(s[seg + 1])) || s[seg] == s[seg + 1]) return 75.0 * seg;
  return 75.0 * seg + 75 * (p - s[seg]) / (s[seg + 1] - s[seg]);
}

TEST(PitchConversion, EveryPitchFindsTheFirstSegmentThatHoldsItWhateverCameBefore) {
  // Falling tables with flat stretches (where two segments hold the entry's pitch), and tables
  // that rise somewhere or miss an entry.
  TuningData flat = linearUnit();
  for (int j : {10, 11, 12}) flat.table[0][j] = flat.table[0][9];
  flat.table[1][38] = flat.table[1][39] = flat.table[1][37];
  flat.table[2][0] = flat.table[2][1];
  TuningData rising = linearUnit();
  rising.table[0][20] = rising.table[0][17];
  rising.table[1][6] = 0.0;
  rising.table[2][39] = rising.table[2][30];
  // Pitches that sweep both ways, jump across the table, leave it at both ends, repeat and sit
  // exactly on entries.
  std::vector<double> pitches;
  for (double p = -60.0; p <= 50.0; p += 0.37) pitches.push_back(p);
  for (double p = 50.0; p >= -60.0; p -= 0.29) pitches.push_back(p);
  // Held pitches, and a zero of either sign.
  for (double p : {40.0, -50.0, 0.0, 44.9, -52.9, 3.0, -3.0, 7.25, 7.25, 7.25, -0.0, -0.0, 0.0, 0.0, -60.0, -60.0})
    pitches.push_back(p);
  for (const TuningData* d : {&flat, &rising}) {
    for (int o = 0; o < 3; ++o)
      for (int j = 0; j < TuningData::kSlots; ++j)
        if (d->table[o][j] > 0.0) pitches.push_back(12.0 * std::log2(d->table[o][j] / 440.0));
  }
  for (const TuningData& d : {nominalTuning(), linearUnit(), flat, rising}) {
    PitchConverter pc;
    pc.setTuning(d);
    for (int o = 0; o < 3; ++o)
      for (double p : pitches) {
        const double want = firstHoldingSegmentCode(d, o, p);
        const double got = pc.pitchToConverterCode(o, p);
        ASSERT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << o << " " << p << " " << got << " " << want;
      }
    // The same pitches as one run, converted in place.
    for (int o = 0; o < 3; ++o) {
      std::vector<double> codes = pitches;
      pc.pitchesToConverterCodes(o, codes.data(), int(codes.size()), codes.data());
      for (size_t k = 0; k < pitches.size(); ++k)
        ASSERT_EQ(codes[k], firstHoldingSegmentCode(d, o, pitches[k])) << o << " " << pitches[k];
    }
  }
}

} // namespace
