// The analogue signal path of one emulated unit at 44100 Hz: three oscillators, oscillator 3's
// routing (FM, hard sync, filter modulation), the mixer, a resonant 2-pole filter (low-pass or
// band-pass), the master VCA and an output stage that saturates softly near full scale.
#pragma once

#include "emu/BlepOscillator.h"
#include "emu/OstrelUnit.h"
#include "emu/OutMessage.h"

#include <cstdint>

namespace emu {

class SoundModel {
public:
  // Oscillator 1's square at level 512 through the open filter (resonance byte 32) swings about
  // +-0.7 of full scale with the filter's overshoot on its edges: a peak-to-peak near 3e9.
  static constexpr double kSquarePeak = 0.62;
  // Oscillator 3 at level 512: FM swing in octaves, filter swing in cutoff codes.
  static constexpr double kFmOctaves = 2.0;
  static constexpr double kVcfCodes = 210.0;

  SoundModel(const OstrelUnit& unit, uint64_t seed);

  // Takes over every value of one sub-frame; holds until the next one.
  void apply(const SubFrame& subFrame);
  void setWaveTable(int oscillator, const uint8_t* bytes128);
  // Renders n samples as 32-bit full-scale values.
  void render(int32_t* out, int n);

  // Cutoff in Hz of a cutoff code: 70 codes per octave, code 1180 near 20 kHz.
  static double cutoffHz(double code);

private:
  struct Filter {
    double s1 = 0.0, s2 = 0.0;
    double g = 1.0, k = 1.414;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    bool bandPass = false;
    void setCutoff(double hz);
    void setResonance(int byteValue);
    double process(double x);
  };

  void setPitch(int oscillator, uint16_t word, bool highHalf);

  OstrelUnit unit_;
  BlepOscillator osc_[3];
  double baseDt_[3] = {0.0, 0.0, 0.0};
  double gain_[3] = {0.0, 0.0, 0.0};
  double level3_ = 0.0;
  bool tableMode_[3] = {false, false, false};
  bool highHalfHeld_[3] = {false, false, false};
  uint16_t highHalf_[3] = {0, 0, 0};
  int routing_ = 0;
  double cutoffCode_ = 1180.0;
  double master_ = 0.0;
  Filter filter_;
  uint32_t floorNoise_ = 0x9E3779B9u;
};

}  // namespace emu
