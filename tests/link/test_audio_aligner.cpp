#include "link/AudioAligner.h"
#include "link/InterpolationKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {
// The link's rings as a streaming link leaves them: a sample ring, the frames queued, the engine's
// lead.
struct Ring {
  std::vector<int32_t> samples = std::vector<int32_t>(16384, 0);
  int32_t frameRead = 0;
  int32_t frameWrite = 0;
  bool resending = false;
  double controlAhead = 0.0;
  AlignerLinkState state(int32_t writeIndex) {
    AlignerLinkState s;
    s.sampleRing = samples.data();
    s.sampleRingLength = static_cast<int32_t>(samples.size());
    s.position.sampleWriteIndex = writeIndex;
    s.position.frameReadIndex = frameRead;
    s.position.resending = resending;
    s.frameWriteIndex = frameWrite;
    s.frameCount = 32;
    s.streaming = true;
    s.controlAhead = controlAhead;
    return s;
  }
  // The same rings while nothing streams: only the buffering demand is worked out.
  AlignerLinkState idle(int32_t writeIndex) {
    AlignerLinkState s = state(writeIndex);
    s.streaming = false;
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

// The first block of a streaming link places the read position and the queued frames at their
// targets: the round trip is then its target, and packets and blocks that follow leave it alone.
TEST(AudioAligner, PlacesTheRoundTripAtItsTargetAndLeavesItThere) {
  AudioAligner aligner;
  Ring ring;
  aligner.readPosition = 3000;
  ring.frameWrite = 7;
  ring.controlAhead = 2.5; // 50 hardware samples
  const AlignResult placed = alignBlock(aligner, 512, ring.state(8000));
  EXPECT_EQ(aligner.audioTarget, 600 + 12 + 120 + AudioAligner::kLinkLateness);
  EXPECT_EQ(aligner.frameTarget, 2);
  EXPECT_DOUBLE_EQ(aligner.readPosition, 8000 - (aligner.audioTarget - 120 + 50));
  EXPECT_EQ(placed.skipFrames, 5);
  EXPECT_EQ(placed.holdFrames, 0);
  EXPECT_DOUBLE_EQ(aligner.roundTrip(), aligner.roundTripTarget);
  EXPECT_DOUBLE_EQ(aligner.roundTripTarget,
                   aligner.audioTarget + 2 * 120 + AudioAligner::kUnitDelay + AudioAligner::kInterpolationLag);
  EXPECT_TRUE(aligner.crossfadeRunning());
  EXPECT_EQ(aligner.placements(), 1);

  // The link drops the five frames and a packet arrives, moving 120 samples from the frames to the
  // buffered audio: the round trip stands.
  ring.frameRead = 5 + 1;
  const double read = aligner.readPosition;
  const AlignResult next = alignBlock(aligner, 512, ring.state(8000 + 120));
  EXPECT_EQ(aligner.placements(), 1);
  EXPECT_EQ(aligner.readPosition, read);
  EXPECT_EQ(next.skipFrames + next.holdFrames, 0);
}

// The read position and the frames are placed again when the audio would run dry, when the frames
// ran dry (the link sends its newest frame again), when the round trip moved by itself and when
// the targets moved; the frames then go back to their target, dropped or held.
TEST(AudioAligner, PlacesAgainWhenEitherSideRunsDryOrTheRoundTripMoves) {
  struct Case {
    const char* what;
    double read;      // read position, write index 8000
    int32_t queued;   // frames queued
    bool resending;
    int32_t skip, hold; // what the placement asks of the link and the engine
  };
  // Blocks of 512: the buffered audio's target is 864. After the first placement (read position
  // at 8000 - 744, two frames) the round trip holds for any state with the same sum.
  const Case cases[] = {
      {"the audio runs dry", 8000 - 500, 6, false, 4, 0},
      {"the frames ran dry", 8000 - 984, 1, true, 0, 1},
      {"the round trip grew (a frame sent twice)", 8000 - 864, 2, false, 0, 0},
  };
  for (const Case& c : cases) {
    AudioAligner aligner;
    Ring ring;
    ring.frameWrite = 2;
    alignBlock(aligner, 512, ring.state(8000));
    ASSERT_EQ(aligner.placements(), 1);
    aligner.readPosition = c.read;
    ring.frameWrite = c.queued;
    ring.resending = c.resending;
    const AlignResult again = alignBlock(aligner, 512, ring.state(8000));
    EXPECT_EQ(aligner.placements(), 2) << c.what;
    EXPECT_EQ(again.skipFrames, c.skip) << c.what;
    EXPECT_EQ(again.holdFrames, c.hold) << c.what;
    EXPECT_DOUBLE_EQ(aligner.readPosition, 8000 - (aligner.audioTarget - 120)) << c.what;
  }
  // Without a stream there is nothing to place; the next stream is placed anew.
  AudioAligner aligner;
  Ring ring;
  AlignerLinkState idle = ring.state(8000);
  idle.streaming = false;
  aligner.readPosition = 1234;
  alignBlock(aligner, 512, idle);
  EXPECT_EQ(aligner.placements(), 0);
  EXPECT_EQ(aligner.readPosition, 1234);
}

// The targets: the largest recent block rounded up to whole packets (a host whose blocks vary a
// little keeps them), the frames for the host's measured lateness (three late blocks in 64 are
// stalls, a fourth is its rhythm), more room in both for jumps alone, and a fixed latency from the
// settings as the round trip when it leaves room.
TEST(AudioAligner, TargetsFollowTheBlockTheHostsRhythmAndTheSettings) {
  const double nominal = 256.0 / 44100.0;
  for (int late : {3, 4}) {
    AudioAligner aligner;
    aligner.setClock(fakeClock);
    Ring ring;
    aligner.readPosition = 10000 - 900;
    ring.frameWrite = 2;
    // Nothing is read and nothing arrives here: with the engine a packet ahead the level sits at its
    // target once placed, so the late blocks (stalls) leave it where it is.
    ring.controlAhead = 6.0;
    for (int block = 0; block < AudioAligner::kFirstLatenessBlocks; ++block) {
      fakeNow += static_cast<int64_t>((nominal + (block % 10 == 5 && block / 10 < late ? 0.004 : 0.0)) * 1e7);
      alignBlock(aligner, block % 2 ? 230 : 256, ring.state(10000));
    }
    EXPECT_EQ(aligner.audioTarget, 360 + 12 + 120 + AudioAligner::kLinkLateness) << late;
    EXPECT_EQ(aligner.frameTarget, late == 3 ? 2 : 4) << late; // 4 ms late: 176 samples, two more frames
    // A target that grew waits for either side to run dry before it moves the round trip.
    EXPECT_EQ(aligner.placements(), 1) << late;
  }
  AudioAligner jumps;
  jumps.smooth = false;
  Ring ring;
  alignBlock(jumps, 256, ring.state(10000));
  EXPECT_EQ(jumps.audioTarget, 360 + 12 + 120 + AudioAligner::kLinkLateness + 120);
  EXPECT_EQ(jumps.frameTarget, 3);

  AudioAligner fixed;
  fixed.fixedLatency = 1;
  fixed.latency = 2050;
  fixed.eventDelay = 120;
  alignBlock(fixed, 256, ring.state(10000));
  EXPECT_DOUBLE_EQ(fixed.roundTripTarget, 2050 - OutputFilter::kGroupDelay - 120);
  fixed.latency = 300; // too short to reach: the least round trip stands
  alignBlock(fixed, 256, ring.state(10000));
  EXPECT_DOUBLE_EQ(fixed.roundTripTarget, 624 + 240 + AudioAligner::kUnitDelay + AudioAligner::kInterpolationLag);
}

// The host is told the round trip with the wait of a queued event (without it in Live Mode, where a
// note also skips the queued frames), changed only when it moves; a fixed latency is never changed.
// The master gain's delay follows the round trip alone.
TEST(AudioAligner, ReportsTheRoundTripItPlaced) {
  AudioAligner aligner;
  aligner.setHostRate(48000.0);
  aligner.eventDelay = 131 * 44100.0 / 48000.0;
  Ring ring;
  alignBlock(aligner, 235.2, ring.state(8000));
  const double r = aligner.roundTrip();
  EXPECT_TRUE(aligner.updateLatency(256));
  EXPECT_EQ(aligner.latency, std::trunc(r * 48000.0 / 44100.0) + 131);
  EXPECT_EQ(aligner.gainDelay(), static_cast<int>(r * 48000.0 / 44100.0));
  EXPECT_FALSE(aligner.updateLatency(256));
  EXPECT_TRUE(aligner.updateLatency(0));
  EXPECT_EQ(aligner.latency, std::trunc((r - 120 * (aligner.frameTarget - 1)) * 48000.0 / 44100.0));

  AudioAligner fixed;
  fixed.fixedLatency = 1;
  fixed.latency = 300;
  alignBlock(fixed, 512, ring.state(8000));
  for (int count : {0, 64, 4096}) EXPECT_FALSE(fixed.updateLatency(count));
  EXPECT_EQ(fixed.latency, 300);
}

// A stall (here the host's block 3 ms late, while the link took one packet more) does not steer
// the read step: the loop waits a tenth of a second, and the level the stall left a packet above
// its target is placed anew at once instead of being steered away at the loop's limit for
// seconds. A stall that left the level where it was places nothing.
TEST(AudioAligner, AStallIsWaitedOutAndALevelItMovedIsPlacedAnew) {
  for (bool shifted : {true, false}) {
    AudioAligner aligner;
    aligner.setClock(fakeClock);
    Ring ring;
    ring.frameWrite = 2;       // the frames' target
    ring.controlAhead = 3.0;   // 60 hardware samples
    constexpr int h = 240;     // two packets a block at 44.1 kHz
    constexpr int64_t kBlockTime = h * 10000000LL / 44100;
    int32_t w = 8000;
    fakeNow = 1000000000;
    // Each block: two packets arrive and two frames go out, the last packet 60 samples before the
    // block starts, so the level (buffered audio and what arrived since) sits at its target.
    auto block = [&](int packets, int64_t late) {
      fakeNow += kBlockTime + late;
      w = (w + 120 * packets) % 16384;
      ring.frameRead += packets;
      AlignerLinkState link = ring.state(w);
      link.position.packetTime = fakeNow - 60 * 10000000LL / 44100;
      const AlignResult r = alignBlock(aligner, h, link);
      ring.frameRead += r.skipFrames;
      ring.frameWrite += 2 + r.holdFrames;
      aligner.readPosition = std::fmod(aligner.readPosition + h, 16384.0);
    };
    block(0, 0);
    for (int i = 0; i < 400; ++i) block(2, 0);
    ASSERT_EQ(aligner.placements(), 1);
    const double correction = aligner.readCorrection();
    ASSERT_NEAR(correction, 0.0, 1e-6);

    block(shifted ? 3 : 2, 30000); // 3 ms late
    for (int i = 0; i < 17; ++i) block(2, 0); // 0.09 s: still waiting
    EXPECT_EQ(aligner.placements(), 1) << shifted;
    EXPECT_EQ(aligner.readCorrection(), correction) << shifted;
    for (int i = 0; i < 100; ++i) block(2, 0);
    EXPECT_EQ(aligner.placements(), shifted ? 2 : 1) << shifted;
    EXPECT_NEAR(aligner.readCorrection(), correction, 1e-6) << shifted;
  }
}

TEST(AudioAligner, CrossfadeRunsSineShapedAcrossBlocks) {
  AudioAligner aligner;
  Ring ring;
  const int target = 8000 - (600 + 12 + AudioAligner::kLinkLateness); // where the placement reads
  ring.samples[7898] = 0; // the interpolator's output lags its read position by two samples
  ring.samples[target + 64 - 2] = 1 << 30; // 0.25 of full scale
  aligner.readPosition = 7900;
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
      aligner.readPosition = start - 40 * advance;
      std::vector<double> out;
      for (int i = 0; i < 40; ++i, aligner.readPosition += advance)
        out.push_back(kernel.interpolate(ring.samples.data(), 16384, aligner.readPosition));
      alignOne(aligner, 512, ring.state(8000));
      for (int i = 0; i < 100; ++i, aligner.readPosition += advance)
        out.push_back(aligner.crossfadeRunning() ? aligner.nextCrossfadeValue()
                                                 : kernel.interpolate(ring.samples.data(), 16384, aligner.readPosition));
      for (int i : {40, 40 + AudioAligner::kCrossfadeLength})
        EXPECT_LT(std::fabs(out[i] - out[i - 1]), 1.5 * ownStep) << rate << " Hz, sample " << i << " from " << start;
    }
  }
}

// The buffering demand (the rings' size): the largest of the last 128 blocks times the measured
// jitter factor, never below six packets, and room for the buffered audio and a late block.
TEST(AudioAligner, DemandFollowsTheLargestRecentBlockAndTheMeasuredJitter) {
  AudioAligner aligner;
  aligner.setClock(fakeClock);
  Ring ring;
  const double nominal = 512.0 / 44100.0;
  for (int block = 0; block < 512; ++block) {
    fakeNow += static_cast<int64_t>(nominal * (block == 100 ? 1.4 : 1.0) * 1e7);
    alignOne(aligner, 512, ring.idle(10000));
  }
  EXPECT_NEAR(aligner.jitterFactor, 1.9, 1e-3);
  EXPECT_EQ(alignOne(aligner, 512, ring.idle(10000)),
            static_cast<int>(std::max(512 * aligner.jitterFactor, aligner.audioTarget + aligner.hostLateness + 240)));

  AudioAligner small;
  EXPECT_EQ(alignOne(small, 64, ring.idle(10000)), AudioAligner::kLinkMargin); // 5 x 120 before any measurement

  AudioAligner varying;
  EXPECT_EQ(alignOne(varying, 300, ring.idle(10000)), 1500);
  for (int block = 0; block < 127; ++block)
    ASSERT_EQ(alignOne(varying, block % 2 ? 150 : 250, ring.idle(10000)), 1500) << block;
  EXPECT_EQ(alignOne(varying, 150, ring.idle(10000)), 1250);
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

// Every output is the sum c[0] x[i] + c[1] x[i - 1] + ... in that order, whatever the blocks: a
// whole run, blocks of 37 and blocks longer than the filter's inner chunk give the same bits.
TEST(OutputFilter, HistoryContinuesAcrossBlocks) {
  constexpr int kLength = 700;
  std::vector<double> in(kLength);
  for (int i = 0; i < kLength; ++i) in[i] = std::sin(i * 0.3) + (i % 7 == 0);
  OutputFilter reference;
  reference.build(44100);
  std::vector<double> expected(kLength);
  for (int i = 0; i < kLength; ++i) {
    double acc = 0.0;
    for (int k = 0; k < OutputFilter::kTaps; ++k) acc += reference.coefficients()[k] * (i >= k ? in[i - k] : 0.0);
    expected[i] = acc;
  }
  // On a processor with fused multiply-add each product joins its sum with one rounding instead of
  // two: the outputs may then differ from the plain sum by rounding only, some 1e-15 of full
  // scale (the input's peak is 2); a tap lost or misplaced would be off by 1e-4 or more. Whatever
  // the blocks, the filter gives the same bits.
  std::vector<double> whole;
  for (int block : {kLength, 37, 300, 1}) {
    OutputFilter f;
    f.build(44100);
    f.reset();
    std::vector<double> out(kLength);
    for (int start = 0; start < kLength; start += block) f.process(std::min(block, kLength - start), in.data() + start, out.data() + start);
    for (int i = 0; i < kLength; ++i) ASSERT_NEAR(out[i], expected[i], 1e-12) << "block " << block << ", sample " << i;
    if (whole.empty()) whole = out;
    EXPECT_EQ(out, whole) << "block " << block;
  }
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

TEST(InterpolationKernel, RunGivesEachPositionsValueAlone) {
  // Runs that start at the ring's first samples, in its middle, a rounding short of a power of two
  // (where adding a whole tap offset rounds) and near its end (crossing it), at steps of the
  // resampling rates up and down: every value equals the single position's bit for bit.
  std::vector<int32_t> ring(4096);
  uint32_t state = 1;
  for (int32_t& v : ring) v = static_cast<int32_t>(state = state * 1664525u + 1013904223u);
  InterpolationKernel kernel;
  kernel.build(48000);
  for (double step : {44100.0 / 48000.0, 44100.0 / 22050.0, 1.0}) {
    for (double start : {0.0, 3.999, 4.0, 1020.123456789, std::nextafter(2048.0, 0.0), 4000.5, 4093.9}) {
      double x = start, single = start;
      std::vector<double> run(301);
      kernel.interpolateRun(ring.data(), 4096, x, step, 301, run.data());
      for (int i = 0; i < 301; ++i) {
        ASSERT_EQ(run[i], kernel.interpolate(ring.data(), 4096, single)) << step << " " << start << " " << i;
        InterpolationKernel::advance(single, step, 4096);
      }
      EXPECT_EQ(x, single);
    }
  }
}
