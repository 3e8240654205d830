// The MIDI modulation matrix: 53 destinations, each fed by one MIDI source (pitch bend, velocity,
// channel pressure or a controller) with an amount. Source changes arrive as timed events and are
// turned into per-control-sample value rows or one value per block.
#pragma once

#include "common/Rates.h"
#include "engine/MidiMatrixNames.h"

#include <array>
#include <cstdint>

class MidiMatrix {
public:
  static constexpr int kDestinationCount = midimatrix::kDestinationCount;
  static constexpr int kSourceCount = midimatrix::kSourceCount;
  static constexpr int kEventCapacity = 128;
  static constexpr int kRowLength = rates::kControlHz; // a second of control samples

  // Sources.
  static constexpr int kNone = 0;
  static constexpr int kPitchBend = 1;
  static constexpr int kVelocity = 2;
  static constexpr int kAftertouch = 3;
  static constexpr int controller(int number) { return 4 + number; }

  // Destinations.
  enum Destination : int {
    kVco1Pitch = 0, kVco1Vol = 1, kVco2Pitch = 2, kVco2Vol = 3, kVco3Pitch = 4, kVco3Vol = 5, kVco1Pos = 6,
    kEnv1Attack = 7, // then D, S, R, Amt; five per envelope
    kLfo1Freq = 27,  // then Gain; two per LFO
    kFiltFreq = 35, kFiltRes = 36, kFiltAttack = 37, kFiltDecay = 38, kFiltSustain = 39, kFiltRelease = 40,
    kFiltAmount = 41, kMultiFxMix = 42, kDelayMix = 43, kReverbMix = 44, kAmp = 45, kAmpAttack = 46,
    kAmpDecay = 47, kAmpSustain = 48, kAmpRelease = 49, kAmpAmount = 50, kMasterPitch = 51, kGlideTime = 52,
  };
  static constexpr int vcoPitch(int osc) { return 2 * osc; }
  static constexpr int vcoVol(int osc) { return 2 * osc + 1; }
  static constexpr int envelopeAttack(int env) { return kEnv1Attack + 5 * env; }
  static constexpr int lfoFreq(int lfo) { return kLfo1Freq + 2 * lfo; }
  static constexpr int lfoGain(int lfo) { return kLfo1Freq + 2 * lfo + 1; }

  struct Event {
    int32_t position = 0;
    double value = 0.0;
  };

  struct Entry {
    int32_t source = kNone;
    double amount = 0.0;
    double currentValue = 0.0;
    std::array<Event, kEventCapacity> events{};
    int32_t writeIndex = 0;
    int32_t count = 0;
    std::array<double, kRowLength> valueRow{};
    // The leading samples of valueRow that hold 0 since no source last filled them.
    int32_t zeroLength = 0;
  };

  // Records a source change for every destination fed by `source`. `position` is in control
  // samples from the start of the block's rows; "Amp", read with the block's audio, takes
  // `hardwarePosition` in hardware samples from the start of the block (position × 20 without it).
  void postEvent(int source, int position, double value) { postEvent(source, position, position * 20, value); }
  void postEvent(int source, int position, int hardwarePosition, double value);
  // Fills the value row of destination `d` for the run of `n` control samples that starts at
  // control sample `start` of the block. Events up to the run's end take effect at their place;
  // later ones wait for the run that reaches them, unless `lastRun` is set (end of the block), when
  // they all become current. Returns the row.
  const double* fillRow(int d, int start, int n, bool lastRun);
  // The pending events of `d` move `by` earlier: the next block counts from its own start.
  void shiftEvents(int d, int by);
  // The per-block value: the newest pending event becomes current; returns amount × current value.
  double latestValue(int d) {
    Entry& e = entries_[d];
    if (e.count > 0) {
      e.currentValue = e.events[(e.writeIndex - 1 + kEventCapacity) % kEventCapacity].value;
      e.count = 0;
    }
    return e.source == kNone ? 0.0 : e.amount * e.currentValue;
  }

  void setSource(int d, int source);
  void setAmount(int d, double percent);

  Entry& entry(int d) { return entries_[d]; }
  const Entry& entry(int d) const { return entries_[d]; }
  const midimatrix::Name& destinationName(int d) const { return midimatrix::kDestinationNames[d]; }
  const midimatrix::Name& sourceName(int s) const { return midimatrix::kSourceNames[s]; }

private:
  std::array<Entry, kDestinationCount> entries_{};
};
