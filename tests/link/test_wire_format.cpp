#include "link/WireFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

TEST(WireFormat, PairPackingPutsTwelveBitValuesInThreeBytes) {
  struct Case { uint16_t v, w; std::array<uint8_t, 3> bytes; };
  const Case cases[] = {
      {0x800, 0x123, {0x80, 0x01, 0x23}},
      {0xFFF, 0x000, {0xFF, 0xF0, 0x00}},
      {0x000, 0xFFF, {0x00, 0x0F, 0xFF}},
      {0xABC, 0xDEF, {0xAB, 0xCD, 0xEF}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 3> out{};
    wire::packPair(c.v, c.w, out.data());
    EXPECT_EQ(out, c.bytes) << std::hex << c.v << " " << c.w;
  }
}

TEST(WireFormat, FramePlacesHeaderAndSixSubFramesInOrder) {
  ControlRecord records[6];
  for (int i = 0; i < 6; ++i) {
    ControlRecord& r = records[i];
    r.pitchWord[0] = static_cast<uint16_t>(0x100 + i);
    r.pitchWord[1] = 0x123;
    r.pitchWord[2] = 0x456;
    r.level[0] = 512;
    r.level[1] = 0x07F;
    r.level[2] = 0x001;
    r.pulseWidth = 0x0AB;
    r.cutoff = 1180;
    r.masterLevel = 512;
    r.resonance = static_cast<uint8_t>(50 - i);
    // Saw, square, noise, band-pass, SYNC with the pitch-half marker on even sub-frames.
    const uint8_t bytes[5] = {0, 1, 3, 1, static_cast<uint8_t>(4 + (i % 2 == 0 ? 8 : 0))};
    std::copy(bytes, bytes + 5, r.switchBytes);
  }
  std::vector<uint8_t> frame(wire::kFrameBytes, 0xEE);
  wire::packFrame(records, frame.data());

  EXPECT_EQ(frame[0], 0);
  EXPECT_EQ(frame[1], 0);
  EXPECT_EQ(frame[2], 112);
  for (int i = 3; i < 16; ++i) EXPECT_EQ(frame[i], 0) << "reserved byte " << i;
  for (int i = 0; i < 6; ++i) {
    const uint8_t* s = frame.data() + 16 + 16 * i;
    const uint16_t word = static_cast<uint16_t>(0 + 4 * 1 + 16 * 3 + 128 * 1 + 256 * (4 + (i % 2 == 0 ? 8 : 0)));
    const std::array<uint8_t, 16> expected = {
        0x10, static_cast<uint8_t>(((i & 0xF) << 4) | 0x1), 0x23,  // pitch 1, pitch 2
        0x45, 0x62, 0x00,                                           // pitch 3, level 1 (512)
        0x07, 0xF0, 0x01,                                           // level 2, level 3
        0x0A, 0xB4, 0x9C,                                           // pulse width, cutoff 1180
        0x20, static_cast<uint8_t>(0x00 | (word >> 8)), static_cast<uint8_t>(word & 0xFF),
        static_cast<uint8_t>(50 - i)};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), s)) << "sub-frame " << i;
  }
}

TEST(WireFormat, SwitchWordMarkerSelectsBitEleven) {
  const uint8_t high[5] = {3, 3, 4, 1, 5 + 8};
  const uint8_t low[5] = {3, 3, 4, 1, 5};
  EXPECT_EQ(wire::switchWord(high) & wire::kPitchHalfMarker, wire::kPitchHalfMarker);
  EXPECT_EQ(wire::switchWord(low) & wire::kPitchHalfMarker, 0);
  EXPECT_EQ(wire::switchWord(low), 3 + 12 + 64 + 128 + 1280);
}

TEST(WireFormat, AudioWordsDecodeHighHalfFirstAndDropTheLowestByte) {
  const uint8_t a[4] = {0x34, 0x12, 0xAB, 0x56};
  EXPECT_EQ(static_cast<uint32_t>(wire::decodeSample(a)), 0x12345600u);
  const uint8_t b[4] = {0x00, 0x80, 0xFF, 0x00};
  EXPECT_EQ(wire::decodeSample(b), INT32_MIN);
  const uint8_t c[4] = {0xFF, 0x7F, 0x00, 0xFF};
  EXPECT_EQ(wire::decodeSample(c), 0x7FFFFF00);
  const uint8_t d[4] = {0xFF, 0xFF, 0x12, 0xFF};
  EXPECT_EQ(wire::decodeSample(d), -256);
}

TEST(WireFormat, StreamCommandsAndWaveTableHeader) {
  EXPECT_EQ(wire::streamCommand(true), (std::array<uint8_t, 4>{0x04, 0x00, 0x04, 0x01}));
  EXPECT_EQ(wire::streamCommand(false), (std::array<uint8_t, 4>{0x04, 0x00, 0x04, 0x00}));
  uint8_t message[wire::kWaveTableMessageBytes] = {};
  wire::writeWaveTableHeader(2, message);
  EXPECT_EQ(message[0], 0x03);
  EXPECT_EQ(message[1], 0x02);
}

TEST(WireFormat, PhaseIncrementRoundsHalvesUpAndSplitsIntoTwelveBitHalves) {
  // One table step per output step of 22050 Hz is 2^17.
  EXPECT_EQ(wire::phaseIncrement(22050.0 / 128.0), 131072u);
  EXPECT_EQ(wire::phaseIncrement(22050.0 * 0.5 / 16777216.0), 1u);
  EXPECT_EQ(wire::phaseIncrement(22050.0 * 2.5 / 16777216.0), 3u);
  EXPECT_EQ(wire::phaseIncrement(22050.0 * 2.49 / 16777216.0), 2u);
  EXPECT_EQ(wire::phaseIncrement(0.0), 0u);
  const uint32_t n = wire::phaseIncrement(440.0);
  EXPECT_EQ(n, 334783u);  // 440 * 128 / 22050 * 2^17 = 334783.45
  EXPECT_EQ(wire::phaseIncrementHigh(n), n >> 12);
  EXPECT_EQ(wire::phaseIncrementLow(n), n & 0xFFF);
  EXPECT_EQ((uint32_t{wire::phaseIncrementHigh(n)} << 12) | wire::phaseIncrementLow(n), n);
}

}  // namespace
