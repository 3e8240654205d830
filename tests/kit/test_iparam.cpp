#include "kit/IParam.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(IParam, UndeclaredKeepsKitDefaults) {
  IParam p;
  EXPECT_EQ(p.kind(), IParam::Kind::none);
  EXPECT_EQ(p.value(), 0.0);
  EXPECT_EQ(p.minimum(), 0.0);
  EXPECT_EQ(p.maximum(), 1.0);
  EXPECT_EQ(p.step(), 1.0);
  EXPECT_EQ(p.shape(), 1.0);
  EXPECT_TRUE(p.automatable());
  EXPECT_EQ(p.name(), "");
}

TEST(IParam, NormalisedMappingFollowsShape) {
  IParam time;
  time.initDouble("Filter Attack", 0, 0, 10, 0.01, "Sec", 3);
  time.setNormalized(0.5);
  EXPECT_DOUBLE_EQ(time.value(), 1.25);
  EXPECT_NEAR(time.getNormalized(), 0.5, 1e-12);

  IParam partial;
  partial.initDouble("Oscillator 1 Partial 1", -70, -70, 0, 0.01, "dB", 0.5);
  partial.setNormalized(0.5);
  EXPECT_NEAR(partial.value(), -70 + std::sqrt(0.5) * 70, 1e-12);
  EXPECT_NEAR(partial.value(), -20.5, 0.05);
}

TEST(IParam, EnumFloorsWhileIntRounds) {
  IParam e, i;
  e.initEnum("Delay Length", 5, 12);
  i.initInt("Twelve", 0, 0, 11);
  e.setNormalized(0.99);
  i.setNormalized(0.99);
  EXPECT_EQ(e.value(), 10);
  EXPECT_EQ(i.value(), 11);
}

// Hosts keep normalised values in single precision: a step's value rounded to a float, a hair
// below the step, still selects it, while anything further below is floored as before.
TEST(IParam, EnumTakesTheStepAFloatRoundedValueMeans) {
  IParam source, rate;
  source.initEnum("M. Pitch Source", 1, 124);
  rate.initDouble("LFO 1 Rate", 0.01, 0.01, 100, 0.01, "Hz", 2);
  rate.initEnum("LFO 1 Rate", 0, 12); // the synced form keeps shape 2
  struct Case {
    IParam* param;
    double normalized;
    double value;
  };
  const float oneStep = 1.0f / 123.0f; // below 1/123 as a double
  const Case cases[] = {
      {&source, oneStep, 1},
      {&source, double(float(7.0 / 123.0)), 7},
      {&source, 1.0 / 123.0 - 1e-6, 0},
      {&source, double(float(122.0 / 123.0)), 122},
      {&rate, double(float(std::sqrt(5.0 / 11.0))), 5},
      {&rate, std::sqrt(5.0 / 11.0) - 1e-6, 4},
  };
  ASSERT_LT(double(oneStep), 1.0 / 123.0);
  for (const Case& c : cases) EXPECT_EQ(c.param->fromNormalized(c.normalized), c.value) << c.normalized;
}

TEST(IParam, ValuesAboveRangeAreLimitedBothWays) {
  IParam p;
  p.initDouble("Level", 50, 0, 100, 0.01, "%");
  EXPECT_EQ(p.toNormalized(150), 1.0);
  EXPECT_EQ(p.toNormalized(-3), 0.0);
  EXPECT_EQ(p.fromNormalized(1.0), 100.0);
  // A range narrower than one step is widened to minimum + step.
  IParam narrow;
  narrow.initDouble("Narrow", 0, 0, 0, 0.5);
  EXPECT_EQ(narrow.maximum(), 0.5);
}

TEST(IParam, DisplayPrecisionComesFromStep) {
  struct Case { double step; int precision; };
  for (Case c : {Case{0.01, 2}, Case{0.001, 3}, Case{0.1, 1}, Case{1, 0}, Case{1e-9, 6}}) {
    IParam p;
    p.initDouble("x", 0, 0, 1, c.step);
    EXPECT_EQ(p.displayPrecision(), c.precision) << c.step;
  }
}

TEST(IParam, ValueTextUsesDisplayTextsThenPrecision) {
  IParam b;
  b.initBool("Power", true);
  EXPECT_EQ(b.valueText(), "on");
  IParam cutoff;
  cutoff.initDouble("Delay Filter Cutoff", 4000, 20, 20000, 0.01, "Hz", 3);
  EXPECT_EQ(cutoff.valueText(), "4000.00");
  IParam semi;
  semi.initInt("Semi", -3, -24, 24, "Semi");
  EXPECT_EQ(semi.valueText(), "-3");
  semi.setNegateDisplay(true);
  EXPECT_EQ(semi.valueText(), "3");
}

TEST(IParam, RedeclarationKeepsNormalisedValue) {
  IParam rate;
  rate.initDouble("LFO 1 Rate", 0.01, 0.01, 100, 0.01, "Hz", 2);
  rate.set(25.0);
  EXPECT_NEAR(rate.getNormalized(), 0.5, 1e-3);
  // The enum declaration gives no shape, so shape 2 stays: 0.5 -> 0.25 x 11 = 2.75 -> 2.
  rate.redeclareKeepingNormalized([](IParam& p) { p.initEnum("LFO 1 Rate", 0, 12); });
  EXPECT_EQ(rate.kind(), IParam::Kind::enumeration);
  EXPECT_EQ(rate.value(), 2.0);
  // Back to the Hz form: the double declaration keeps the kind set before.
  rate.redeclareKeepingNormalized([](IParam& p) { p.initDouble("LFO 1 Rate", 0.01, 0.01, 100, 0.01, "Hz", 2); });
  EXPECT_EQ(rate.kind(), IParam::Kind::enumeration);
  EXPECT_NEAR(rate.value(), 0.01 + 2.0 / 11.0 * 99.99, 0.01);
}
