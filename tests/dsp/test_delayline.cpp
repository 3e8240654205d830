/*
 * Checks BiquadSection's Butterworth designs and stability, and DelayLine's plain and modulated
 * reads, echo gains, growth limits and filter chains, against closed forms and hand-traced
 * numbers. Small helpers build a unit impulse, push a whole vector through one processPlain or
 * processModulated call, find the sample of largest magnitude, and evaluate a section's transfer
 * function on the unit circle. Each test builds its own objects, so no state passes between tests.
 * Within a test, setFilterSampleRate is called before designFilters, and setDelay before
 * processing.
 */
#include "dsp/BiquadSection.h"
#include "dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The impulse index `at` must lie in [0, n), because x[at] is written without a check.
std::vector<double> impulse(int n, int at = 0) {
  std::vector<double> x(n, 0.0);
  x[at] = 1.0;
  return x;
}

std::vector<double> runPlain(DelayLine& line, const std::vector<double>& input) {
  std::vector<double> out(input.size());
  line.processPlain(int(input.size()), input.data(), out.data());
  return out;
}

// Every sample gets the same modulation m, so one run has a single lag that the tests can predict.
std::vector<double> runModulated(DelayLine& line, const std::vector<double>& input, double m) {
  std::vector<double> mod(input.size(), m), out(input.size());
  line.processModulated(int(input.size()), mod.data(), input.data(), out.data());
  return out;
}

// Only a strictly larger magnitude replaces best, so ties keep the earliest index; an empty vector
// returns 0.
int peakIndex(const std::vector<double>& x) {
  int best = 0;
  for (int i = 1; i < int(x.size()); ++i) {
    if (std::abs(x[i]) > std::abs(x[best])) best = i;
  }
  return best;
}

// Gain of a section at frequency hz, from its coefficients.
double magnitude(const BiquadSection& s, double hz) {
  // This is z^-1 = e^(-j 2π f / fs); at 2000 Hz and 44100 Hz the angle is about -0.285 rad. The
  // denominator's leading 1.0 means the coefficients are normalised to a0 = 1.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / s.sampleRate);
  const std::complex<double> z2 = z1 * z1;
  return std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
}

} // namespace

TEST(BiquadSection, DesignsAreButterworthSections) {
  // The bilinear Butterworth response: 1 / sqrt(1 + r^4), r the ratio of the prewarped
  // frequencies (f over fc for the low-pass, fc over f for the high-pass).
  for (double rate : {44100.0, 96000.0}) {
    BiquadSection low, high;
    low.sampleRate = high.sampleRate = rate;
    low.designLowpass(2000.0);
    high.designHighpass(2000.0);
    // wc is the prewarped cutoff tan(π fc / fs); at 44100 Hz it is tan(0.1425), about 0.1435.
    const double wc = std::tan(kPi * 2000.0 / rate);
    for (double hz : {50.0, 1000.0, 2000.0, 5000.0, 15000.0}) {
      // At hz = 2000, r = 1, so both expected gains are 1/sqrt(2), about 0.7071, the -3 dB point.
      const double r = std::tan(kPi * hz / rate) / wc;
      EXPECT_NEAR(magnitude(low, hz), 1.0 / std::sqrt(1.0 + std::pow(r, 4)), 1e-9) << hz;
      EXPECT_NEAR(magnitude(high, hz), 1.0 / std::sqrt(1.0 + std::pow(1.0 / r, 4)), 1e-9) << hz;
    }
    // At DC z = 1, so the low-pass must pass exactly unity and the high-pass nothing.
    EXPECT_NEAR(magnitude(low, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(magnitude(high, 0.0), 0.0, 1e-12);
  }
}

TEST(BiquadSection, CutoffsOutsideTheBandStayStable) {
  // The cutoffs tried are zero, negative, above Nyquist, NaN and infinity, at the section's
  // default sampleRate. After 1000 samples of impulse response the output must be finite and below
  // 1e-3.
  for (double fc : {0.0, -5.0, 30000.0, double(NAN), double(INFINITY)}) {
    BiquadSection s;
    s.designLowpass(fc);
    double y = 0.0;
    for (int i = 0; i < 1000; ++i) y = s.process(i == 0 ? 1.0 : 0.0);
    EXPECT_TRUE(std::isfinite(y)) << fc;
    EXPECT_LT(std::abs(y), 1e-3) << fc;
  }
}

TEST(DelayLine, PlainReadDelaysByTheWholeSamplesAcrossWraps) {
  // 37000 samples pass the 10000-cell buffer several times; every output must be the input
  // exactly `expected` samples earlier, also where either position wraps.
  struct Case {
    double delay;
    int expected;
  } cases[] = {{100.0, 100}, {7.5, 8}, {2.25, 3}, {9999.0, 9999}, {10000.0, 10000}};
  for (const Case& c : cases) {
    DelayLine line;
    line.setDelay(c.delay);
    std::vector<double> input(37000);
    // Inputs i + 1 are all nonzero and distinct, so a mistimed sample can't pass as another sample
    // or as the zero lead-in.
    for (int i = 0; i < int(input.size()); ++i) input[i] = i + 1;
    std::vector<double> out(input.size());
    // 37000 splits into nine blocks of 4096 and a last one of 136, so state carried between calls
    // is exercised.
    for (int start = 0; start < int(input.size()); start += 4096) {
      const int n = std::min(4096, int(input.size()) - start);
      line.processPlain(n, input.data() + start, out.data() + start);
    }
    for (int i = 0; i < int(input.size()); ++i) {
      ASSERT_EQ(out[i], i >= c.expected ? input[i - c.expected] : 0.0) << "delay " << c.delay << " at " << i;
    }
  }
}

TEST(DelayLine, FeedbackAndDryGainShapeTheEchoes) {
  // The first argument appears as the per-echo factor and the second as the dry gain at out[0].
  DelayLine line(0.5, -0.25);
  line.setDelay(100.0);
  const std::vector<double> out = runPlain(line, impulse(450));
  EXPECT_EQ(out[0], -0.25);
  // Each 100-sample pass multiplies the echo by 0.5: 1, 0.5, 0.25, 0.125.
  EXPECT_EQ(out[100], 1.0);
  EXPECT_EQ(out[200], 0.5);
  EXPECT_EQ(out[300], 0.25);
  EXPECT_EQ(out[400], 0.125);
  double rest = 0.0;
  // Every sample off a multiple of 100 must be exactly zero.
  for (int i = 1; i < 450; ++i) rest += i % 100 == 0 ? 0.0 : std::abs(out[i]);
  EXPECT_EQ(rest, 0.0);
}

TEST(DelayLine, GrowingKeepsOldCellsAndTheNewRegionIsSilent) {
  // A constant input of 1.0 with near-unity feedback makes the written cells nonzero, so kept
  // cells and zeroed cells can be told apart.
  DelayLine line(1.0 / 1.001, 0.0);
  line.setDelay(5000.0);
  std::vector<double> input(8000, 1.0);
  runPlain(line, input);
  const std::vector<double> before = line.buffer;
  // 12000.7 needs 12001 cells, the whole part plus one. modDepth comes out as 11999.7, the delay
  // minus one.
  line.setDelay(12000.7);
  ASSERT_EQ(line.length, 12001);
  // The first 10000 cells, the old length, must survive the resize unchanged.
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(line.buffer[i], before[i]);
  for (int i = 10000; i < 12001; ++i) ASSERT_EQ(line.buffer[i], 0.0);
  EXPECT_DOUBLE_EQ(line.modDepth, 11999.7);
  // Lines never shrink.
  line.setDelay(50.0);
  EXPECT_EQ(line.length, 12001);
}

TEST(DelayLine, DelayIsBoundedAndNonsenseIsRefused) {
  DelayLine line;
  // 1e12 clamps the length to kMaxLength and the delay to one less.
  line.setDelay(1e12);
  EXPECT_EQ(line.length, DelayLine::kMaxLength);
  EXPECT_EQ(line.delay, DelayLine::kMaxLength - 1);
  // NaN is refused, and the previous delay stays.
  line.setDelay(NAN);
  EXPECT_EQ(line.delay, DelayLine::kMaxLength - 1);
  // A resize beyond the maximum returns false and keeps the current length.
  EXPECT_FALSE(line.resize(DelayLine::kMaxLength + 1));
  EXPECT_EQ(line.length, DelayLine::kMaxLength);
}

TEST(DelayLine, ModulatedReadSpansThreeToTwiceTheDelayPlusOne) {
  for (double delay : {10.0, 150.0}) {
    for (double m : {1.0, 0.0, -1.0}) {
      DelayLine line;
      line.setDelay(delay);
      const std::vector<double> out = runModulated(line, impulse(400), m);
      // Lag = delay + 2 - m(delay - 1). For delay 10, m = 1, 0, -1 give 3, 12, 21; for delay 150
      // they give 3, 152, 301.
      const double expected = delay + 2.0 - m * (delay - 1.0);
      EXPECT_EQ(peakIndex(out), int(expected)) << delay << " " << m;
      EXPECT_NEAR(out[int(expected)], 1.0, 1e-3);
    }
  }
}

TEST(DelayLine, ModulatedReadInterpolatesBetweenSamples) {
  // A slow sine read at a fractional modulation comes out as the same sine, delayed by the
  // fractional amount.
  const double delay = 40.0, m = 0.3, hz = 500.0, rate = 44100.0;
  DelayLine line;
  line.setDelay(delay);
  std::vector<double> input(3000);
  for (int i = 0; i < 3000; ++i) input[i] = std::sin(2.0 * kPi * hz * i / rate);
  const std::vector<double> out = runModulated(line, input, m);
  // 42 - 0.3 × 39 = 30.3 samples, a fractional lag the interpolation must reproduce.
  const double lag = delay + 2.0 - m * (delay - 1.0);
  // Starting at 200 skips the stretch where the read still sees the silent buffer.
  for (int i = 200; i < 3000; ++i) EXPECT_NEAR(out[i], std::sin(2.0 * kPi * hz * (i - lag) / rate), 2e-3) << i;
}

TEST(DelayLine, ModulatedReadWithFeedbackStaysInsideTheBuffer) {
  // The deepest modulation at the largest delay the buffer holds reads around both of its ends.
  DelayLine line(0.5, 0.0);
  line.setDelay(double(DelayLine::kInitialLength));
  std::vector<double> mod(30000), input(30000, 0.5), out(30000);
  for (int i = 0; i < 30000; ++i) mod[i] = std::sin(i * 0.01) * 1.5; // also beyond -1 ... 1
  line.processModulated(30000, mod.data(), input.data(), out.data());
  // Only finiteness is asserted here.
  for (double y : out) ASSERT_TRUE(std::isfinite(y));
}

TEST(DelayLine, FirstEchoPassesTheInputChainOnce) {
  DelayLine line;
  line.filterOn = true;
  line.setFilterSampleRate(48000.0);
  line.designFilters(0, 3000.0, 48000.0);
  line.setDelay(50.0);
  BiquadSection reference;
  reference.sampleRate = 48000.0;
  reference.designLowpass(3000.0);
  const std::vector<double> out = runPlain(line, impulse(300));
  for (int i = 0; i < 300; ++i) {
    // The whole 300 samples match one pass through a reference low-pass at 3000 Hz, so filter type
    // 0 is that section alone and no second echo appears.
    EXPECT_DOUBLE_EQ(out[i], i < 50 ? 0.0 : reference.process(i == 50 ? 1.0 : 0.0)) << i;
  }
}

TEST(DelayLine, BandPassSectionsAndRedesignKeepingHistory) {
  DelayLine line;
  line.filterOn = true;
  line.setFilterSampleRate(44100.0);
  line.designFilters(2, 1000.0, 44100.0);
  // Band-pass at 1000 Hz puts the low-pass at 1.7 × 1000 and the high-pass at 0.3 × 1000.
  EXPECT_DOUBLE_EQ(line.inputLowpass.cutoff, 1700.0);
  EXPECT_DOUBLE_EQ(line.feedbackLowpass.cutoff, 1700.0);
  EXPECT_DOUBLE_EQ(line.inputHighpass.cutoff, 300.0);
  EXPECT_DOUBLE_EQ(line.feedbackHighpass.cutoff, 300.0);
  line.designFilters(2, 15000.0, 44100.0);
  // At 15000 Hz the low-pass would be 25500, so it is held at 20000; the high-pass is 0.3 × 15000
  // = 4500.
  EXPECT_DOUBLE_EQ(line.inputLowpass.cutoff, 20000.0);
  EXPECT_DOUBLE_EQ(line.inputHighpass.cutoff, 4500.0);

  line.setDelay(20.0);
  std::vector<double> noise(500);
  // Two sines at unrelated rates leave nonzero history in every section.
  for (int i = 0; i < 500; ++i) noise[i] = std::sin(i * 1.3) + std::cos(i * 0.37);
  runPlain(line, noise);
  const BiquadSection before = line.inputHighpass;
  // Low-pass only: the high-pass sections keep their coefficients, and nothing loses history.
  line.designFilters(0, 500.0, 44100.0);
  EXPECT_EQ(line.filterType, 0);
  EXPECT_EQ(line.inputHighpass.b0, before.b0);
  EXPECT_EQ(line.inputHighpass.a1, before.a1);
  EXPECT_EQ(line.inputHighpass.y1, before.y1);
  EXPECT_NE(line.inputLowpass.y1, 0.0);
  const double x1 = line.inputLowpass.x1, y1 = line.inputLowpass.y1, y2 = line.inputLowpass.y2;
  // A second low-pass redesign, from 500 to 800 Hz, must leave x1, y1 and y2 exactly as they were.
  line.designFilters(0, 800.0, 44100.0);
  EXPECT_EQ(line.inputLowpass.x1, x1);
  EXPECT_EQ(line.inputLowpass.y1, y1);
  EXPECT_EQ(line.inputLowpass.y2, y2);
}
