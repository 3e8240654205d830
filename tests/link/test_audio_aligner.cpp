#include "link/AudioAligner.h"
#include "link/InterpolationKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {
struct Ring {
  std::vector<int32_t> samples = std::vector<int32_t>(16384, 0);
  double readPosition = 0.0;
  int32_t frameRead = 0;
  int32_t frameWrite = 0;
  AlignerLinkState state(int32_t writeIndex) {
    AlignerLinkState s;
    s.sampleRing = samples.data();
    s.sampleRingLength = static_cast<int32_t>(samples.size());
    s.position.sampleWriteIndex = writeIndex;
    s.sampleReadPosition = &readPosition;
    s.position.frameReadIndex = frameRead;
    s.frameWriteIndex = frameWrite;
    s.frameCount = 32;
    return s;
  }
};

// One block as the plug-in's cycle runs it: its size noted, then the alignment.
AlignResult alignBlock(AudioAligner& aligner, double h, const AlignerLinkState& link) {
  aligner.noteBlockSize(h);
  return aligner.alignBlock(h, link);
}
int alignOne(AudioAligner& aligner, double h, const AlignerLinkState& link) { return alignBlock(aligner, h, link).demand; }

int64_t fakeNow = 0;
int64_t fakeClock() { return fakeNow; }

double gainDb(const OutputFilter& f, double frequency, double rate) {
  std::complex<double> sum = 0;
  for (int n = 0; n < OutputFilter::kTaps; ++n)
    sum += f.coefficients()[n] * std::polar(1.0, -2 * std::numbers::pi * frequency / rate * n);
  return 20 * std::log10(std::abs(sum));
}
} // namespace

TEST(AudioAligner, RunningDryJumpsToTheTargetBehindTheWriteIndex) {
  AudioAligner aligner;
  Ring ring;
  ring.readPosition = 7900; // 100 samples buffered, a 512-sample block needs 524
  int margin = alignOne(aligner, 512, ring.state(8000));
  EXPECT_EQ(margin, 2560);
  EXPECT_DOUBLE_EQ(ring.readPosition, 8000 - 2432);
  EXPECT_TRUE(aligner.crossfadeRunning());
}

TEST(AudioAligner, TooMuchBufferedJumpsForwardAndNormalMarginStays) {
  AudioAligner aligner;
  Ring ring;
  ring.readPosition = 10000 - 4352; // exactly 1.5 x margin + h buffered: too much
  alignOne(aligner, 512, ring.state(10000));
  EXPECT_DOUBLE_EQ(ring.readPosition, 10000 - 2432);
  AudioAligner steady;
  Ring ok;
  ok.readPosition = 10000 - 3000;
  alignOne(steady, 512, ok.state(10000));
  EXPECT_DOUBLE_EQ(ok.readPosition, 7000);
  EXPECT_FALSE(steady.crossfadeRunning());
  // The read position wraps: target behind a write index near the ring's start.
  AudioAligner wrapped;
  Ring w;
  w.readPosition = 50;
  alignOne(wrapped, 512, w.state(100));
  EXPECT_DOUBLE_EQ(w.readPosition, 16384 + 100 - 2432);
}

TEST(AudioAligner, CrossfadeRunsSineShapedAcrossBlocks) {
  AudioAligner aligner;
  Ring ring;
  ring.samples[7898] = 0; // the interpolator's output lags its read position by two samples
  ring.samples[8000 - 2432 + 64 - 2] = 1 << 30; // 0.25 of full scale
  ring.readPosition = 7900;
  alignOne(aligner, 512, ring.state(8000));
  std::vector<double> values;
  for (int block = 0; block < 2; ++block)
    for (int i = 0; i < 32 && aligner.crossfadeRunning(); ++i) values.push_back(aligner.nextCrossfadeValue());
  ASSERT_EQ(values.size(), 64u);
  EXPECT_FALSE(aligner.crossfadeRunning());
  EXPECT_DOUBLE_EQ(values[0], 0.0);
  EXPECT_NEAR(values[32], 0.125, 1e-12); // half way at the start of the second 32-sample block
  for (int i = 1; i < 64; ++i) EXPECT_GT(values[i], values[i - 1]);
  EXPECT_LT(values[63], 0.25);
}

// Read out as the plug-in does (interpolated ring, or the crossfade while it runs), a jump leaves
// no step at either end of the ramp larger than the wave's own steps at any host rate.
TEST(AudioAligner, CrossfadeJoinsTheWaveAtBothEnds) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    AudioAligner aligner;
    aligner.setHostRate(rate);
    InterpolationKernel kernel;
    kernel.build(rate);
    Ring ring;
    // A 300 Hz triangle at half scale, continuous around the whole ring.
    const double period = 44100.0 / 300.0;
    for (size_t i = 0; i < ring.samples.size(); ++i) {
      const double phase = std::fmod(i / period, 1.0);
      ring.samples[i] = static_cast<int32_t>((phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase) * (1 << 30));
    }
    const double advance = 44100.0 / rate;
    const double ownStep = 4 * 0.25 * 300.0 / rate;
    for (double start : {7900.0, 7913.37}) { // running dry, at a whole and a fractional position
      ring.readPosition = start - 40 * advance;
      std::vector<double> out;
      for (int i = 0; i < 40; ++i, ring.readPosition += advance)
        out.push_back(kernel.interpolate(ring.samples.data(), 16384, ring.readPosition));
      alignOne(aligner, 512, ring.state(8000));
      for (int i = 0; i < 100; ++i, ring.readPosition += advance)
        out.push_back(aligner.crossfadeRunning() ? aligner.nextCrossfadeValue()
                                                 : kernel.interpolate(ring.samples.data(), 16384, ring.readPosition));
      for (int i : {40, 40 + AudioAligner::kCrossfadeLength})
        EXPECT_LT(std::fabs(out[i] - out[i - 1]), 1.5 * ownStep) << rate << " Hz, sample " << i << " from " << start;
    }
  }
}

TEST(AudioAligner, BacklogOfUnsentFramesIsCappedAt23) {
  for (int queued : {22, 23}) {
    AudioAligner aligner;
    Ring ring;
    ring.readPosition = 10000 - 3000;
    ring.frameWrite = queued;
    EXPECT_EQ(alignBlock(aligner, 512, ring.state(10000)).skipFrames, queued == 23 ? 22 : 0) << queued;
  }
}

TEST(AudioAligner, JitterFactorFollowsTheMeasuredBlockTiming) {
  AudioAligner aligner;
  aligner.setClock(fakeClock);
  Ring ring;
  const double nominal = 512.0 / 44100.0;
  for (int block = 0; block < 512; ++block) {
    fakeNow += static_cast<int64_t>(nominal * (block == 100 ? 1.4 : 1.0) * 1e7);
    ring.readPosition = 10000 - 3000;
    alignOne(aligner, 512, ring.state(10000));
  }
  EXPECT_NEAR(aligner.jitterFactor, 1.9, 1e-3);
  ring.readPosition = 10000 - 3000;
  EXPECT_EQ(alignOne(aligner, 512, ring.state(10000)), static_cast<int>(512 * aligner.jitterFactor));
}

// Blocks shorter than the unit's packet count as one packet, and the margin never drops below
// six packets however steady the host.
TEST(AudioAligner, SmallBlocksKeepAMarginOfSixPackets) {
  AudioAligner aligner;
  aligner.setClock(fakeClock);
  Ring ring;
  ring.readPosition = 10000 - 500;
  EXPECT_EQ(alignOne(aligner, 64, ring.state(10000)), 720); // six packets over 5 x 120 before any measurement
  for (int block = 1; block < 512; ++block) {
    fakeNow += static_cast<int64_t>(64.0 / 44100.0 * 1e7);
    ring.readPosition = 10000 - 500;
    alignOne(aligner, 64, ring.state(10000));
  }
  EXPECT_NEAR(aligner.jitterFactor, 1.5, 1e-3);
  ring.readPosition = 10000 - 500;
  EXPECT_EQ(alignOne(aligner, 64, ring.state(10000)), AudioAligner::kLinkMargin);
}

// A host whose blocks vary keeps one margin: the largest of its last 128 blocks sets it, and a
// large block stops counting once 128 others have followed.
TEST(AudioAligner, MarginFollowsTheLargestOfTheLast128Blocks) {
  AudioAligner aligner;
  Ring ring;
  ring.readPosition = 10000 - 1000;
  EXPECT_EQ(alignOne(aligner, 300, ring.state(10000)), 1500);
  for (int block = 0; block < 127; ++block) {
    ring.readPosition = 10000 - 1000;
    ASSERT_EQ(alignOne(aligner, block % 2 ? 150 : 250, ring.state(10000)), 1500) << block;
  }
  EXPECT_FALSE(aligner.crossfadeRunning()); // the same margin kept the read position in its window
  EXPECT_EQ(alignOne(aligner, 150, ring.state(10000)), 1250);
}

TEST(AudioAligner, LatencyFollowsBlockSizeAndIgnoresSmallDrift) {
  AudioAligner aligner;
  EXPECT_TRUE(aligner.updateLatency(512));
  EXPECT_EQ(aligner.latency, 962.0); // slack 0 + block + 450
  EXPECT_FALSE(aligner.updateLatency(480)); // 32 samples: below the 50-sample threshold
  EXPECT_TRUE(aligner.updateLatency(0));    // Live Mode: one block less
  EXPECT_EQ(aligner.latency, 450.0);
  aligner.setHostRate(96000.0);
  EXPECT_TRUE(aligner.updateLatency(1024));
  EXPECT_EQ(aligner.latency, 1024 + std::trunc(96000.0 / 44100.0 * 450));

  AudioAligner fixed;
  fixed.fixedLatency = 1;
  fixed.latency = 300;
  for (int count : {0, 64, 4096}) EXPECT_FALSE(fixed.updateLatency(count));
  EXPECT_EQ(fixed.latency, 300);
}

TEST(AudioAligner, GainDelayGrowsKeepingOrderFromTheReadPosition) {
  AudioAligner aligner;
  aligner.setGainDelay(270, 512);
  const int capacity = aligner.gainCapacity();
  for (int i = 0; i < 300; ++i) aligner.readGain();
  for (int i = 0; i < capacity; ++i) aligner.writeGain(i);
  aligner.setGainDelay(2000, 512);
  EXPECT_EQ(aligner.gainCapacity(), 2513);
  // The sample that sat at the read position comes out first.
  double first = aligner.readGain();
  double second = aligner.readGain();
  EXPECT_EQ(second - first, 1.0);
  EXPECT_EQ(aligner.gainWritePos, 2000);
}

// A latency that grows while a note holds keeps its level: the new stretch of the delay repeats
// the last gain instead of playing stale (here never written, silent) slots.
TEST(AudioAligner, GrowingGainDelayHoldsTheLastGain) {
  for (int grownTo : {500, 5000}) { // within the capacity, and beyond it
    AudioAligner aligner;
    aligner.setGainDelay(270, 512);
    for (int i = 0; i < 1024; ++i) {
      aligner.writeGain(0.8);
      aligner.readGain();
    }
    aligner.setGainDelay(grownTo, 512);
    double lowest = 1.0;
    for (int block = 0; block < 20; ++block)
      for (int i = 0; i < 512; ++i) {
        aligner.writeGain(0.8);
        lowest = std::min(lowest, aligner.readGain());
      }
    EXPECT_EQ(lowest, 0.8) << grownTo;
  }
}

TEST(OutputFilter, CutOffFollowsTheHostRate) {
  OutputFilter f;
  f.build(44100);
  double sum = 0;
  for (double c : f.coefficients()) sum += c;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_NEAR(gainDb(f, 1000, 44100), 0.0, 0.01);
  f.build(48000); // cut-off 0.48 x 44100 / 48000 of 48 kHz = 21.17 kHz
  EXPECT_NEAR(gainDb(f, 10000, 48000), 0.0, 0.01);
  EXPECT_NEAR(gainDb(f, 21168, 48000), -6.0, 1.0);
  EXPECT_LT(gainDb(f, 23000, 48000), -40.0);
  f.build(22050); // capped at 0.49 of the rate
  EXPECT_NEAR(gainDb(f, 0.49 * 22050, 22050), -6.0, 1.0);
}

TEST(OutputFilter, HistoryContinuesAcrossBlocks) {
  OutputFilter whole, split;
  whole.build(44100);
  split.build(44100);
  std::vector<double> in(300), a(300), b(300);
  for (int i = 0; i < 300; ++i) in[i] = std::sin(i * 0.3) + (i % 7 == 0);
  const double* ins[2] = {in.data(), in.data()};
  double* outs[2] = {a.data(), a.data()};
  whole.process(300, ins, outs);
  for (int start = 0; start < 300; start += 37) {
    int n = std::min(37, 300 - start);
    const double* i2[2] = {in.data() + start, in.data() + start};
    double* o2[2] = {b.data() + start, b.data() + start};
    split.process(n, i2, o2);
  }
  for (int i = 0; i < 300; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << i;
}

TEST(InterpolationKernel, ReproducesABandLimitedSignalTwoSamplesLate) {
  std::vector<int32_t> ring(4096);
  const double w = 2 * std::numbers::pi * 1000.0 / 44100.0;
  for (int i = 0; i < 4096; ++i) ring[i] = static_cast<int32_t>(std::lround(1e9 * std::sin(w * i)));
  InterpolationKernel kernel;
  kernel.build(48000);
  for (double x : {100.0, 100.25, 1000.5, 2047.9}) {
    double expected = 1e9 * std::sin(w * (x - 2)) / 4294967296.0;
    EXPECT_NEAR(kernel.interpolate(ring.data(), 4096, x), expected, 2e-3 * 1e9 / 4294967296.0) << x;
  }
  // Below 44100 Hz the kernel widens and keeps unit gain with its window centred: a 1 kHz tone
  // keeps its level within 1 dB and DC passes unchanged.
  kernel.build(22050);
  EXPECT_NEAR(kernel.table[4095], 0.5, 1e-3);
  std::vector<int32_t> dc(4096, 1 << 30);
  for (double x : {500.0, 500.5}) EXPECT_NEAR(kernel.interpolate(dc.data(), 4096, x), 0.25, 0.25 * 0.12) << x;
  const double w2 = 2 * std::numbers::pi * 1000.0 / 44100.0;
  for (int i = 0; i < 4096; ++i) ring[i] = static_cast<int32_t>(std::lround(1e9 * std::sin(w2 * i)));
  double peak = 0;
  for (double x = 1000; x < 1100; x += 0.5) peak = std::max(peak, std::fabs(kernel.interpolate(ring.data(), 4096, x)));
  EXPECT_NEAR(20 * std::log10(peak / (1e9 / 4294967296.0)), 0.0, 1.0);
}
