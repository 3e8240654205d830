// A fixed run of parameter changes and MIDI events over 300 blocks; the bytes of representative
// control samples are checked against values worked out here from the engine's formulas.
#include "tests/engine/EnginePlug.h"
#include "tests/engine/FrameDecode.h"
#include "tests/engine/MemoryFrameRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Each block is 512 samples at 44100 Hz. The note starts 256 samples into block 10, and the CC
// changes and note-off fall on the start of their blocks.
constexpr int kBlocks = 300;
constexpr int kFrames = 512;
constexpr int kNoteBlock = 10, kNoteOffset = 256, kFullCcBlock = 100, kHalfCcBlock = 150, kNoteOffBlock = 200;

// 300 converter codes per octave, 440 Hz at code 900: code = 900 − 25 × semitones.
TuningData linearUnit() {
  TuningData d;
  d.pulseWidthRange = 1.0;
  for (int o = 0; o < 3; ++o)
    for (int j = 0; j < TuningData::kSlots; ++j)
      d.table[o][j] = 440.0 * std::exp2((900.0 - 75.0 * j) / 300.0);
  d.pulseWidthLow = 0.1;
  d.pulseWidthRange = 0.8;
  return d;
}

// Mirrors buildRecord's rounding, floor(x + 0.5).
int roundHalfUp(double x) { return int(std::floor(x + 0.5)); }

class GoldenFrames : public ::testing::Test {
protected:
  void SetUp() override {
    e.connect(&ring, nullptr);
    e.setTuning(linearUnit());
    struct Change { int index; double value; };
    const Change changes[] = {
        {param::oscPower(1), 1}, {param::oscWaveform(1), 0}, {param::oscAmplitude(1), 80},
        {param::oscPower(2), 1}, {param::oscWaveform(2), 1}, {param::oscAmplitude(2), 100}, {param::oscSemi(2), 7},
        {param::oscPower(3), 0}, {param::oscWaveform(3), 2},
        {param::kOsc1PulseWidth, 30}, {param::kOsc3RoutingPower, 1}, {param::kOsc3Routing, 2},
        {param::kFilterPower, 1}, {param::kFilterType, 1}, {param::kFilterCutoff, 50}, {param::kFilterResonance, 20},
        {param::kFilterAttack, 0.1}, {param::kFilterDecay, 0}, {param::kFilterSustain, 100},
        {param::kFilterRelease, 0}, {param::kFilterAmount, 50},
        {param::envelopeBase(1) + param::kEnvPower, 1}, {param::envelopeBase(1) + param::kEnvAttack, 0.2},
        {param::envelopeBase(1) + param::kEnvDecay, 0}, {param::envelopeBase(1) + param::kEnvSustain, 100},
        {param::envelopeBase(1) + param::kEnvRelease, 0}, {param::envelopeBase(1) + param::kEnvRelMode, 1},
        {param::envelopeBase(1) + param::kEnvAmount, 100},
        {param::routingSource(1, 0), 0}, {param::routingAmount(1, 0), 25},   // Env 1 → osc 1 pitch, 12 semitones
        {param::lfoBase(1) + param::kLfoPower, 1}, {param::lfoBase(1) + param::kLfoRate, 5},
        {param::lfoBase(1) + param::kLfoAmount, 100},
        {param::routingSource(1, 4), 4}, {param::routingAmount(1, 4), 10},   // LFO 1 → osc 2 level
        {param::midiMatrixSource(36), 5}, {param::midiMatrixAmount(36), 100}, // CC 1 → "Filt Res"
    };
    for (const Change& c : changes) plug->set(c.index, c.value);

    // carry holds the rows already emitted ahead of the block's exact share.
    double carry = 0.0;
    for (int b = 0; b < kBlocks; ++b) {
      if (b == kFullCcBlock) e.midiMatrix.postEvent(MidiMatrix::controller(1), 0, 127 / 127.0);
      if (b == kHalfCcBlock) e.midiMatrix.postEvent(MidiMatrix::controller(1), 0, 51 / 127.0);
      std::vector<IMidiMsg> queue;
      if (b == kNoteBlock) queue.push_back({kNoteOffset, 0x90, 57, 100});
      if (b == kNoteOffBlock) queue.push_back({0, 0x80, 57, 0});
      // Where each block's rows begin, and where its note lands, worked out independently.
      blockStart.push_back(totalRows);
      // The note lies 256 / 20 = 12.8 rows into block 10, less the rows already emitted ahead of
      // it.
      if (b == kNoteBlock) noteRow = totalRows + int(std::floor(kNoteOffset / 20.0 - carry));
      if (b == kNoteOffBlock) noteOffRow = totalRows;
      // A block owes 512 / 20 = 25.6 rows, and whole frames of six are emitted. Block 0 emits 30
      // rows with carry 4.4, and block 1 owes 21.2 rows and emits 24. The −1e-9 stops an exact
      // multiple of six from rounding up a frame. If carry covers the whole block, nothing is
      // emitted and carry shrinks by 25.6.
      const double y = kFrames / 20.0 - carry;
      const int n = y <= 0 ? 0 : 6 * int(std::ceil(y / 6.0 - 1e-9));
      carry = y <= 0 ? carry - kFrames / 20.0 : n - y;
      totalRows += n;

      e.applyMidiMatrix();
      e.renderBlock(kFrames, queue.data(), int(queue.size()), 44100.0);
    }
  }

  struct Expected {
    int pitch[3], level[3], pulseWidth, cutoff, resonance, switchWord;
    double lfoLevel; // oscillator 2's level before rounding (the LFO's interpolation is not exact)
  };

  Expected expected(int j) const {
    const bool sounding = j >= noteRow;
    const int k = j - noteRow;
    const bool released = j >= noteOffRow;
    // Envelope 1 ramps over 441 rows and the filter envelope over 220. The first sounding row
    // already has one step, and both drop to 0 at note-off.
    const double env1 = !sounding || released ? 0.0 : std::min(1.0, (k + 1) / 441.0);
    const double filterEnv = !sounding || released ? 0.0 : std::min(1.0, (k + 1) / 220.0);
    // Note 57 is 12 semitones below MIDI note 69, the 440 Hz note at code 900.
    const double note = sounding ? -12.0 : 0.0;
    const double lfo = std::sin(2.0 * M_PI * 5.0 * j / 2205.0);
    double cc = 0.0;
    if (j >= blockStart[kFullCcBlock]) cc = 1.0;
    if (j >= blockStart[kHalfCcBlock]) cc = 51 / 127.0;
    Expected x;
    // Once envelope 1 is full, pitch 0 returns to code 900; on the note's first row it is 1199.32,
    // rounded to 1199.
    x.pitch[0] = roundHalfUp(900.0 - 25.0 * (note + 12.0 * env1));
    x.pitch[1] = roundHalfUp(900.0 - 25.0 * (note + 7.0));
    x.pitch[2] = roundHalfUp(900.0 - 25.0 * note);
    x.level[0] = roundHalfUp(512.0 * 0.8);
    // The level is compared with a tolerance here, since the LFO's interpolation is not exact.
    x.lfoLevel = (512.0 + 51.2 * lfo) * 0.6;
    x.level[2] = 0;
    // 512 × 0.34 = 174.08, so 174.
    x.pulseWidth = roundHalfUp(512.0 * (0.1 + 0.8 * 0.3));
    // A full filter envelope reaches 1180, the record's upper limit.
    x.cutoff = roundHalfUp(200.0 + 490.0 + 980.0 * 0.5 * filterEnv);
    // Full CC gives 40 − 50 = −10, limited to 0. CC 51 gives 40 − 20.08 = 19.92, rounded to 20.
    x.resonance = roundHalfUp(std::clamp(40.0 - 50.0 * cc, 0.0, 100.0));
    const int marker = j % 2 == 0 ? 1 : 0;
    // The marker bit, weight 2048, is set only on even rows, so the word alternates between 3236
    // and 1188.
    x.switchWord = 0 + 4 * 1 + 16 * 2 + 128 * 1 + 256 * (4 + 8 * marker);
    return x;
  }

  std::unique_ptr<EnginePlug> plug = std::make_unique<EnginePlug>();
  ControlEngine& e = plug->e;
  MemoryFrameRing ring{2205};
  std::vector<int> blockStart;
  int totalRows = 0;
  int noteRow = -1;
  int noteOffRow = -1;
};

TEST_F(GoldenFrames, RepresentativeRowsMatchTheFormulas) {
  // Each frame holds six rows, so the frames written must account for exactly the rows counted in
  // SetUp.
  ASSERT_EQ(ring.framesWritten * 6, totalRows);
  const int n0 = noteRow;
  const int rowsToCheck[] = {0, 1, 77, n0 - 1, n0, n0 + 1, n0 + 100, n0 + 219, n0 + 439, n0 + 440, n0 + 1000,
                             blockStart[kFullCcBlock] - 1, blockStart[kFullCcBlock], blockStart[kHalfCcBlock] + 3,
                             noteOffRow - 1, noteOffRow, noteOffRow + 1, totalRows - 1};
  for (int j : rowsToCheck) {
    SCOPED_TRACE(j);
    // Row j is sub-frame j % 6 of frame j / 6.
    const DecodedSubFrame got = decodeSubFrame(ring.slots[j / 6], j % 6);
    const Expected want = expected(j);
    for (int o = 0; o < 3; ++o) EXPECT_EQ(got.pitch[o], want.pitch[o]) << "pitch " << o;
    EXPECT_EQ(got.level[0], want.level[0]);
    EXPECT_NEAR(got.level[1], want.lfoLevel, 0.51);
    EXPECT_EQ(got.level[2], want.level[2]);
    EXPECT_EQ(got.pulseWidth, want.pulseWidth);
    EXPECT_EQ(got.cutoff, want.cutoff);
    EXPECT_EQ(got.resonance, want.resonance);
    EXPECT_EQ(got.masterLevel, 512);
    EXPECT_EQ(got.switchWord, want.switchWord);
  }
  // Every frame carries the header and six records.
  for (int f = 0; f < ring.framesWritten; ++f) {
    ASSERT_EQ(ring.slots[f][2], 112);
    ASSERT_EQ(ring.lengths[f], 112);
  }
}

} // namespace
