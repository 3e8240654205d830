// One short MIDI message with its sample offset within the current block.
#pragma once

#include <cstdint>

struct IMidiMsg {
  // What a message is: the upper four bits of its status byte.
  enum Kind : int {
    kNoteOff = 8,
    kNoteOn = 9,
    kPolyPressure = 10,
    kControlChange = 11,
    kProgramChange = 12,
    kChannelPressure = 13,
    kPitchBend = 14,
  };

  int offset = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;

  int kind() const { return status >> 4; }
  bool isNote() const { return kind() == kNoteOn || kind() == kNoteOff; }
  int channel() const { return status & 0x0F; }
};
