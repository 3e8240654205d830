// The synthesizer's clocks. The unit's converters run at 44100 samples a second; the engine
// computes one control sample for every 20 of them; an audio packet of 120 samples releases one
// control frame of 6 control samples. The effects state their figures at the hardware rate, and
// take it for a host rate that is unknown.
#pragma once

namespace rates {
inline constexpr int kHardwareHz = 44100;
inline constexpr int kHardwarePerControl = 20;
inline constexpr int kControlHz = kHardwareHz / kHardwarePerControl; // 2205
inline constexpr int kControlPerFrame = 6;
inline constexpr int kPacketSamples = kControlPerFrame * kHardwarePerControl; // 120

inline constexpr double kHardwareRate = kHardwareHz;
inline constexpr double kControlRate = kControlHz;
} // namespace rates
