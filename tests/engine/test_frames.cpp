/*
 * Checks the two steps that turn engine control values into bytes. buildRecord limits and rounds a
 * ControlRow's ten double columns, and combines its switches into a ControlRecord. packFrame
 * writes six records into a ControlFrame after a 16-byte header. Each record becomes 16 bytes: ten
 * 12-bit fields, most significant bit first, then the resonance byte. The expected bytes are
 * computed independently, so the tests fix both the rounding rule and the bit layout.
 */
#include "engine/ControlFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

TEST(ControlFrame, RecordsAreLimitedAndRoundedHalfUp) {
  ControlRow row;
  // Column order is three pitches, three levels, pulse width, cutoff, resonance, master level. For
  // example, 1023.5 rounds up to 1024, 2500 is limited to 2048, −3 becomes 0 and cutoff 1300
  // becomes 1180.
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
  // Switches are weighted 1, 4, 16, 128 and 256, so the fifth switch, 10, lands in bits 9 and up.
  EXPECT_EQ(r.switchWord, 1 + 4 * 3 + 16 * 4 + 128 + 256 * 10);
  // Low limits: cutoff at least 200; pulse width held in its calibration window.
  row.columns[7] = 12.0;
  row.columns[6] = 10.0;
  EXPECT_EQ(buildRecord(row, 0.1, 0.8).cutoff, 200);
  // The pulse window is 512 × 0.1 = 51.2, rounded to 51, up to 512 × (0.1 + 0.8) = 460.8, rounded
  // to 461.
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
  // NaN resonance gives 0, the same as a negative value.
  EXPECT_EQ(buildRecord(row, 0.0, 1.0).resonance, 0);
}

TEST(ControlFrame, EveryFieldRoundsLikeTheFloorOfTheLimitedValueAndAHalf) {
  // Halves, values a rounding either side of a half, the limits, what lies beyond them and values
  // that are not numbers, spread over the columns so that neighbours differ.
  const double values[] = {0.0, -0.0, 0.5, 0.49999999999999994, 0.5000000000000001, 1.5, 2.4999999999999996,
                           99.5, 100.49999999999999, 199.5, 511.49999999999994, 511.5, 1179.5, 2047.5,
                           2048.4, 4094.5, 4095.5, 6000.0, 1.0e300, -0.25, -1.0e300,
                           HUGE_VAL, -HUGE_VAL, std::nan("")};
  constexpr int kValues = int(std::size(values));
  // The reference sends NaN and negatives to 0. It uses floor(x + 0.5) in double arithmetic, so
  // 0.49999999999999994 + 0.5 rounds to 1.0 and must give 1 from buildRecord too.
  const auto reference = [](double x, double hi) { return x >= 0.0 ? int(std::floor(std::min(x, hi) + 0.5)) : 0; };
  for (int shift = 0; shift < kValues; ++shift) {
    ControlRow row;
    // Since 7 and 24 share no factor, each row's ten columns get distinct values, and across the
    // 24 shifts every value visits every column.
    for (int c = 0; c < 10; ++c) row.columns[c] = values[(shift + 7 * c) % kValues];
    // shift % 8 covers every combination of the three pitch-word bits.
    row.pitchWordReady = uint8_t(shift % 8);
    const auto& x = row.columns;
    SCOPED_TRACE(shift);
    // A range of 0 collapses the pulse window to a single value.
    for (const auto& [low, range] : {std::pair{0.0, 1.0}, std::pair{0.1, 0.8}, std::pair{0.3, 0.0}}) {
      const ControlRecord r = buildRecord(row, low, range);
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(r.pitch[j], reference(x[ControlRow::kPitch1 + j], (row.pitchWordReady >> j) & 1 ? 4095 : 2048));
        EXPECT_EQ(r.level[j], reference(x[ControlRow::kLevel1 + j], 512));
      }
      const int pwLow = reference(512.0 * low, 512);
      // Taking the max keeps std::clamp's precondition that the low bound not exceed the high one.
      const int pwHigh = std::max(pwLow, reference(512.0 * (low + range), 512));
      EXPECT_EQ(r.pulseWidth, std::clamp(reference(x[ControlRow::kPulseWidth], 512), pwLow, pwHigh));
      EXPECT_EQ(r.cutoff, std::max(200, reference(x[ControlRow::kCutoff], 1180)));
      EXPECT_EQ(r.resonance, reference(x[ControlRow::kResonance], 100));
      EXPECT_EQ(r.masterLevel, reference(x[ControlRow::kMasterLevel], 512));
    }
  }
}

TEST(ControlFrame, WaveTablePitchWordsKeepTheirTwelveBits) {
  ControlRow row;
  row.columns[0] = 3007.0;
  row.columns[1] = 3007.0;
  // Bit 0 raises only pitch 0's limit to 4095.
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
  // The 0xEE fill shows that packFrame writes every header byte, including the zeros.
  f.fill(0xEE);
  packFrame(records, f);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], 0);
  // Byte 2 holds 112, the 16-byte header plus six 16-byte sub-frames.
  EXPECT_EQ(f[2], 112);
  for (int i = 3; i < 16; ++i) EXPECT_EQ(f[i], 0) << i;
  // For example, 0x800 then 0x123 pack as 0x80, 0x01, 0x23: three nibbles each, back to back.
  const uint8_t expected[16] = {0x80, 0x01, 0x23, 0xAB, 0xC0, 0x01, 0x20, 0x00, 0xFF,
                                0x10, 0x04, 0x9C, 0x20, 0x08, 0xA5, 50};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[16 + i], expected[i]) << i;
  // Sub-frame k starts at byte 16 + 16k, with its resonance in the last byte.
  EXPECT_EQ(f[16 + 5 * 16 + 15], 77);
}

TEST(ControlFrame, EverySubFrameHoldsItsRecordsTwelveBitFieldsInOrder) {
  // Each field packed on its own, most significant bits first; bits above the twelfth are dropped.
  ControlRecord records[6];
  uint32_t seed = 12345;
  // A fixed seed keeps these pseudo-random fields the same on every run.
  auto next = [&seed] { return uint16_t((seed = seed * 1664525u + 1013904223u) >> 16); };
  for (ControlRecord& r : records) {
    for (auto* f : {&r.pitch[0], &r.pitch[1], &r.pitch[2], &r.level[0], &r.level[1], &r.level[2], &r.pulseWidth,
                    &r.cutoff, &r.masterLevel, &r.switchWord})
      *f = next();
    r.resonance = uint8_t(next());
  }
  // 0xFFFF and 0x1000 check that bits above the twelfth are dropped, so 0x1000 packs as zero.
  records[0].pitch = {0xFFFF, 0x0FFF, 0x1000};
  ControlFrame f;
  f.fill(0xEE);
  packFrame(records, f);
  for (int k = 0; k < 6; ++k) {
    const ControlRecord& r = records[k];
    const unsigned fields[10] = {r.pitch[0], r.pitch[1], r.pitch[2], r.level[0], r.level[1],
                                 r.level[2], r.pulseWidth, r.cutoff, r.masterLevel, r.switchWord};
    uint8_t want[16] = {};
    for (int i = 0; i < 10; ++i)
      for (int b = 0; b < 12; ++b) {
        const int bit = 12 * i + b; // counted from the sub-frame's first, most significant bit
        if ((fields[i] >> (11 - b)) & 1) want[bit / 8] |= uint8_t(0x80 >> (bit % 8));
      }
    want[15] = r.resonance;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f[16 + 16 * k + i], want[i]) << k << " " << i;
  }
}

} // namespace
