// Follows the drift between the unit's crystal and the host's sound card: a second-order loop (a PI
// controller) on the buffered level of the returned audio that steers the step at which it is read.
// The level is low-passed over a second first, so that the host's block timing does not reach the
// pitch, and the correction is limited to ±1000 ppm and slewed by at most 100 ppm a second (200 ppm
// is 0.35 cents).
#pragma once

class DriftController {
public:
  static constexpr double kLimit = 1000e-6;
  static constexpr double kSlewPerSecond = 100e-6;
  static constexpr double kSmoothingSeconds = 1.0;
  // The loop's natural frequency (rad/s) and damping: it settles a drift step in about half a minute.
  static constexpr double kNaturalFrequency = 0.1;
  static constexpr double kDamping = 0.8;

  // The loop starts again from `level` (hardware samples): after a jump the level is new, the drift
  // it has learnt stays.
  void restart(double level);
  // Forgets the drift as well: a new connection to the unit.
  void reset();
  // One block of `seconds` with the buffered `level` against its `target` (hardware samples). Returns
  // the correction: the read step is 44100 / host rate × (1 + correction).
  double update(double level, double target, double seconds);

  double correction() const { return correction_; }
  double filteredLevel() const { return filtered_; }

private:
  bool started_ = false;
  double filtered_ = 0.0;
  double integral_ = 0.0;
  double correction_ = 0.0;
};
