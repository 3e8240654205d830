/*
 * Turns sub-frames into samples: apply decodes a switch word into shapes, routing and filter mode
 * and converts codes into phase steps, gains and a cutoff that persist between calls; render steps
 * the oscillators, mixes, filters, scales by master level, saturates and adds a faint noise floor.
 */
#include "emu/SoundModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace emu {

namespace {

constexpr double kRate = kSampleRate;
constexpr int kRoutingFm = 2;
constexpr int kRoutingSync = 4;
constexpr int kRoutingVcf = 5;
// Relative output of each waveform at equal level: the square is the loudest, the triangle the
// softest (the control side compensates with 0.6 and 1.5).
constexpr double kSawGain = 0.6;
constexpr double kTriangleGain = 0.4;
// Floor noise peak: 2^-17 of full scale, 16384 in the 32-bit output.
constexpr double kFloor = 1.0 / 131072.0;

BlepOscillator::Shape shapeOf(int oscillator, int code) {
  using S = BlepOscillator::Shape;
  // Oscillator 3 reads three bits and adds noise; its codes 5 to 7 are silent.
  if (oscillator < 2) {
    static constexpr S shapes[4] = {S::Saw, S::Square, S::Triangle, S::Table};
    return shapes[code & 3];
  }
  static constexpr S shapes[8] = {S::Saw, S::Square, S::Triangle, S::Noise, S::Table, S::Silent, S::Silent, S::Silent};
  return shapes[code & 7];
}

double shapeGain(BlepOscillator::Shape shape) {
  switch (shape) {
    case BlepOscillator::Shape::Square: return 1.0;
    case BlepOscillator::Shape::Triangle: return kTriangleGain;
    case BlepOscillator::Shape::Silent: return 0.0;
    default: return kSawGain;
  }
}

// Linear up to 0.8 of full scale, then bending towards 1 without reaching it.
double saturate(double x) {
  const double a = std::fabs(x);
  if (a <= 0.8) return x;
  // Example: 0.9 gives 0.8 + 0.2 * tanh(0.5), about 0.892.
  const double bent = 0.8 + 0.2 * std::tanh((a - 0.8) / 0.2);
  return x < 0.0 ? -bent : bent;
}

}  // namespace

double SoundModel::cutoffHz(double code) {
  // Code 1110 gives 10 kHz; code 0 gives about 0.17 Hz, which setCutoff raises to 1 Hz.
  return 20000.0 * std::exp2((code - 1180.0) / 70.0);
}

void SoundModel::Filter::setCutoff(double hz) {
  hz = std::clamp(hz, 1.0, 0.49 * kRate);
  g = std::tan(std::numbers::pi * hz / kRate);
  // These fold in the current k, so a resonance change takes effect only at the next setCutoff.
  a1 = 1.0 / (1.0 + g * (g + k));
  a2 = g * a1;
  a3 = g * a2;
}

void SoundModel::Filter::setResonance(int byteValue) {
  // 50 and above: no resonance (Q 0.707); 0: Q near 30, close to self-oscillation.
  const double amount = std::clamp((50.0 - byteValue) / 50.0, 0.0, 1.0);
  // k is 1/Q: byte 25 gives amount 0.5 and k 0.724, a Q near 1.4.
  k = 1.414 * (1.0 - amount) + 0.034 * amount;
}

double SoundModel::Filter::process(double x) {
  const double v3 = x - s2;
  const double v1 = a1 * s1 + a2 * v3;
  const double v2 = s2 + a2 * s1 + a3 * v3;
  s1 = 2.0 * v1 - s1;
  s2 = 2.0 * v2 - s2;
  return bandPass ? v1 : v2;
}

SoundModel::SoundModel(const OstrelUnit& unit, uint64_t seed) : unit_(unit) {
  // The XOR starts this generator from a different state than fromSeed uses for the same seed.
  SeededRandom random(seed ^ 0x6F737472656C2121ull);
  for (auto& o : osc_) o.setNoiseSeed(static_cast<uint32_t>(random.next()));
  floorNoise_ = static_cast<uint32_t>(random.next()) | 1u;
  uint8_t zeroLine[kTableLength];
  std::fill(zeroLine, zeroLine + kTableLength, uint8_t{127});
  for (auto& o : osc_) o.setTable(zeroLine);
  filter_.setResonance(50);
  filter_.setCutoff(cutoffHz(cutoffCode_));
}

void SoundModel::setPitch(int o, uint16_t word, bool highHalf) {
  if (!tableMode_[o]) {
    baseDt_[o] = unit_.frequency(o, word) / kRate;
    highHalfHeld_[o] = false;
    return;
  }
  // A table's 24-bit increment arrives in two sub-frames: high half first, then its low half.
  if (highHalf) {
    highHalf_[o] = word;
    highHalfHeld_[o] = true;
  } else if (highHalfHeld_[o]) {
    // High half 0x001 and low half 0x800 give increment 0x001800; a low half with no held high
    // half is dropped.
    osc_[o].setPhaseIncrement((uint32_t{highHalf_[o]} << 12) | word);
    highHalfHeld_[o] = false;
  }
}

void SoundModel::apply(const SubFrame& s) {
  const int sw = s.switchWord;
  // Switch word bits: 0-1 and 2-3 pick oscillators 1 and 2's shapes, 4-6 oscillator 3's, 7
  // band-pass, 8-10 routing, 11 the high-half flag.
  const int codes[3] = {sw & 3, (sw >> 2) & 3, (sw >> 4) & 7};
  const bool highHalf = (sw >> 11) & 1;
  routing_ = (sw >> 8) & 7;
  for (int o = 0; o < 3; ++o) {
    const auto shape = shapeOf(o, codes[o]);
    tableMode_[o] = shape == BlepOscillator::Shape::Table;
    osc_[o].setShape(shape);
    setPitch(o, s.pitch[o], highHalf);
    const double level = std::min<int>(s.level[o], 512) / 512.0;
    gain_[o] = level * shapeGain(shape) * kSquarePeak;
    // Oscillator 3's level also sets FM and filter depth, even while it is not heard.
    if (o == 2) level3_ = level;
  }
  // Outside the unit's pulse-width window the comparator stops switching.
  const double width = s.pulseWidth / 512.0;
  const bool inside = width >= unit_.pulseWidthLow && width <= unit_.pulseWidthHigh;
  // With the header's default window, pulseWidth 128 gives width 0.25, across 0 and pulse 0.2.
  const double across = (width - unit_.pulseWidthLow) / (unit_.pulseWidthHigh - unit_.pulseWidthLow);
  osc_[0].setPulse(inside ? 0.2 + 0.6 * across : 0.5, !inside);
  osc_[1].setPulse(0.5, false);
  osc_[2].setPulse(0.5, false);

  filter_.bandPass = (sw >> 7) & 1;
  // Resonance before cutoff, so the new k reaches the coefficients.
  filter_.setResonance(s.resonance);
  cutoffCode_ = s.cutoff;
  filter_.setCutoff(cutoffHz(cutoffCode_));
  master_ = std::min<int>(s.masterLevel, 512) / 512.0;
}

void SoundModel::setWaveTable(int oscillator, const uint8_t* bytes128) {
  osc_[std::clamp(oscillator, 0, 2)].setTable(bytes128);
}

void SoundModel::render(int32_t* out, int n) {
  const bool fm = routing_ == kRoutingFm;
  const bool sync = routing_ == kRoutingSync;
  const bool vcf = routing_ == kRoutingVcf;
  const bool osc3Heard = !fm && !vcf;
  for (int i = 0; i < n; ++i) {
    // Oscillator 3 goes first because FM, sync and the filter of this same sample read its output.
    const double o3 = osc_[2].next(baseDt_[2], -1.0);
    const double dt1 = fm ? baseDt_[0] * std::exp2(kFmOctaves * level3_ * o3) : baseDt_[0];
    const double o1 = osc_[0].next(dt1, sync ? osc_[2].wrapFraction() : -1.0);
    const double o2 = osc_[1].next(baseDt_[1], -1.0);
    double mix = gain_[0] * o1 + gain_[1] * o2;
    if (osc3Heard) mix += gain_[2] * o3;
    // At full level the cutoff swings 210 codes each way, three octaves at 70 codes per octave.
    if (vcf) filter_.setCutoff(cutoffHz(cutoffCode_ + kVcfCodes * level3_ * o3));
    double y = saturate(master_ * filter_.process(mix));
    floorNoise_ = floorNoise_ * 1664525u + 1013904223u;
    y += kFloor * (static_cast<double>(floorNoise_ >> 8) * (2.0 / 16777216.0) - 1.0);
    const double scaled = std::nearbyint(y * 2147483648.0);
    out[i] = static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
  }
}

}  // namespace emu
