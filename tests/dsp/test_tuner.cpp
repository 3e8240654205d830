/*
 * Tests Tuner's frequency estimator on captured saws and sines, and its measurement runs against
 * SyntheticUnit, a TuningLink whose time moves only inside wait(). The tuner sends a TuningRecord
 * with fillFrames, waits, then reads the newest samples with copyNewestSamples; SyntheticUnit
 * renders those samples from the last record it was sent, so the order of the calls decides what
 * is heard. measurePitch and measurePulseWidth are checked as single stages and run() as the whole
 * job, which must leave data and tuningValid untouched when the link goes away or a stop is
 * requested.
 */
#include "dsp/Tuner.h"

#include "TunerJudge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// A band-limited saw by PolyBLEP, continuous across calls.
struct Saw {
  // Kept in [0, 1); the struct is reused across calls so the wave runs on without a phase jump.
  double phase = 0.0;
  // Returns the sample for the current phase, then advances; a single subtraction wraps the phase,
  // so the increment must stay below 1.
  double next(double increment) {
    double value = 1.0 - 2.0 * phase;
    if (phase < increment) {
      double t = phase / increment;
      value += t * t - 2 * t + 1;   // the step's correction just after the wrap ...
    } else if (phase > 1.0 - increment) {
      double t = (phase - 1.0) / increment;
      value -= t * t + 2 * t + 1;   // ... and just before it
    }
    phase += increment;
    if (phase >= 1.0) phase -= 1.0;
    return value;
  }
};

// A stand-in for the hardware as the tuner sees it: three oscillators whose converter codes follow
// f(c) = F0 2^(-c/K) with a bow of a few cents, a square whose comparator switches only inside a
// pulse-width window, a noise floor, and a history ring of 16384 samples.
class SyntheticUnit : public TuningLink {
public:
  // A fixed seed gives the same spread on every run: top frequency and codes per octave within 4%
  // of 8000 Hz and 205, a bow of up to 6 cents, and window edges within 0.02 of 0.25 and 0.56.
  explicit SyntheticUnit(unsigned seed) : noise(seed) {
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    for (int o = 0; o < 3; ++o) {
      top[o] = 8000.0 * (1 + 0.04 * spread(noise));
      codesPerOctave[o] = 205.0 * (1 + 0.04 * spread(noise));
      bow[o] = 6.0 * spread(noise);
    }
    windowLow = 0.25 + 0.02 * spread(noise);
    windowHigh = 0.56 + 0.02 * spread(noise);
  }

  // With bow 0, top 8000 and 205 codes per octave, code 205 plays 4000 Hz; the bow term is zero at
  // codes 0 and 4096 and largest at 2048.
  double frequency(int o, double code) const {
    return top[o] * std::exp2(-code / codesPerOctave[o]) * std::exp2(bow[o] * std::sin(M_PI * code / 4096) / 1200);
  }
  // Pulse width counts 1/512 steps: a window of 0.25 to 0.56 switches for widths 128 through 286.
  bool pulseSwitches(int pulseWidth) const { return pulseWidth >= windowLow * 512 && pulseWidth <= windowHigh * 512; }

  bool streaming() const override { return plugged; }
  // The record is kept for produce() and logged for the tests.
  void fillFrames(const TuningRecord& r) override {
    record = r;
    sent.push_back(r);
  }
  // Returns the last `count` samples, oldest first; adding 16384 keeps the index non-negative, so
  // `count` may not exceed the ring.
  void copyNewestSamples(int32_t* out, int count) override {
    for (int i = 0; i < count; ++i) out[i] = ring[(writeIndex - count + i + 16384) % 16384];
  }
  // 441 samples per 10 ms of waiting. When unplugged, no time passes and the countdown stops; a
  // negative countdown never reaches zero, so -1 means never unplug.
  void wait(int ms) override {
    if (!plugged) return;
    for (int i = 0; i < ms * 441 / 10; ++i) produce();
    if (--waitsBeforeUnplug == 0) plugged = false;
  }

  double top[3], codesPerOctave[3], bow[3], windowLow, windowHigh;
  bool plugged = true;
  int waitsBeforeUnplug = -1;
  std::vector<TuningRecord> sent;

private:
  // Renders one sample from the last record: oscillators at level 0 are silent, and oscillator 0
  // plays the square when the switch word's low two bits are 1.
  void produce() {
    double out = 0.0;
    for (int o = 0; o < 3; ++o) {
      if (!record.level[o]) continue;
      double increment = frequency(o, record.pitch[o]) / 44100.0;
      double level = record.level[o] / 512.0;
      if (o == 0 && (record.switchWord & 3) == 1) {
        // Square: the comparator follows the pulse width inside the window and stops outside it.
        double width = record.pulseWidth / 512.0;
        saw[0].next(increment);
        // Outside the window the square stops switching and leaves a constant offset, which
        // carries no pitch.
        out += pulseSwitches(record.pulseWidth) ? level * (saw[0].phase < width ? 1.0 : -1.0) : 0.05 * level;
      } else {
        out += level * saw[o].next(increment);
      }
    }
    out = 0.7 * out + 1e-4 * std::normal_distribution<double>()(noise);
    // The scale sits just under the int32 maximum, so a clamped ±1 still fits.
    ring[writeIndex] = static_cast<int32_t>(std::clamp(out, -1.0, 1.0) * 2147483000.0);
    writeIndex = (writeIndex + 1) % 16384;
  }

  std::mt19937 noise;
  TuningRecord record;
  Saw saw[3];
  int32_t ring[16384] = {};
  int writeIndex = 0;
};

// A saw of frequency f at a random phase, with a faint noise floor, as a capture of b samples.
void captureSaw(Tuner& tuner, double f, int b, std::mt19937& random) {
  // A random starting phase keeps the estimator from being judged on one alignment alone.
  Saw saw{std::uniform_real_distribution<double>(0, 1)(random)};
  std::normal_distribution<double> floor(0.0, 1e-4);
  for (int i = 0; i < b; ++i) tuner.capture[i] = static_cast<float>((0.7 * saw.next(f / 44100) + floor(random)) * 2147483000.0);
}

} // namespace

TEST(Tuner, SteadySawsAreMeasuredWithinOneCentFrom20HzTo8kHz) {
  Tuner tuner;
  std::mt19937 random(3);
  struct Range { int length; double from, to; };
  // 61 frequencies spaced evenly in log frequency over each range; the low range is tried at two
  // lengths.
  for (Range r : {Range{4096, 220, 8000}, Range{8196, 20, 220}, Range{16384, 20, 220}}) {
    double worst = 0.0;
    for (int i = 0; i <= 60; ++i) {
      double f = r.from * std::pow(r.to / r.from, i / 60.0);
      captureSaw(tuner, f, r.length, random);
      double error = cents(tuner.estimateFrequency(r.length), f);
      worst = std::max(worst, std::fabs(error));
      EXPECT_LT(std::fabs(error), 1.0) << f << " Hz at " << r.length << " points";
    }
    std::printf("%d points, %.0f to %.0f Hz: largest error %.3f cents\n", r.length, r.from, r.to, worst);
  }
}

// At 4096 points the bins are 44100 / 4096 ≈ 10.77 Hz apart, so 441 Hz falls between bin 40
// (430.66 Hz) and bin 41 (441.43 Hz) and has to be interpolated.
TEST(Tuner, A441HzToneAt4096PointsLiesBetweenItsTwoBins) {
  Tuner tuner;
  for (int i = 0; i < 4096; ++i) tuner.capture[i] = static_cast<float>(1e9 * std::sin(2 * M_PI * 441 * i / 44100 + 0.3));
  double f = tuner.estimateFrequency(4096);
  EXPECT_GT(f, 430.7);
  EXPECT_LT(f, 441.4);
  EXPECT_NEAR(cents(f, 441), 0.0, 1.0);
}

TEST(Tuner, SilenceAndBadLengthsMeasureNothing) {
  Tuner tuner;
  EXPECT_EQ(tuner.estimateFrequency(4096), 0.0);
  EXPECT_EQ(tuner.peakToPeak(), 0.0);
  // Zero, negative and odd lengths and lengths past either capture size all give 0.
  for (int b : {0, -2, 7, 4097, 16386}) EXPECT_EQ(tuner.estimateFrequency(b), 0.0) << b;
}

// A full-level oscillator gives about ±0.7 × 2.147e9, close to 3e9 from peak to peak.
TEST(Tuner, CaptureSendsTheRecordWaitsAndTakesTheNewestSamples) {
  SyntheticUnit unit(1);
  Tuner tuner;
  tuner.link = &unit;
  tuner.tuningRecord.level[1] = 512;
  tuner.tuningRecord.pitch[1] = 900;
  tuner.captureSamples(16384);
  ASSERT_EQ(unit.sent.size(), 1u);
  EXPECT_EQ(unit.sent[0].pitch[1], 900);
  // 391 ms of device time have passed, so the whole capture holds the tone.
  EXPECT_NEAR(cents(tuner.estimateFrequency(16384), unit.frequency(1, 900)), 0.0, 1.0);
  EXPECT_GT(tuner.peakToPeak(), 2.5e9);
}

TEST(Tuner, AnOscillatorThatNeverFallsBelow220HzEndsTheFirstStageAtCode2025) {
  SyntheticUnit unit(2);
  // A huge codes-per-octave makes every code play near its top frequency, so the first stage never
  // reaches 220 Hz and stops at its last code.
  for (int o = 0; o < 3; ++o) unit.codesPerOctave[o] = 1e9; // every code plays about 8 kHz
  Tuner tuner;
  tuner.link = &unit;
  TuningData result;
  ASSERT_TRUE(tuner.measurePitch(result));
  std::vector<int> codes;
  for (const TuningRecord& r : unit.sent)
    if (r.level[0] == 512) codes.push_back(r.pitch[0]);
  ASSERT_EQ(codes.size(), 30u);
  EXPECT_EQ(codes[27], 2025);
  EXPECT_EQ(codes[28], 2100); // the second stage
  EXPECT_EQ(codes[29], 2175); // the third
  // 90 measurements in the whole pitch pass.
  EXPECT_EQ(tuner.measurementCounter.load(), 90);
}

TEST(Tuner, PulseWidthSweepsStopAtTheirLimits) {
  struct Case { double low, high, expectLow, expectHigh; };
  // A window covering every width lets the sweeps run to their own limits, 0.22 and 0.59; a window
  // that no width in that span reaches yields 0.3 and 0.52.
  for (Case c : {Case{0.0, 1.0, 0.22, 0.59}, Case{0.9, 1.0, 0.3, 0.52}}) {
    SyntheticUnit unit(4);
    unit.windowLow = c.low;
    unit.windowHigh = c.high;
    Tuner tuner;
    tuner.link = &unit;
    TuningData result;
    double high = 0.0;
    ASSERT_TRUE(tuner.measurePulseWidth(result, high));
    EXPECT_NEAR(result.pulseWidthLow, c.expectLow, 1e-9);
    EXPECT_NEAR(high, c.expectHigh, 1e-9);
    EXPECT_NEAR(result.pulseWidthRange, c.expectHigh - c.expectLow, 1e-9);
  }
}

TEST(Tuner, FullRunMeasuresTheUnitAndTunesItsNotes) {
  for (unsigned seed : {11u, 12u, 13u}) {
    SyntheticUnit unit(seed);
    Tuner tuner;
    tuner.link = &unit;
    tuner.tuningValid = false;
    ASSERT_TRUE(tuner.run());
    EXPECT_TRUE(tuner.tuningValid.load());
    auto truth = [&](int o, int code) { return unit.frequency(o, code); };
    // Judged against the unit's own code-to-frequency curve and its own window edges.
    expectTunedWell(tuner, unit.sent, truth, unit.windowLow, unit.windowHigh, "synthetic unit");
  }
}

TEST(Tuner, UnpluggingDuringARunKeepsThePreviousData) {
  SyntheticUnit unit(21);
  Tuner tuner;
  tuner.link = &unit;
  tuner.tuningValid = false;
  for (int o = 0; o < 3; ++o)
    for (int j = 0; j < 40; ++j) tuner.data.table[o][j] = 1000.0 - j;
  tuner.data.pulseWidthLow = 0.24;
  tuner.data.pulseWidthRange = 0.3;
  // The unit is unplugged on the 20th wait, in the middle of the pitch stage.
  unit.waitsBeforeUnplug = 20;
  EXPECT_FALSE(tuner.run());
  EXPECT_EQ(tuner.measurementCounter.load(), 20);
  EXPECT_EQ(tuner.data.table[0][3], 997.0);
  EXPECT_EQ(tuner.data.pulseWidthLow, 0.24);
  EXPECT_FALSE(tuner.tuningValid.load());

  // Unplugged during the pulse-width sweep, after a complete pitch pass: nothing is taken either.
  SyntheticUnit probe(22);
  Tuner counter;
  counter.link = &probe;
  TuningData scratch;
  ASSERT_TRUE(counter.measurePitch(scratch));
  // A unit with the same seed behaves the same, so probe's count of records sent in one pitch pass
  // places the unplug two waits past that pass.
  SyntheticUnit late(22);
  late.waitsBeforeUnplug = static_cast<int>(probe.sent.size()) + 2;
  tuner.link = &late;
  EXPECT_FALSE(tuner.run());
  EXPECT_EQ(tuner.data.table[0][3], 997.0);
  EXPECT_EQ(tuner.data.pulseWidthLow, 0.24);
  EXPECT_FALSE(tuner.tuningValid.load());
}

TEST(Tuner, NothingIsMeasuredWithoutAStreamingLink) {
  Tuner tuner;
  // A null link fails at once.
  EXPECT_FALSE(tuner.run());
  SyntheticUnit unit(5);
  unit.plugged = false;
  tuner.link = &unit;
  EXPECT_FALSE(tuner.run());
  EXPECT_TRUE(unit.sent.empty());
  EXPECT_EQ(tuner.measurementCounter.load(), 0);
}

TEST(Tuner, AStopRequestEndsTheRunKeepingThePreviousData) {
  SyntheticUnit unit(6);
  Tuner tuner;
  tuner.link = &unit;
  tuner.data.pulseWidthLow = 0.24;
  // Stopping before the run starts still lets one measurement through, and no data is replaced.
  tuner.requestStop();
  EXPECT_FALSE(tuner.run());
  EXPECT_EQ(tuner.measurementCounter.load(), 1);
  EXPECT_EQ(tuner.data.pulseWidthLow, 0.24);
}
