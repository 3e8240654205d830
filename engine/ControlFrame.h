// The engine's output per control sample: the control row it computes in double precision, the
// control record limited and rounded for the wire, and the 112-byte control frame of six records.
#pragma once

#include <array>
#include <cstdint>

struct ControlRow {
  enum Column { kPitch1 = 0, kLevel1 = 3, kPulseWidth = 6, kCutoff = 7, kResonance = 8, kMasterLevel = 9 };
  // Slots of `switches`: the waveform codes of oscillators 1 to 3, the filter type, and the routing
  // code + 8 × pitch-half marker.
  enum Switch { kWaveform1 = 0, kFilterType = 3, kRouting = 4 };
  std::array<double, 10> columns{};
  std::array<uint8_t, 5> switches{};
  // Bit i: pitch column i already holds a wave-table pitch word (a 12-bit half), not a pitch code.
  uint8_t pitchWordReady = 0;
};

struct ControlRecord {
  std::array<uint16_t, 3> pitch{};
  std::array<uint16_t, 3> level{};
  uint16_t pulseWidth = 0;
  uint16_t cutoff = 0;
  uint16_t masterLevel = 0;
  uint16_t switchWord = 0;
  uint8_t resonance = 0;
  std::array<uint8_t, 5> switches{};
};

using ControlFrame = std::array<uint8_t, 112>;

// The pulse-width codes of the calibration window [512 × low, 512 × (low + range)], rounded and
// limited like the column (high never below low).
struct PulseWidthWindow {
  PulseWidthWindow(double pulseWidthLow, double pulseWidthRange);
  int low;
  int high;
};

// Limits and rounds one row (halves up). The pulse width is held inside the calibration window;
// the resonance byte is limited to its 0..100 range.
ControlRecord buildRecord(const ControlRow& row, const PulseWidthWindow& pulseWidth);
inline ControlRecord buildRecord(const ControlRow& row, double pulseWidthLow, double pulseWidthRange) {
  return buildRecord(row, PulseWidthWindow(pulseWidthLow, pulseWidthRange));
}

// Packs six consecutive records into a frame: header 0, 0, 112, thirteen reserved zeros, then six
// 16-byte sub-frames of five 12-bit pairs and the resonance byte.
void packFrame(const ControlRecord* records, ControlFrame& frame);
