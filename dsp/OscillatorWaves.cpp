/*
 * Turns each oscillator's partial levels into byte wave tables. setPartial stores a partial as a
 * sine amplitude in the imaginary part of its FFT bin. renderTables inverse-transforms the whole
 * spectrum into the display table and copies it to the wave table. bandLimit then overwrites only
 * the wave table with a version that keeps bins up to a pitch-dependent limit. One inverse real
 * FFT plan is made in the constructor, shared by every transform and freed in the destructor.
 */
#include "dsp/OscillatorWaves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

OscillatorWaves::OscillatorWaves(const WaveformLibrary& library)
    : library(library), plan(kiss_fftr_alloc(kTableLength, 1, nullptr, nullptr)) {
  for (int osc = 0; osc < kOscillators; ++osc) {
    libraryIndex[osc] = -1;
    std::memset(name[osc], 0, sizeof name[osc]);
    std::memset(waveTable[osc], 0, sizeof waveTable[osc]);
    std::memset(displayTable[osc], 0, sizeof displayTable[osc]);
    // The extra byte after the table holds 127, the midpoint of transform's 0..254 range; no
    // transform writes it.
    displayTable[osc][kTableLength] = 127;
    harmonicLimit[osc] = 0;
    scale[osc] = 0.0;
    for (int k = 0; k < kTableLength; ++k) {
      spectrum[osc][k] = {0.0f, 0.0f};
      amplitudes[osc][k] = 0.0;
    }
  }
}

OscillatorWaves::~OscillatorWaves() { kiss_fftr_free(plan); }

void OscillatorWaves::selectLibraryWave(int osc, int entry) {
  if (!valid(osc) || entry < 0 || entry >= kWaveformLibrarySize) return;
  const WaveformEntry& e = library[entry];
  libraryIndex[osc] = entry;
  std::memcpy(name[osc], e.name, sizeof name[osc]);
  name[osc][sizeof name[osc] - 1] = '\0';
  // Only the amplitudes change here; spectrum and both tables stay as they were until the levels
  // come back through setPartial.
  std::copy(e.amplitudes, e.amplitudes + kPartials, amplitudes[osc]);
}

void OscillatorWaves::selectBasicShape(int osc, const char* shapeName) {
  if (!valid(osc)) return;
  libraryIndex[osc] = -1;
  std::memset(name[osc], 0, sizeof name[osc]);
  if (shapeName) std::strncpy(name[osc], shapeName, sizeof name[osc] - 1);
}

void OscillatorWaves::setPartial(int osc, int k, double level) {
  if (!valid(osc) || k < 1 || k > kPartials) return;
  // NaN fails the comparison and gives silence, like -70 dB.
  double a = level > kSilentLevel ? std::pow(10.0, std::min(level, 0.0) / 20.0) : 0.0;
  amplitudes[osc][k - 1] = a;
  // Partial k lives in bin k; bin 0 is never set here, so it stays at the constructor's zero.
  spectrum[osc][k].i = static_cast<float>(a);
  renderTables(osc);
}

void OscillatorWaves::renderTables(int osc) {
  if (!valid(osc)) return;
  scale[osc] = transform(spectrum[osc], displayTable[osc]);
  std::memcpy(waveTable[osc], displayTable[osc], kTableLength);
}

int OscillatorWaves::harmonicLimitFor(double pitch) {
  double f = 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
  double ceiling = 55.0;
  // Example: pitch 69 (440 Hz) has the octaves 55, 110 and 220 below it, so the ceiling is 440 and
  // the limit is 11025 / 440 = 25 bins. At 55 Hz or below the ceiling stays at 55, giving a limit
  // of 200, which keeps every bin.
  for (double d = 55.0; d <= 14080.0; d *= 2.0)
    if (d < f) ceiling = 2.0 * d;
  return static_cast<int>(11025.0 / ceiling);
}

bool OscillatorWaves::bandLimit(int osc, double pitch) {
  if (!valid(osc)) return false;
  int limit = harmonicLimitFor(pitch);
  // 0 is also the limit above 7040 Hz; as the stored value it always means "recompute", so a
  // forced recompute there never leaves the full-spectrum table in place.
  if (limit == harmonicLimit[osc] && limit != 0) return false;
  harmonicLimit[osc] = limit;
  kiss_fft_cpx bins[kTableLength];
  // Only the wave table is cut; the display table keeps the full spectrum.
  for (int k = 0; k < kTableLength; ++k) bins[k] = k > limit ? kiss_fft_cpx{0.0f, 0.0f} : spectrum[osc][k];
  scale[osc] = transform(bins, waveTable[osc]);
  return true;
}

double OscillatorWaves::levelOf(double amplitude) {
  if (!(amplitude > 0.0)) return kSilentLevel;
  return std::clamp(20.0 * std::log10(amplitude), kSilentLevel, 0.0);
}

double OscillatorWaves::transform(const kiss_fft_cpx* bins, uint8_t* table) {
  float x[kTableLength];
  kiss_fftri(plan, bins, x);
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  if (!(peak > 0.0f)) {
    std::memset(table, 0, kTableLength);
    return 0.0;
  }
  double s = 127.0 / peak;
  // |x| <= peak keeps every byte within 0..254; truncation is toward zero.
  for (int n = 0; n < kTableLength; ++n) table[n] = static_cast<uint8_t>(std::clamp(x[n] * s + 127.0, 0.0, 254.0));
  return s;
}
