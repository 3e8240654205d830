// A linear attack-decay-sustain-release generator with an optional exponential output curve. The
// same class serves the four general envelopes, the filter envelope, the master envelope (at the
// host rate) and the three voice envelopes.
#pragma once

#include "common/Rates.h"

#include <array>
#include <cstdint>

class EnvelopeGenerator {
public:
  static constexpr int kMaxRun = 2048;
  enum Stage : int32_t { kIdle = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4, kFinished = 5 };

  // Computes `count` samples (at most kMaxRun) into `output`.
  void process(int count);
  void setStage(int s);
  void noteOff();
  // Recomputes the increment of stage `s` after the effective values changed, if in that stage.
  void refreshStage(int s);
  // The block's effective times and levels: each offset is the MIDI matrix's amount × source
  // value, added to the normalised knob position of the time (0 to 10 s, shape 3) or to the level.
  void applyMatrix(double attackOffset, double decayOffset, double sustainOffset, double releaseOffset,
                   double amountOffset);

  // Parameter setters. Switching off clears the output.
  void setPower(bool on);

  double rate = rates::kControlRate;
  double attack = 0.01;
  double decay = 0.01;
  double sustain = 0.1;
  double release = 0.005;
  double amount = 0.0;
  bool power = false;
  bool exponential = false;
  bool releaseOnNoteOff = true;
  double matrixAmount = 0.0;
  std::array<double, kMaxRun> output{};
  int32_t stage = kIdle;
  double increment = 0.0;
  double level = 0.0;
  int32_t counter = 0;
  int32_t stageLength = 0;
  double effectiveAttack = 0.01;
  double effectiveDecay = 0.01;
  double effectiveSustain = 0.1;
  double effectiveRelease = 0.005;

private:
  int32_t samplesFor(double seconds) const;
  void enterRelease();
  void setSlope(int s);
};
