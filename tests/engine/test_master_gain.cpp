#include "engine/MasterGain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The gains of one block of Note Mode M, read back without delay.
std::vector<double> renderUndelayed(MasterGain& gain, MidiMatrix& matrix, int count) {
  gain.setDelay(0, count);
  gain.renderBlock(count, 44100.0, 1.0, true, {}, matrix);
  std::vector<double> out(count);
  for (double& g : out) g = gain.read();
  return out;
}
} // namespace

// The note handlers' trigger starts the master envelope at its own sample: one within the block
// there, one placed beyond it (a note whose row the engine rendered ahead) in the next block.
TEST(MasterGain, TriggerStartsTheEnvelopeAtItsSample) {
  struct Case {
    int position;
    int block; // the block it sounds in
    int at;    // its first gain above zero, within that block
  };
  for (const Case c : {Case{100, 0, 100}, Case{300, 1, 44}}) {
    MasterGain gain;
    MidiMatrix matrix;
    gain.envelope.power = true;
    gain.trigger = {MasterTrigger::kAttack, c.position};
    for (int block = 0; block <= c.block; ++block) {
      const std::vector<double> out = renderUndelayed(gain, matrix, 256);
      const auto first = std::find_if(out.begin(), out.end(), [](double g) { return g > 0.0; });
      const int heard = first == out.end() ? -1 : static_cast<int>(first - out.begin());
      EXPECT_EQ(heard, block == c.block ? c.at : -1) << "trigger at " << c.position << ", block " << block;
    }
  }
}

// What the master amp routing slots add comes from the history of the modulation sources, as far
// back as the block is long; Note Mode P keeps the gain silent until the master envelope sounds.
TEST(MasterGain, RoutedSourcesComeFromTheHistory) {
  MasterGain gain;
  MidiMatrix matrix;
  std::array<EnvelopeGenerator, 4> envelopes;
  std::array<LfoGenerator, 4> lfos;
  lfos[2].output.fill(0.5);
  const std::array<RoutedSource, 2> routes = {RoutedSource{6, 0.5}, RoutedSource{}};
  gain.setDelay(0, 400);
  for (bool sounding : {false, true}) {
    if (sounding) {
      gain.envelope.power = true;
      gain.envelope.setStage(EnvelopeGenerator::kAttack);
    }
    gain.appendHistory(envelopes, lfos, 20); // the control samples of a block of 400
    gain.renderBlock(400, 44100.0, 0.25, false, routes, matrix);
    for (int i = 0; i < 400; ++i) ASSERT_DOUBLE_EQ(gain.read(), sounding ? 0.25 + 0.5 * 0.5 : 0.0) << i;
  }
}

// A host block longer than those before it finds room in the master gain's delay line: every gain
// comes out exactly the delay after it went in. (The line was sized for the block of the last
// latency change; a longer block overwrote gains not yet read.)
TEST(MasterGain, DelayMakesRoomForALongerBlock) {
  MasterGain gain;
  const int roundTrip = 600; // host samples, as the aligner works it out for blocks of 64
  gain.followDelay(roundTrip, 64);
  const int delay = gain.writePos - static_cast<int>(gain.readPos);
  double written = 0.0, firstRead = -1.0;
  bool inOrder = true;
  double expected = 0.0;
  for (int count : {64, 64, 1024, 64, 2048, 2048, 64}) {
    gain.followDelay(roundTrip, count);
    for (int i = 0; i < count; ++i) gain.write(++written);
    for (int i = 0; i < count; ++i) {
      const double g = gain.read();
      if (g != 0.0 && firstRead < 0.0) expected = firstRead = g;
      if (firstRead >= 0.0) inOrder = inOrder && g == expected++;
    }
  }
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(firstRead, 1.0);
  EXPECT_EQ(delay, roundTrip);
}


TEST(MasterGain, DelayGrowsKeepingOrderFromTheReadPosition) {
  MasterGain gain;
  gain.setDelay(270, 512);
  const int capacity = gain.capacity();
  for (int i = 0; i < 300; ++i) gain.read();
  for (int i = 0; i < capacity; ++i) gain.write(i);
  gain.setDelay(2000, 512);
  EXPECT_EQ(gain.capacity(), 2513);
  // The sample that sat at the read position comes out first.
  double first = gain.read();
  double second = gain.read();
  EXPECT_EQ(second - first, 1.0);
  EXPECT_EQ(gain.writePos, 2000);
}

// A latency that grows while a note holds keeps its level: the new stretch of the delay repeats
// the last gain instead of playing stale (here never written, silent) slots.
TEST(MasterGain, GrowingDelayHoldsTheLastGain) {
  for (int grownTo : {500, 5000}) { // within the capacity, and beyond it
    MasterGain gain;
    gain.setDelay(270, 512);
    for (int i = 0; i < 1024; ++i) {
      gain.write(0.8);
      gain.read();
    }
    gain.setDelay(grownTo, 512);
    double lowest = 1.0;
    for (int block = 0; block < 20; ++block)
      for (int i = 0; i < 512; ++i) {
        gain.write(0.8);
        lowest = std::min(lowest, gain.read());
      }
    EXPECT_EQ(lowest, 0.8) << grownTo;
  }
}

// A block's gains applied at once scale the read-out as next() does sample by sample, in Note Mode
// M and P, across the delay line's end.
TEST(MasterGain, AppliedGainsAreTheNextGains) {
  for (bool mono : {true, false}) {
    MasterGain gain;
    MidiMatrix matrix;
    gain.envelope.power = true;
    gain.envelope.amount = 0.8;
    gain.trigger = {MasterTrigger::kAttack, 10};
    for (int block = 0; block < 12; ++block) {
      const int count = 100 + 97 * block % 500;
      gain.followDelay(270 + 31 * block % 200, count);
      gain.renderBlock(count, 48000.0, 0.6, mono, {}, matrix);
      MasterGain sampleBySample = gain;
      std::vector<double> applied(count), expected(count);
      for (int i = 0; i < count; ++i) applied[i] = expected[i] = 0.25 + 0.001 * i;
      gain.applyGains(count, 2.0, applied.data());
      for (double& v : expected) v *= sampleBySample.next() * 2.0;
      ASSERT_EQ(applied, expected) << "mono " << mono << ", block " << block;
      ASSERT_EQ(gain.readPos, sampleBySample.readPos);
    }
  }
}

// Every gain a block writes is the level plus the routed history plus the "Amp" row's cell at the
// hardware position, shaped by the envelope (Note Mode M) or silent until it sounds (Note Mode P),
// within 0..1: at host rates above and below the hardware's, with and without routing slots, an
// "Amp" row that changes inside the block and levels that clamp at both ends, for blocks that are
// not a multiple of four and that cross the delay line's end.
TEST(MasterGain, BlockGainsFollowTheirSourcesSampleBySample) {
  struct Case {
    double rate;
    bool mono;
    bool routed;
    double amplitude;
  };
  for (const Case c : {Case{48000, true, false, 0.7}, Case{48000, false, true, 0.7}, Case{96000, true, true, 1.4},
                       Case{22050, true, true, -0.2}, Case{44100, false, false, 0.3}, Case{48000, false, false, 1.2}}) {
    MasterGain gain;
    MidiMatrix matrix;
    matrix.setSource(MidiMatrix::kAmp, MidiMatrix::kVelocity);
    matrix.setAmount(MidiMatrix::kAmp, 50);
    gain.envelope.power = true;
    gain.envelope.attack = 0.002;
    gain.envelope.setStage(EnvelopeGenerator::kAttack);
    std::array<EnvelopeGenerator, 4> envelopes;
    std::array<LfoGenerator, 4> lfos;
    for (int k = 0; k < 40; ++k) {
      envelopes[1].output[k] = 0.02 * k;
      lfos[3].output[k] = k % 3 == 0 ? -0.9 : 0.45;
    }
    const std::array<RoutedSource, 2> routes = c.routed ? std::array<RoutedSource, 2>{RoutedSource{1, 0.75}, RoutedSource{7, -0.5}}
                                                        : std::array<RoutedSource, 2>{};
    const int count = 203;
    for (int block = 0; block < 6; ++block) {
      gain.appendHistory(envelopes, lfos, 40);
      matrix.postEvent(MidiMatrix::kVelocity, 0, 17 * block + 5, 0.9 - 0.4 * block);
      matrix.postEvent(MidiMatrix::kVelocity, 0, 120 + block, 0.1 * block);
      const int32_t at = gain.writePos;
      const int historyAt = gain.historyWriteIndex;
      gain.renderBlock(count, c.rate, c.amplitude, c.mono, routes, matrix);

      const double* row = matrix.entry(MidiMatrix::kAmp).valueRow.data();
      const double hardwarePerHost = 44100.0 / c.rate;
      const int rowLength = std::clamp(static_cast<int>(std::ceil(count * hardwarePerHost)) + 1, 1, MidiMatrix::kRowLength);
      const double step = 2205.0 / c.rate;
      double historyPos = historyAt - count * step;
      if (historyPos < 0) historyPos += MasterGain::kHistoryLength;
      for (int i = 0; i < count; ++i) {
        const int h = static_cast<int>(historyPos);
        double g = c.amplitude + (c.routed ? 0.0 + 0.75 * gain.modulationHistory[1][h] - 0.5 * gain.modulationHistory[7][h] : 0.0);
        g += row[std::min(static_cast<int>(i * hardwarePerHost), rowLength - 1)];
        if (c.mono)
          g = std::clamp(g * gain.envelope.output[i], 0.0, 1.0);
        else
          g = gain.envelope.output[0] == 0.0 ? 0.0 : std::clamp(g, 0.0, 1.0);
        ASSERT_EQ(gain.delayLine[(at + i) % gain.capacity()], g) << "rate " << c.rate << ", block " << block << ", " << i;
        historyPos += step;
        if (historyPos >= MasterGain::kHistoryLength) historyPos -= MasterGain::kHistoryLength;
      }
    }
  }
}
