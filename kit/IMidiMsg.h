// One short MIDI message with its sample offset within the current block.
#pragma once

#include <cstdint>

struct IMidiMsg {
  int offset = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;

  int kind() const { return status >> 4; }
  int channel() const { return status & 0x0F; }
};
