// The reverb: 16 parallel voices fed the mono sum, each a series of three feedback comb stages
// of prime lengths derived from the size, the first stage filtered, every voice panned by fixed
// constant-power gains (voices in mirrored pairs, so a mono input still comes out wide).
#pragma once

#include "dsp/DelayLine.h"

#include <array>
#include <cstdint>

class ReverbFx {
public:
  static constexpr int kVoices = 16;
  static constexpr int kStages = 3;
  static constexpr int kLineCount = kVoices * kStages;
  static constexpr int kPrimeCount = 2262; // the primes below 20000
  // Frames per inner run; longer host blocks are processed in runs of this size.
  static constexpr int kScratchFrames = 4096;
  // Voices whose filtered first stages run side by side.
  static constexpr int kGroup = 4;

  explicit ReverbFx(double sampleRate);

  // Grows the lines for the rate's largest size, sets the filter rate and recomputes the lines.
  // The caller re-applies every parameter afterwards, which rescales size and filters.
  void setSampleRate(double fs);
  // Value in percent, 0 ... 100: the longest first-stage length, scaled to the sample rate.
  void setSize(double percent);
  // Value in percent, 0 ... 100: the lines' base feedback.
  void setFeedback(double percent);
  void setFilterType(int t);
  void setCutoff(double hz);
  void setMixOffset(double offset) { mixOffset = offset; }
  double cutoffLimit() const;

  // Delays and feedbacks of all 48 lines from size and feedback.
  void updateLines();
  // The prime nearest to x, the smaller one when x lies halfway between two.
  int32_t nearestPrime(double x) const;

  // input and output are two channels of n samples; they may be the same arrays.
  void process(int n, const double* const input[2], double* const output[2]);

  bool power = true;
  double feedback = 0.9;
  double size = 1.0;
  int filterType = 0;
  double cutoff = 4000.0;
  double mix = 0.4;
  double mixOffset = 0.0;
  std::array<DelayLine, kLineCount> lines; // voice i: line i -> line 16 + i -> line 32 + i
  // The mono sum, the filtered mono sum (or the buffer between a voice's second and third stage),
  // and the outputs of the voices whose first stages run side by side.
  std::array<std::array<double, kScratchFrames>, 2 + kGroup> scratch{};
  double sampleRate;
  std::array<int32_t, kPrimeCount> primes{};
  std::array<double, kVoices> panLeft{};
  std::array<double, kVoices> panRight{};

private:
  void designFilters();
  void processRun(int n, const double* const input[2], double* const output[2], double a);
};
