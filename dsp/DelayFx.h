// The tempo-synchronised echo: one plain-read delay line per channel with both filter chains on,
// a note-length delay time at the host tempo, and three types that differ only in the right
// line's time and feedback (Mono, Stereo at twice the time, Ping Pong at 1/0.66 of it).
#pragma once

#include "dsp/DelayLine.h"

#include <array>

class DelayFx {
public:
  static constexpr int kMono = 0, kStereo = 1, kPingPong = 2;
  static constexpr int kLengthCount = 12;
  // Note lengths in whole notes, "4/1" ... "1/64".
  static constexpr std::array<double, kLengthCount> kNoteLengths = {
      4.0, 2.0, 1.0, 0.5, 1.0 / 3, 0.25, 1.0 / 6, 0.125, 1.0 / 12, 0.0625, 0.03125, 0.015625};
  // Tempos below this are timed as if at it, which bounds the line length (see DelayLine).
  static constexpr double kMinTempo = 20.0;
  static constexpr double kDefaultTempo = 120.0;
  // Frames per inner run; longer host blocks are processed in runs of this size.
  static constexpr int kWetCapacity = 512;

  explicit DelayFx(double sampleRate);

  // The host rate: stored here and in every filter section. The caller re-applies every
  // parameter afterwards, which recomputes delays and coefficients.
  void setSampleRate(double fs);
  // The echo times follow the new tempo at once. A tempo that is not a positive number (a host
  // that reports none) counts as 120 BPM.
  void setTempo(double bpm);
  void setType(int t);
  void setLengthIndex(int index);
  void updateTimes();
  // x in percent, 0 ... 100.
  void setFeedback(double x);
  void setFilterType(int t);
  void setCutoff(double hz);
  void setMixOffset(double offset) { mixOffset = offset; }

  // The sample rate's highest cutoff: sampleRate * 20000 / 44100.
  double cutoffLimit() const;
  // The delay in samples of line c for the current type, length, tempo and rate.
  double delaySamples(int c) const;

  // input and output are two channels of n samples; they may be the same arrays.
  void process(int n, const double* const input[2], double* const output[2]);

  bool power = true;
  int type = kMono;
  int lengthIndex = 5;
  int filterType = 0;
  double cutoff = 4000.0;
  double mix = 0.5;
  double mixOffset = 0.0;
  double tempo = kDefaultTempo;
  double sampleRate;
  std::array<std::array<double, kWetCapacity>, 2> wet{};
  std::array<DelayLine, 2> lines;

private:
  void designFilters();
  void processRun(int n, const double* const input[2], double* const output[2], double a);
};
