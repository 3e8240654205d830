// The emulated synthesizer itself, without any USB: it takes OUT messages, keeps the last control
// frame and the wave tables, and while streaming renders one audio packet per 120 samples from the
// six sub-frames of the last frame it received (20 samples each).
#pragma once

#include "emu/OstrelUnit.h"
#include "emu/OutMessage.h"
#include "emu/SoundModel.h"

#include <cstddef>
#include <cstdint>

namespace emu {

class EmulatedDevice {
public:
  struct Counters {
    int64_t frames = 0;
    int64_t waveTables = 0;
    int64_t startCommands = 0;
    int64_t stopCommands = 0;
    int64_t emptyMessages = 0;
    int64_t malformedMessages = 0;
    int64_t packets = 0;
  };

  explicit EmulatedDevice(uint64_t seed = 1);

  // One OUT transfer as it arrived; malformed ones are counted and otherwise ignored.
  OutKind receive(const uint8_t* data, size_t length);

  bool streaming() const { return streaming_; }
  // Renders the next 120 samples (whether streaming or not) as 32-bit values.
  void renderPacket(int32_t* samples);
  // The 480 bytes of a packet: each sample as two little-endian 16-bit halves, high half first.
  static void encodePacket(const int32_t* samples, int count, uint8_t* bytes);

  // Back to the state after power-up: not streaming, silent frame, zero-line tables.
  void powerCycle();

  const OstrelUnit& unit() const { return unit_; }
  const Counters& counters() const { return counters_; }
  const SubFrame& lastSubFrame(int index) const { return lastFrame_[index]; }
  // The last wave table the oscillator received (all zero after power-up).
  const uint8_t* waveTable(int oscillator) const { return tables_[oscillator]; }

private:
  uint64_t seed_;
  OstrelUnit unit_;
  SoundModel sound_;
  SubFrame lastFrame_[kSubFrames];
  uint8_t tables_[3][kTableLength] = {};
  bool streaming_ = false;
  Counters counters_;
};

}  // namespace emu
