/*
 * Tests OscillatorWaves, which keeps state for three oscillators, indexed 0 to 2. For each it
 * holds 64 partial levels in dB, the linear amplitudes and spectrum derived from them, a 128-byte
 * wave table, and a 129-byte display table whose last byte stays 127. setPartial rebuilds both
 * tables. bandLimit drops partials above a pitch-dependent harmonic limit from the wave table
 * only, and it rebuilds only when that limit changes. Library entries come in through
 * selectLibraryWave or the loadLibrary helper and are measured with harmonic().
 */
#include "dsp/OscillatorWaves.h"
#include "LibraryTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>

namespace {

// Sets all 64 partials of one oscillator to the same level in dB.
void allPartials(OscillatorWaves& w, int osc, double level) {
  for (int k = 1; k <= 64; ++k) w.setPartial(osc, k, level);
}

// Linear search of the library by name; returns −1 when no entry matches.
int entryNamed(const char* name) {
  for (int i = 0; i < kWaveformLibrarySize; ++i)
    if (std::strcmp(waveformLibrary()[i].name, name) == 0) return i;
  return -1;
}

} // namespace

TEST(OscillatorWaves, ConstructionLeavesSilentTablesWithDisplayEndAt127) {
  OscillatorWaves w;
  for (int osc = 0; osc < 3; ++osc) {
    EXPECT_EQ(w.libraryIndex[osc], -1);
    EXPECT_EQ(w.displayTable[osc][128], 127);
    EXPECT_EQ(w.amplitudes[osc][0], 0.0);
  }
}

TEST(OscillatorWaves, AllPartialsAtMinus70GiveAllZeroTables) {
  OscillatorWaves w;
  // Partial 5 is set first so that the −70 dB pass has a nonzero amplitude to clear. The
  // amplitudes array is indexed by partial minus one.
  w.setPartial(1, 5, -3.0);
  allPartials(w, 1, -70.0);
  for (int n = 0; n < 128; ++n) {
    EXPECT_EQ(w.waveTable[1][n], 0);
    EXPECT_EQ(w.displayTable[1][n], 0);
  }
  EXPECT_EQ(w.displayTable[1][128], 127);
  EXPECT_EQ(w.amplitudes[1][4], 0.0);
  EXPECT_TRUE(std::isfinite(w.scale[1]));
}

TEST(OscillatorWaves, FirstPartialAloneIsAnInvertedSine) {
  OscillatorWaves w;
  // A lone partial 1 at 0 dB gives bytes of 127 − 127·sin: 127 at the start, 0 a quarter period
  // in, and about 254 at sample 96. Without band limiting, the wave and display tables are
  // identical.
  w.setPartial(0, 1, 0.0);
  const uint8_t* t = w.displayTable[0];
  EXPECT_EQ(t[0], 127);
  EXPECT_EQ(t[32], 0);
  EXPECT_EQ(*std::min_element(t, t + 128), 0);
  int highest = static_cast<int>(std::max_element(t, t + 128) - t);
  EXPECT_NEAR(highest, 96, 2);
  EXPECT_GE(t[96], 253);
  EXPECT_EQ(std::memcmp(w.waveTable[0], w.displayTable[0], 128), 0);
  for (int n = 0; n < 128; ++n) EXPECT_NEAR(t[n], 127 - 127 * std::sin(2 * M_PI * n / 128), 1.0) << n;
}

TEST(OscillatorWaves, PartialLevelsBecomeAmplitudes) {
  OscillatorWaves w;
  // −6.02 dB gives an amplitude of 10^(−6.02/20) ≈ 0.5. The spectrum stores it as a float in the
  // imaginary part at bin k. Both −70 dB and NaN give 0.
  w.setPartial(2, 3, -6.02);
  EXPECT_NEAR(w.amplitudes[2][2], 0.5, 1e-3);
  EXPECT_FLOAT_EQ(w.spectrum[2][3].i, static_cast<float>(w.amplitudes[2][2]));
  w.setPartial(2, 3, -70.0);
  EXPECT_EQ(w.amplitudes[2][2], 0.0);
  w.setPartial(2, 3, std::nan(""));
  EXPECT_EQ(w.amplitudes[2][2], 0.0);
  // Out-of-range calls change nothing.
  w.setPartial(3, 1, 0.0);
  w.setPartial(0, 0, 0.0);
  w.setPartial(0, 65, 0.0);
  EXPECT_EQ(w.amplitudes[0][0], 0.0);
}

TEST(OscillatorWaves, PartialSixtyFourLeavesBothTablesUnchanged) {
  OscillatorWaves w;
  w.setPartial(0, 1, 0.0);
  w.setPartial(0, 7, -10.0);
  uint8_t wave[128], display[129];
  std::memcpy(wave, w.waveTable[0], 128);
  std::memcpy(display, w.displayTable[0], 129);
  // With 128 samples, a sine at harmonic 64 is sin(π·n), which is zero at every sample, so neither
  // table changes.
  w.setPartial(0, 64, 0.0);
  EXPECT_EQ(std::memcmp(wave, w.waveTable[0], 128), 0);
  EXPECT_EQ(std::memcmp(display, w.displayTable[0], 129), 0);
}

TEST(OscillatorWaves, HarmonicLimitFollowsTheOctaveCeiling) {
  struct Case { double hz; int limit; };
  // The limit halves per octave step: 200 up to 55 Hz, then 100, 50, 25 up to 440 Hz, 12 to 880
  // Hz, and so on down to 1 at 7040 Hz and 0 above it. Pitch is a MIDI note number with 69 at 440
  // Hz.
  for (Case c : {Case{30, 200}, Case{55, 200}, Case{56, 100}, Case{110, 100}, Case{200, 50}, Case{440, 25},
                 Case{441, 12}, Case{880, 12}, Case{1500, 6}, Case{3000, 3}, Case{7040, 1}, Case{7041, 0},
                 Case{20000, 0}}) {
    double pitch = 69 + 12 * std::log2(c.hz / 440.0);
    EXPECT_EQ(OscillatorWaves::harmonicLimitFor(pitch), c.limit) << c.hz;
  }
  EXPECT_EQ(OscillatorWaves::harmonicLimitFor(std::nan("")), 200);
}

TEST(OscillatorWaves, OctaveAbove440KeepsTwelvePartialsOnlyInTheUploadedTable) {
  OscillatorWaves w;
  loadLibrary(w, 0, entryNamed("Saw 01"));
  // Pitch 76 gives a limit of 12. The wave table loses partials 13 and up, while the display table
  // still shows partial 20.
  EXPECT_TRUE(w.bandLimit(0, 76.0)); // 659 Hz
  EXPECT_EQ(w.harmonicLimit[0], 12);
  EXPECT_GT(harmonic(w.waveTable[0], 12), 0.02 * harmonic(w.waveTable[0], 1));
  for (int k = 13; k < 64; ++k) EXPECT_LT(harmonic(w.waveTable[0], k), 0.01 * harmonic(w.waveTable[0], 1)) << k;
  EXPECT_GT(harmonic(w.displayTable[0], 20), 0.02 * harmonic(w.displayTable[0], 1));
}

TEST(OscillatorWaves, BandLimitRecomputesOncePerOctaveUntilReset) {
  OscillatorWaves w;
  w.setPartial(1, 1, 0.0);
  w.setPartial(1, 30, 0.0);
  // Pitch 70 sets limit 12 and rebuilds; 72 keeps 12 and does not. Pitch 60 changes the limit to
  // 50 and rebuilds; 58 keeps 50. Writing 0 into harmonicLimit forces a rebuild. Oscillator 5 is
  // out of range and returns false.
  EXPECT_TRUE(w.bandLimit(1, 70.0));
  EXPECT_FALSE(w.bandLimit(1, 72.0));
  EXPECT_TRUE(w.bandLimit(1, 60.0));
  EXPECT_FALSE(w.bandLimit(1, 58.0));
  w.harmonicLimit[1] = 0;
  EXPECT_TRUE(w.bandLimit(1, 58.0));
  EXPECT_FALSE(w.bandLimit(5, 58.0));
}

TEST(OscillatorWaves, PitchAboveTheLastOctaveSilencesTheUploadedTable) {
  OscillatorWaves w;
  w.setPartial(2, 1, 0.0);
  // The fresh limit of 0 must not be mistaken for this pitch's limit of 0.
  EXPECT_TRUE(w.bandLimit(2, 69 + 12 * std::log2(8000.0 / 440.0)));
  EXPECT_EQ(w.harmonicLimit[2], 0);
  // The wave table is all zeros, while the display table still shows the sine's peak.
  EXPECT_TRUE(std::all_of(w.waveTable[2], w.waveTable[2] + 128, [](uint8_t b) { return b == 0; }));
  EXPECT_GT(w.displayTable[2][96], 200);
}

TEST(OscillatorWaves, LibraryLoadCopiesNameIndexAndAmplitudes) {
  OscillatorWaves w;
  int sine = entryNamed("Sine 01");
  w.selectLibraryWave(1, sine);
  EXPECT_EQ(w.libraryIndex[1], sine);
  EXPECT_STREQ(w.name[1], "Sine 01");
  // amplitudes[1][1] is partial 2 of the entry.
  EXPECT_DOUBLE_EQ(w.amplitudes[1][1], waveformLibrary()[sine].amplitudes[1]);
  w.selectBasicShape(1, "Square");
  EXPECT_EQ(w.libraryIndex[1], -1);
  EXPECT_STREQ(w.name[1], "Square");
  // Neither 256 nor −1 leaves an index set.
  w.selectLibraryWave(1, 256);
  w.selectLibraryWave(1, -1);
  EXPECT_EQ(w.libraryIndex[1], -1);
}

TEST(OscillatorWaves, LevelOfClampsToTheParameterRange) {
  // Amplitude converts to dB with 20·log10, floored at −70 dB.
  EXPECT_EQ(OscillatorWaves::levelOf(0.0), -70.0);
  EXPECT_EQ(OscillatorWaves::levelOf(1e-6), -70.0);
  EXPECT_EQ(OscillatorWaves::levelOf(1.0), 0.0);
  EXPECT_NEAR(OscillatorWaves::levelOf(0.5), -6.0206, 1e-4);
}

// What the hardware plays at A2 (110 Hz keeps every partial) is one period of the wave table: its
// partial levels below 4 kHz follow every library entry within 1 dB down to -40 dB, or down to the
// floor that the table's 8-bit samples set: truncating to bytes moves a partial by up to about 0.15
// steps of the byte scale, 1 dB of a partial of 1.5 steps. (Dense spectra have a high crest factor,
// so their strongest partial spans fewer steps and the floor lies above -40 dB.)
TEST(OscillatorWaves, UploadedLibraryTablesCarryTheEntriesPartialLevels) {
  OscillatorWaves w;
  double worst = 0.0;
  int checked = 0;
  for (int e = 0; e < kWaveformLibrarySize; ++e) {
    loadLibrary(w, 0, e);
    // Resetting the limit forces each entry's band limit to be rebuilt. Pitch 45 is 110 Hz, whose
    // limit of 100 covers all 64 partials.
    w.harmonicLimit[0] = 0;
    ASSERT_TRUE(w.bandLimit(0, 45.0));
    double level[37], top = 0.0;
    // Measured levels of partials 1 to 36 from the uploaded bytes, with top as the strongest.
    for (int k = 1; k <= 36; ++k) top = std::max(top, level[k] = harmonic(w.waveTable[0], k));
    const double* a = waveformLibrary()[e].amplitudes;
    double reference = *std::max_element(a, a + 36);
    for (int k = 1; k <= 36; ++k) {
      double expected = 20 * std::log10(a[k - 1] / reference);
      // A partial is skipped when it lies below −40 dB of the entry's strongest, or would span
      // fewer than 1.5 byte steps.
      if (expected < -40.0 || a[k - 1] / reference * top < 1.5) continue;
      ++checked;
      double error = 20 * std::log10(level[k] / top) - expected;
      worst = std::max(worst, std::fabs(error));
      EXPECT_LT(std::fabs(error), 1.0) << waveformLibrary()[e].name << " partial " << k;
    }
  }
  std::printf("largest partial level error over the library: %.2f dB in %d partials\n", worst, checked);
  // Guards against the skip rule leaving too few partials checked across the library.
  EXPECT_GT(checked, 256 * 10);
}
