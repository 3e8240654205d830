// The master gain of the returned audio, end to end: the master envelope and the trigger the note
// handlers leave it, the history of the modulation sources that the two master amp routing slots
// read, the gain worked out at the host rate, and the delay line that holds it back by the round
// trip so that it meets the notes it belongs to.
#pragma once

#include "engine/EnvelopeGenerator.h"
#include "common/LfoGenerator.h"
#include "engine/MidiMatrix.h"

#include <array>
#include <cstdint>
#include <vector>

// The master envelope runs on the returned audio; the note handlers leave it a trigger.
struct MasterTrigger {
  enum Kind : int32_t { kNone = 0, kAttack = 1, kRelease = 2 };
  int32_t kind = kNone;
  int32_t position = 0; // host sample in the block
};

// A modulation source (0-3 envelopes 1-4, 4-7 LFOs 1-4) that a routing slot adds with `weight`
// per unit of its output; source -1 adds nothing.
struct RoutedSource {
  int source = -1;
  double weight = 0.0;
};

class MasterGain {
public:
  static constexpr int kHistoryLength = 2048;
  static constexpr int kHistorySources = 8;
  // The delay before the first block places it: the latency reported until then.
  static constexpr int kInitialDelay = 270;

  MasterGain();

  // Control rate, while the link streams: envelopes 1-4 and LFOs 1-4 of the `n` rows just rendered.
  void appendHistory(const std::array<EnvelopeGenerator, 4>& envelopes, const std::array<LfoGenerator, 4>& lfos,
                     int n);
  // One host block of `count` samples at `rate`: the master envelope runs (with the trigger, at its
  // place), and the gain of every sample goes into the delay line. Note Mode M multiplies the
  // "M. Amplitude" level, the routed sources and the "Amp" row of the MIDI matrix by the envelope;
  // Note Mode P (the unit's own envelopes) keeps the gain silent until a note has sounded.
  void renderBlock(int count, double rate, double amplitude, bool mono, const std::array<RoutedSource, 2>& routes,
                   MidiMatrix& matrix);
  // The gain for the next sample read out, `delay` samples after it was worked out.
  double next();
  // out[i] *= next() * scale for `count` samples.
  void applyGains(int count, double scale, double* out);

  // The delay follows the round trip, in host samples; a block longer than those before it needs
  // room too, or its gains would overwrite ones not yet read.
  void followDelay(int delay, int count);
  void setDelay(int delay, int count);
  void write(double g);
  double read();
  int32_t capacity() const { return static_cast<int32_t>(delayLine.size()); }

  EnvelopeGenerator envelope;
  MasterTrigger trigger;
  // Env 1-4 then LFO 1-4 outputs at the control rate.
  std::array<std::array<double, kHistoryLength>, kHistorySources> modulationHistory{};
  int32_t historyWriteIndex = 0;
  std::vector<double> delayLine;
  double readPos = 0.0;
  int32_t writePos = 0;

private:
  int appliedDelay_ = -1;
  // What the routing slots add at each sample of a part of the block.
  std::array<double, EnvelopeGenerator::kMaxRun> routed_{};
  // What the last block's gains stand for when read: Note Mode M scales them by the envelope's
  // amount, Note Mode P plays at the "M. Amplitude" level.
  bool mono_ = true;
  double amplitude_ = 0.0;
};
