/*
 * Checks the wire format's audio-word decoding, the stream start and stop commands and the
 * wave-table message header.
 */
#include "link/WireFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(WireFormat, AudioWordsDecodeHighHalfFirstAndDropTheLowestByte) {
  struct Case { std::array<uint8_t, 4> word; uint32_t sample; };
  // Trace of the first case: bytes 0x34 0x12 give the high half 0x1234, bytes 0xAB 0x56 give
  // 0x56AB, and dropping 0xAB leaves 0x12345600.
  const Case cases[] = {
      {{0x34, 0x12, 0xAB, 0x56}, 0x12345600u},
      {{0x00, 0x80, 0xFF, 0x00}, 0x80000000u},  // the most negative value, -2^31
      {{0xFF, 0x7F, 0x00, 0xFF}, 0x7FFFFF00u},
      {{0xFF, 0xFF, 0x12, 0xFF}, 0xFFFFFF00u},  // -256
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(wire::decodeSample(c.word.data())), c.sample);
  // The signed result itself, not only its bits, is the most negative 32-bit value.
  EXPECT_EQ(wire::decodeSample(cases[1].word.data()), INT32_MIN);
}

TEST(WireFormat, StreamCommandsAndWaveTableHeader) {
  EXPECT_EQ(wire::streamCommand(true), (std::array<uint8_t, 4>{0x04, 0x00, 0x04, 0x01}));
  EXPECT_EQ(wire::streamCommand(false), (std::array<uint8_t, 4>{0x04, 0x00, 0x04, 0x00}));
  uint8_t message[wire::kWaveTableMessageBytes] = {};
  // The header puts 0x03 in byte 0 and the argument, here 2, in byte 1.
  wire::writeWaveTableHeader(2, message);
  EXPECT_EQ(message[0], 0x03);
  EXPECT_EQ(message[1], 0x02);
}

}  // namespace
