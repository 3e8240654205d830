// Helpers for driving an emulated unit directly and measuring what it plays.
#pragma once

#include "emu/EmulatedDevice.h"
#include "engine/ControlFrame.h"
#include "link/WireFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace emutest {

// The tuner's measuring record: open filter, resonance byte 32, master 512, all oscillators off.
inline ControlRecord quietRecord() {
  ControlRecord r;
  r.cutoff = 1180;
  r.resonance = 32;
  r.masterLevel = 512;
  return r;
}

// Sets the switch bytes and the switch word built from them.
inline void setSwitches(ControlRecord& r, std::array<uint8_t, 5> s) {
  r.switches = s;
  r.switchWord = static_cast<uint16_t>((s[0] + 4 * s[1] + 16 * s[2] + 128 * s[3] + 256 * s[4]) & 0xFFF);
}

inline std::vector<uint8_t> frameOf(const ControlRecord (&records)[6]) {
  ControlFrame frame;
  packFrame(records, frame);
  return {frame.begin(), frame.end()};
}

inline std::vector<uint8_t> frameOf(const ControlRecord& record) {
  ControlRecord six[6] = {record, record, record, record, record, record};
  return frameOf(six);
}

inline void start(emu::EmulatedDevice& device) {
  const auto command = wire::streamCommand(true);
  device.receive(command.data(), command.size());
}

inline void send(emu::EmulatedDevice& device, const std::vector<uint8_t>& message) {
  device.receive(message.data(), message.size());
}

// Plays `packets` packets and returns the samples as the host decodes them, scaled to +-1.
inline std::vector<double> play(emu::EmulatedDevice& device, int packets) {
  std::vector<double> out;
  out.reserve(static_cast<size_t>(packets) * emu::kPacketSamples);
  int32_t samples[emu::kPacketSamples];
  uint8_t bytes[emu::kPacketBytes];
  for (int p = 0; p < packets; ++p) {
    device.renderPacket(samples);
    emu::EmulatedDevice::encodePacket(samples, emu::kPacketSamples, bytes);
    for (int i = 0; i < emu::kPacketSamples; ++i) out.push_back(wire::decodeSample(bytes + 4 * i) / 2147483648.0);
  }
  return out;
}

inline int packetsFor(double seconds) { return static_cast<int>(seconds * 44100.0 / emu::kPacketSamples) + 1; }

// Frequency from rising crossings of the mean (interpolated), each counted once the signal has
// been a tenth of its swing below the mean, so ringing on an edge does not count twice.
inline double zeroCrossingFrequency(const std::vector<double>& x, size_t skip = 4410) {
  double mean = 0.0, lo = 0.0, hi = 0.0;
  for (size_t i = skip; i < x.size(); ++i) {
    mean += x[i];
    lo = std::min(lo, x[i]);
    hi = std::max(hi, x[i]);
  }
  mean /= static_cast<double>(x.size() - skip);
  const double hysteresis = 0.1 * (hi - lo);
  double first = -1.0, last = -1.0;
  int crossings = 0;
  bool armed = false;
  for (size_t i = skip + 1; i < x.size(); ++i) {
    const double a = x[i - 1] - mean, b = x[i] - mean;
    if (b < -hysteresis) armed = true;
    if (armed && a < 0.0 && b >= 0.0) {
      const double t = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
      armed = false;
    }
  }
  if (crossings < 2) return 0.0;
  return 44100.0 * (crossings - 1) / (last - first);
}

inline double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

inline double peakToPeakFullScale(const std::vector<double>& x, size_t from, size_t count) {
  const auto begin = x.begin() + static_cast<std::ptrdiff_t>(from);
  const auto end = begin + static_cast<std::ptrdiff_t>(std::min(count, x.size() - from));
  const auto [lo, hi] = std::minmax_element(begin, end);
  return (*hi - *lo) * 2147483648.0;
}

// Amplitude of the component at `hz` (Hann-windowed single-frequency DFT).
inline double amplitudeAt(const std::vector<double>& x, double hz, size_t from, size_t count) {
  double re = 0.0, im = 0.0, windowSum = 0.0;
  for (size_t n = 0; n < count; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(count));
    const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / 44100.0;
    re += w * x[from + n] * std::cos(phase);
    im -= w * x[from + n] * std::sin(phase);
    windowSum += w;
  }
  return 2.0 * std::hypot(re, im) / windowSum;
}

inline double decibels(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace emutest
