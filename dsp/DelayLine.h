// A circular buffer of samples with feedback, a feed-forward (dry) term, two optional filter
// chains and two reads: a plain read at a whole-sample position and a modulated read at a
// fractional position through a six-point windowed-sinc interpolator. Multi FX, Delay and Reverb
// are built from it.
#pragma once

#include "dsp/BiquadSection.h"

#include <array>
#include <vector>

class DelayLine {
public:
  static constexpr int kInitialLength = 10000;
  // Upper bound on the buffer: the longest echo the Delay can ask for is "4/1" on the Stereo
  // type's right line at its lowest tempo of 20 BPM, 96 s; at 192 kHz that is 18,432,000 samples
  // (147 MB). Longer delays (higher sample rates) are held at this length.
  static constexpr int kMaxLength = 96 * 192000 + 1;

  static constexpr int kTableSize = 8192;
  static constexpr int kTablePointsPerSample = 1365;
  static constexpr int kTaps = 6;
  using Table = std::array<double, kTableSize>;

  DelayLine(double feedback = 0.0, double dryGain = 0.0);

  // Sets the nominal delay in samples and moves the read position at once; grows the buffer when
  // the delay needs more cells. Called from a block's audio too (a sample-rate or tempo change
  // re-applies the delays there), where growing past the buffer's capacity is its only allocation.
  void setDelay(double d);
  // Grows the buffer to `newLength` cells: old cells keep their contents and indices, new cells
  // are zero, the positions stay. Returns false (and keeps the buffer) when the length is out of
  // bounds or the memory cannot be had.
  bool resize(int newLength);

  // Integer-position read; with filterOn the recirculated and the incoming signal pass the
  // filter chains. `input` and `output` are distinct arrays of n samples.
  void processPlain(int n, const double* input, double* output);
  // Fractional read at readPos + modulation[i] * modDepth (modulation in -1 ... 1): the effective
  // delay runs from 3 samples (+1) to 2 * delay + 1 samples (-1). Never filtered.
  void processModulated(int n, const double* modulation, const double* input, double* output);

  // 0 low-pass, 1 high-pass, 2 band-pass (low-pass, then high-pass at 0.3 of the cutoff). Sections
  // the type does not use keep their coefficients; no section loses its history.
  void designFilters(int type, double cutoff, double effectSampleRate);
  void setFilterSampleRate(double fs);

  double feedbackChain(double x);
  double inputChain(double x);

  // The windowed-sinc table shared by every line: six sample spacings, 1365 points each.
  static const Table& interpolationTable();
  // The same table regrouped by fractional position: row trunc(f * 1365) holds the six weights of
  // the taps trunc(p) - 4 ... trunc(p) + 1 for a read at p with fraction f, side by side.
  static const double* kernelRows();

  double delay = 0.0;
  double modDepth = -1.0; // always delay - 1
  double feedback;
  double dryGain;
  double outputGain = 1.0;
  int length = kInitialLength;
  bool filterOn = false;
  int filterType = 0;
  BiquadSection inputHighpass;
  BiquadSection feedbackHighpass;
  BiquadSection inputLowpass;
  BiquadSection feedbackLowpass;
  const Table& table;
  std::vector<double> buffer;
  int writeIndex = 0;
  double readPos = 0.0; // kept in [0, length)

private:
  template <int Type> void processFiltered(int n, const double* input, double* output);
  void processUnfiltered(int n, const double* input, double* output);
};
