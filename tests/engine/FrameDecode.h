// Reads the fields of one sub-frame back out of a packed control frame, for checks on the bytes.
#pragma once

#include "engine/ControlFrame.h"

struct DecodedSubFrame {
  int pitch[3];
  int level[3];
  int pulseWidth;
  int cutoff;
  int masterLevel;
  int switchWord;
  int resonance;
  bool marker() const { return (switchWord >> 11) & 1; }
};

inline DecodedSubFrame decodeSubFrame(const ControlFrame& frame, int sub) {
  const uint8_t* b = frame.data() + 16 + 16 * sub;
  auto first = [b](int g) { return (b[3 * g] << 4) | (b[3 * g + 1] >> 4); };
  auto second = [b](int g) { return ((b[3 * g + 1] & 0x0F) << 8) | b[3 * g + 2]; };
  DecodedSubFrame d;
  d.pitch[0] = first(0);
  d.pitch[1] = second(0);
  d.pitch[2] = first(1);
  d.level[0] = second(1);
  d.level[1] = first(2);
  d.level[2] = second(2);
  d.pulseWidth = first(3);
  d.cutoff = second(3);
  d.masterLevel = first(4);
  d.switchWord = second(4);
  d.resonance = b[15];
  return d;
}
