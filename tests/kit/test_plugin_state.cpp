/*
 * Tests pluginstate encoding and decoding of a plug-in state: parameter values, a 28-byte name and
 * a program position. Versioned states begin with a header made of the four-char tag, a version
 * number and the length of what follows. Next come the parameter count, the values as 8-byte
 * doubles, the name and a 4-byte position. A state without a recognised header is read as bare
 * values. decode returns no state if the length, count or contents do not fit the format.
 */
#include "kit/IPlugBase.h"
#include "kit/IPluginState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace pluginstate;

namespace {

constexpr uint32_t kCode = fourCharCode("Vdrl");

PluginState sample() {
  PluginState s;
  s.values = {50.0, 1.0, -24.0, 0.005, 19999.99};
  s.name = "Bass Analog Classic";
  s.program = 3;
  return s;
}

// The default count of five matches the number of values in sample().
std::optional<PluginState> decodeAll(const std::vector<uint8_t>& bytes, int count = 5) {
  return decode(bytes, kCode, count);
}

TEST(PluginState, KeepsValuesNameAndPositionBehindAVersionedHeader) {
  std::vector<uint8_t> bytes = encode(kCode, sample());
  // 12 header bytes, a 4-byte count, five 8-byte values, a 28-byte name and a 4-byte position add
  // up to 88 bytes.
  ASSERT_EQ(bytes.size(), 12u + 4 + 5 * 8 + 28 + 4);
  EXPECT_EQ(std::memcmp(bytes.data(), "Vdrl\x01\0\0\0", 8), 0);
  EXPECT_EQ(bytes[8], 4 + 5 * 8 + 28 + 4);
  auto header = std::span<const uint8_t, kHeaderBytes>(bytes.data(), kHeaderBytes);
  // The length stored in the header alone tells a reader how many bytes remain: 88 minus the
  // header.
  EXPECT_EQ(bytesAfterHeader(header, kCode, 5), bytes.size() - kHeaderBytes);

  auto back = decodeAll(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->versioned);
  EXPECT_EQ(back->values, sample().values);
  EXPECT_EQ(back->name, "Bass Analog Classic");
  EXPECT_EQ(back->program, 3);
}

// The states written before the header: the values alone, in the machine's (little-endian) order.
TEST(PluginState, StatesWithoutTheHeaderStillLoad) {
  std::vector<double> values = sample().values;
  std::vector<uint8_t> bytes(values.size() * 8);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  auto header = std::span<const uint8_t, kHeaderBytes>(bytes.data(), kHeaderBytes);
  // An unrecognised header is taken as the start of the values, so the remaining bytes are 40
  // minus the header size.
  EXPECT_EQ(bytesAfterHeader(header, kCode, 5), 5u * 8 - kHeaderBytes);
  auto back = decodeAll(bytes);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->versioned);
  EXPECT_EQ(back->values, values);
  EXPECT_EQ(back->program, -1);
  // Another plug-in's tag, or another version, is no header of ours: the bytes are read as values.
  std::vector<uint8_t> versioned = encode(kCode, sample());
  // Byte 4 holds the version; 2 is not recognised, so the bytes are treated as bare values.
  versioned[4] = 2;
  EXPECT_EQ(bytesAfterHeader(std::span<const uint8_t, kHeaderBytes>(versioned.data(), kHeaderBytes), kCode, 5),
            5u * 8 - kHeaderBytes);
}

TEST(PluginState, RefusesStatesCutShortOrHoldingGarbage) {
  const std::vector<uint8_t> good = encode(kCode, sample());
  // Byte offsets into the encoded sample: the values start after the 12-byte header and 4-byte
  // count, then the name, then the position.
  const size_t valuesAt = 16, nameAt = valuesAt + 5 * 8, programAt = nameAt + 28;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  // Each case damages a copy of a good state in one way, and decode must refuse every one; all
  // 0xFE bytes make a negative position below -1.
  const Case cases[] = {
      {"cut short", [](auto& b) { b.pop_back(); }},
      {"longer than its format", [](auto& b) { b.push_back(0); }},
      {"another parameter count", [](auto& b) { b[12] = 6; }},
      {"a value that is not a number", [&](auto& b) { std::memset(b.data() + valuesAt + 8, 0xFF, 8); }},
      {"an infinite value", [&](auto& b) {
         double inf = INFINITY;
         std::memcpy(b.data() + valuesAt, &inf, 8);
       }},
      {"a name without its zero", [&](auto& b) { std::memset(b.data() + nameAt, 'x', 28); }},
      {"a position below -1", [&](auto& b) { std::memset(b.data() + programAt, 0xFE, 4); }},
      {"nothing", [](auto& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    EXPECT_FALSE(decodeAll(bytes)) << c.what;
  }
  // Forty zero bytes are a valid headerless state until a NaN is written into the third value.
  std::vector<uint8_t> legacy(5 * 8, 0);
  double nan = NAN;
  std::memcpy(legacy.data() + 16, &nan, 8);
  EXPECT_FALSE(decodeAll(legacy)) << "a state without the header holding a value that is not a number";
}

} // namespace
