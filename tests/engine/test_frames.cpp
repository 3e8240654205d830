#include "engine/ControlFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

TEST(ControlFrame, RecordsAreLimitedAndRoundedHalfUp) {
  ControlRow row;
  row.columns = {1023.5, 2500.0, -3.0, 307.2, 511.5, 600.0, 100.0, 1300.0, 49.5, 512.0};
  row.switches = {1, 3, 4, 1, 2 + 8};
  const ControlRecord r = buildRecord(row, 0.1, 0.8);
  EXPECT_EQ(r.pitch[0], 1024);
  EXPECT_EQ(r.pitch[1], 2048);
  EXPECT_EQ(r.pitch[2], 0);
  EXPECT_EQ(r.level[0], 307);
  EXPECT_EQ(r.level[1], 512);
  EXPECT_EQ(r.level[2], 512);
  EXPECT_EQ(r.pulseWidth, 100);
  EXPECT_EQ(r.cutoff, 1180);
  EXPECT_EQ(r.resonance, 50);
  EXPECT_EQ(r.masterLevel, 512);
  EXPECT_EQ(r.switchWord, 1 + 4 * 3 + 16 * 4 + 128 + 256 * 10);
  // Low limits: cutoff at least 200; pulse width held in its calibration window.
  row.columns[7] = 12.0;
  row.columns[6] = 10.0;
  EXPECT_EQ(buildRecord(row, 0.1, 0.8).cutoff, 200);
  EXPECT_EQ(buildRecord(row, 0.1, 0.8).pulseWidth, 51);
  row.columns[6] = 500.0;
  EXPECT_EQ(buildRecord(row, 0.1, 0.8).pulseWidth, 461);
}

TEST(ControlFrame, ResonanceBeyondItsRangeStaysAtLeastResonance) {
  // Pushed towards "less resonance" past 255, the byte must not wrap round to full resonance.
  ControlRow row;
  for (double value : {260.0, 300.0, 512.0, 1.0e9}) {
    row.columns[ControlRow::kResonance] = value;
    EXPECT_EQ(buildRecord(row, 0.0, 1.0).resonance, 100) << value;
  }
  row.columns[ControlRow::kResonance] = -40.0;
  EXPECT_EQ(buildRecord(row, 0.0, 1.0).resonance, 0);
  row.columns[ControlRow::kResonance] = std::nan("");
  EXPECT_EQ(buildRecord(row, 0.0, 1.0).resonance, 0);
}

TEST(ControlFrame, EveryFieldRoundsLikeTheFloorOfTheLimitedValueAndAHalf) {
  // Halves, values a rounding either side of a half, the limits, and what lies beyond them.
  const double values[] = {0.0, -0.0, 0.5, 0.49999999999999994, 0.5000000000000001, 1.5, 2.4999999999999996,
                           99.5, 100.49999999999999, 199.5, 511.49999999999994, 511.5, 1179.5, 2047.5,
                           2048.4, 4094.5, 4095.5, 6000.0, 1.0e300, -0.25, -1.0e300};
  const auto reference = [](double x, double hi) { return x >= 0.0 ? int(std::floor(std::min(x, hi) + 0.5)) : 0; };
  for (double x : values) {
    SCOPED_TRACE(x);
    ControlRow row;
    row.columns.fill(x);
    row.pitchWordReady = 0b101;
    for (const auto& [low, range] : {std::pair{0.0, 1.0}, std::pair{0.1, 0.8}, std::pair{0.3, 0.0}}) {
      const ControlRecord r = buildRecord(row, low, range);
      EXPECT_EQ(r.pitch[0], reference(x, 4095));
      EXPECT_EQ(r.pitch[1], reference(x, 2048));
      EXPECT_EQ(r.pitch[2], reference(x, 4095));
      for (int j = 0; j < 3; ++j) EXPECT_EQ(r.level[j], reference(x, 512));
      const int pwLow = reference(512.0 * low, 512);
      const int pwHigh = std::max(pwLow, reference(512.0 * (low + range), 512));
      EXPECT_EQ(r.pulseWidth, std::clamp(reference(x, 512), pwLow, pwHigh));
      EXPECT_EQ(r.cutoff, std::max(200, reference(x, 1180)));
      EXPECT_EQ(r.resonance, reference(x, 100));
      EXPECT_EQ(r.masterLevel, reference(x, 512));
    }
  }
}

TEST(ControlFrame, WaveTablePitchWordsKeepTheirTwelveBits) {
  ControlRow row;
  row.columns[0] = 3007.0;
  row.columns[1] = 3007.0;
  row.pitchWordReady = 1;
  const ControlRecord r = buildRecord(row, 0.0, 1.0);
  EXPECT_EQ(r.pitch[0], 3007);
  EXPECT_EQ(r.pitch[1], 2048); // a converter code is limited
}

TEST(ControlFrame, FramePacksSixSubFrames) {
  ControlRecord records[6];
  records[0].pitch = {0x800, 0x123, 0xABC};
  records[0].level = {0x001, 0x200, 0x0FF};
  records[0].pulseWidth = 0x100;
  records[0].cutoff = 0x49C;
  records[0].masterLevel = 0x200;
  records[0].switchWord = 0x8A5;
  records[0].resonance = 50;
  records[5].resonance = 77;
  ControlFrame f;
  f.fill(0xEE);
  packFrame(records, f);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], 0);
  EXPECT_EQ(f[2], 112);
  for (int i = 3; i < 16; ++i) EXPECT_EQ(f[i], 0) << i;
  const uint8_t expected[16] = {0x80, 0x01, 0x23, 0xAB, 0xC0, 0x01, 0x20, 0x00, 0xFF,
                                0x10, 0x04, 0x9C, 0x20, 0x08, 0xA5, 50};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[16 + i], expected[i]) << i;
  EXPECT_EQ(f[16 + 5 * 16 + 15], 77);
}

} // namespace
