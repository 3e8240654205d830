// The modulated-delay effect: Flanger and Phasor run one line per channel; Chorus 4 and Chorus 8
// chain two or four line pairs in series per channel and spread their taps across the stereo
// field with constant-power gains. Every line's read position follows its own sine LFO.
#pragma once

#include "common/LfoGenerator.h"
#include "dsp/DelayLine.h"

#include <array>

class MultiFx {
public:
  static constexpr int kFlanger = 0, kPhasor = 1, kChorus4 = 2, kChorus8 = 3;
  static constexpr int kLines = 8;
  // Frames per inner run: an LFO fills at most this many values at a time, so longer host
  // blocks are processed in runs of this size.
  static constexpr int kRunFrames = LfoGenerator::kMaxRun;

  explicit MultiFx(double sampleRate);

  // The host rate: the LFOs' clock, and their phases back to the type's offsets. The caller
  // re-applies every parameter afterwards, which recomputes rates and delays.
  void setSampleRate(double fs);
  // LFO rate in Hz, 0 ... 10.
  void setRate(double hz);
  // Depth in percent, 0 ... 100: the nominal delay D from 10 to 150 samples at 44100 Hz.
  void setDepth(double percent);
  // Feedback in percent, 0 ... 80, applied under the current type's rules.
  void setFeedback(double percent);
  // Choosing the type already selected changes nothing (the LFOs run on).
  void setType(int t);
  void setMixOffset(double offset) { mixOffset = offset; }

  // input and output are two channels of n samples; they may be the same arrays.
  void process(int n, const double* const input[2], double* const output[2]);

  bool power = true;
  double mix = 0.5;
  double feedback = 0.0;
  double depthSamples = 300.0;
  double mixOffset = 0.0;
  double sampleRate;
  int type = kFlanger;
  std::array<DelayLine, kLines> lines;
  std::array<LfoGenerator, kLines> lfos; // line k follows LFO k
  std::array<double, kLines> lfoPhaseOffset{}; // cycles, 0 ... 1
  // Left and right input copies and wet signals (the chorus types' chain buffers).
  std::array<std::array<double, kRunFrames>, 4> scratch{};
  std::array<double, kLines> panCos{}; // B[k]: the left gain of pan position k
  std::array<double, kLines> panSin{}; // A[k]: the right gain of pan position k

private:
  void setPhases();
  void fillPanTables();
  void renderLfos(int n);
  void runPair(int j, int n, const double* const input[2], double* const output[2]);
  void processRun(int n, const double* const input[2], double* const output[2], double a);
};
