// One analogue oscillator of the emulated unit: saw, square (with pulse width), triangle, noise or
// a 128-byte wave table. Basic waveforms are band-limited with two-sample polynomial corrections
// (steps and slope breaks), which needs the output delayed by one sample; hard sync is one more
// corrected step at the master's wrap. A wave table is read by a phase accumulator at 22050 steps
// per second with linear interpolation between neighbouring bytes; each step is held for two
// output samples.
#pragma once

#include <cstdint>

namespace emu {

class BlepOscillator {
public:
  enum class Shape : uint8_t { Saw, Square, Triangle, Noise, Table, Silent };

  void setShape(Shape shape);
  Shape shape() const { return shape_; }
  // Square only: duty in (0, 1); `collapsed` stops the comparator (output at its middle).
  void setPulse(double duty, bool collapsed);
  void setTable(const uint8_t* bytes128);
  // Table only: 24-bit phase increment, 17 fractional bits, applied 22050 times per second.
  void setPhaseIncrement(uint32_t increment) { tableIncrement_ = increment & 0xFFFFFF; }
  void setNoiseSeed(uint32_t seed) { noise_ = seed ? seed : 1; }

  // Advances one output sample with `dt` cycles per sample. With syncFraction in [0, 1) the phase
  // restarts at that point of the interval. Returns the output of the previous interval.
  double next(double dt, double syncFraction);
  // Where in the last interval the phase wrapped (for hard sync), or -1.
  double wrapFraction() const { return wrapFraction_; }

private:
  double value(double phase) const;
  double slope(double phase, double dt) const;
  void addStep(double height, double at);
  void addKink(double slopeChange, double at);
  void run(double from, double to, double dt);
  double nextTableSample();
  double nextNoise();

  Shape shape_ = Shape::Saw;
  double phase_ = 0.0;
  double duty_ = 0.5;
  bool collapsed_ = false;
  double held_ = 0.0;         // previous sample, still open to corrections
  double current_ = 0.0;      // corrections for the sample being computed
  double pendingStep_ = 0.0;  // step caused by a parameter change between samples
  double wrapFraction_ = -1.0;
  float table_[128] = {};
  uint32_t tablePhase_ = 0;
  uint32_t tableIncrement_ = 0;
  bool tableStepDue_ = false;
  uint32_t noise_ = 0x12345678u;
};

}  // namespace emu
