// Judging a tuning run against a unit's true frequencies.
#pragma once

#include "dsp/Tuner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

inline double cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

// The note conversion of the engine, through the table's segments (for judging a measured table).
inline double codeFor(const TuningData& data, int o, double hz) {
  for (int j = 0; j + 1 < TuningData::kSlots; ++j) {
    double high = data.table[o][j], low = data.table[o][j + 1];
    if (low <= hz && hz <= high) {
      double p = 12 * std::log2(hz / 440), pj = 12 * std::log2(low / 440), qj = 12 * std::log2(high / 440);
      return 75.0 * j + 75.0 * (p - qj) / (pj - qj);
    }
  }
  return -1.0;
}

// Judges a completed run against a unit's truth: every measured code within 0.1 %, notes 33 to 93
// within 5 cents (median 2) once converted through the table, the pulse-width window to one step.
template <class Truth>
void expectTunedWell(const Tuner& tuner, const std::vector<TuningRecord>& sent, Truth frequency, double windowLow,
                     double windowHigh, const char* unit) {
  const TuningData& data = tuner.data;
  double worstSlot = 0.0, worstNote = 0.0;
  for (int o = 0; o < 3; ++o) {
    for (const TuningRecord& r : sent) {
      if (r.level[o] != 512 || r.switchWord != 0) continue;
      int code = r.pitch[o];
      double ratio = data.table[o][code / 75] / frequency(o, code);
      worstSlot = std::max(worstSlot, std::fabs(ratio - 1));
      EXPECT_NEAR(ratio, 1.0, 0.001) << unit << " osc " << o << " code " << code;
    }
    std::vector<double> errors;
    for (int note = 33; note <= 93; ++note) {
      double hz = 440 * std::exp2((note - 69) / 12.0);
      double code = codeFor(data, o, hz);
      ASSERT_GE(code, 0.0) << note;
      errors.push_back(std::fabs(cents(frequency(o, static_cast<int>(std::floor(code + 0.5))), hz)));
    }
    std::sort(errors.begin(), errors.end());
    worstNote = std::max(worstNote, errors.back());
    EXPECT_LT(errors.back(), 5.0) << unit << " osc " << o;
    EXPECT_LT(errors[errors.size() / 2], 2.0) << unit << " osc " << o;
  }
  // The sweeps find the window's edges to within one step of 0.01 (and the truncation to 1/512).
  EXPECT_NEAR(data.pulseWidthLow, windowLow, 0.01 + 1.0 / 512) << unit;
  EXPECT_NEAR(tuner.pulseWidthHigh, windowHigh, 0.01 + 1.0 / 512) << unit;
  std::printf("%s: table within %.4f %%, notes within %.2f cents, window %.2f..%.2f for %.3f..%.3f\n", unit,
              100 * worstSlot, worstNote, data.pulseWidthLow, tuner.pulseWidthHigh, windowLow, windowHigh);
}

