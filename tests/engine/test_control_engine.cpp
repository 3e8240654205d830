/*
 * Drives ControlEngine through host blocks and note messages and decodes the control frames it
 * writes into an in-memory ring. Each frame holds six control samples, and one control sample
 * covers 20 host samples at 44100 Hz, so sample(j) is sub-frame j % 6 of frame j / 6. The fixture
 * connects the engine to the ring and a recording host, then installs a linear tuning in which
 * each semitone is 25 codes below code 900 for A4. Tests set engine fields directly, render blocks
 * and check pitch, level, cutoff and switch fields sample by sample.
 */
#include "engine/ControlEngine.h"
#include "tests/engine/FrameDecode.h"
#include "tests/engine/MemoryFrameRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Records MIDI On changes and the notes wave tables are asked to be built for.
struct RecordingHost : EngineHost {
  void midiOnChanged(bool on) override { midiOn.push_back(on); }
  void waveTableNote(int oscillator, double semitones) override { tableNotes.push_back({oscillator, semitones}); }
  std::vector<bool> midiOn;
  std::vector<std::pair<int, double>> tableNotes;
};

// A unit whose converter codes are exactly 300 per octave with 440 Hz at code 900: code = 900 − 25 p.
TuningData linearUnit() {
  TuningData d;
  d.pulseWidthRange = 1.0;
  for (int o = 0; o < 3; ++o)
    for (int j = 0; j < TuningData::kSlots; ++j)
      d.table[o][j] = 440.0 * std::exp2((900.0 - 75.0 * j) / 300.0);
  // A full pulse-width window of 0 to 1.
  d.pulseWidthLow = 0.0;
  d.pulseWidthRange = 1.0;
  return d;
}

// Status 0x90 is a channel 1 note-on; offset is its host sample within the block.
IMidiMsg noteOn(int note, int velocity = 100, int offset = 0) { return {offset, 0x90, uint8_t(note), uint8_t(velocity)}; }
IMidiMsg noteOff(int note, int offset = 0) { return {offset, 0x80, uint8_t(note), 0}; }

class ControlEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    e->connect(&ring, &host);
    e->setTuning(linearUnit());
  }
  // One host block at 44100 Hz with the queued note messages.
  int block(int frames, std::vector<IMidiMsg> queue = {}) {
    const int before = ring.framesWritten;
    e->applyMidiMatrix();
    e->renderBlock(frames, queue.data(), int(queue.size()), 44100.0);
    return ring.framesWritten - before;
  }
  DecodedSubFrame sub(int frame, int k) const { return decodeSubFrame(ring.slots[frame % ring.frameCount()], k); }
  // Sub-frame of control sample j since the start (frames are written in order).
  DecodedSubFrame sample(int j) const { return sub(j / 6, j % 6); }

  std::unique_ptr<ControlEngine> e = std::make_unique<ControlEngine>();
  // 2205 slots, enough for every test's frames without wrapping.
  MemoryFrameRing ring{2205};
  RecordingHost host;
};

TEST_F(ControlEngineTest, BlocksRenderWholeFramesAndCarryTheRest) {
  // 512 / 20 = 25.6 samples are needed, five whole frames give 30, and 4.4 carry over. Then 25.6 −
  // 4.4 = 21.2 needs four frames (24), leaving 2.8, which covers the 40-sample block's 2 and
  // leaves 0.8.
  EXPECT_EQ(block(512), 5); // 25.6 needed, 30 rendered
  EXPECT_NEAR(e->carry, 4.4, 1e-9);
  EXPECT_EQ(block(512), 4); // 21.2 needed, 24 rendered
  EXPECT_NEAR(e->carry, 2.8, 1e-9);
  EXPECT_EQ(block(40), 0);  // 2 needed, still ahead
  EXPECT_NEAR(e->carry, 0.8, 1e-9);
  // A negative or NaN block length renders nothing.
  EXPECT_EQ(e->controlSamplesForBlock(-5.0), 0);
  EXPECT_EQ(e->controlSamplesForBlock(std::nan("")), 0);
}

TEST_F(ControlEngineTest, LongBlocksAreSplitIntoRunsThatFit) {
  EXPECT_EQ(block(8000), 67); // 400 control samples → 402, more than the 256 rows
  EXPECT_EQ(ring.writeIndex, 67);
  // Although the block is split, the marker keeps alternating on even samples across the runs.
  for (int j = 0; j < 402; ++j) ASSERT_EQ(sample(j).marker(), j % 2 == 0) << j;
}

TEST_F(ControlEngineTest, LevelsAreShapedByWaveform) {
  e->osc[0] = {true, 1, 0, 0.0, 0.0, 100.0}; // square at 100 %: 512 × 0.6
  e->osc[1] = {true, 2, 0, 0.0, 0.0, 50.0};  // triangle at 50 %: 256 × 1.5
  e->osc[2] = {false, 0, 0, 0.0, 0.0, 100.0};
  block(512);
  for (int j = 0; j < 30; ++j) {
    ASSERT_EQ(sample(j).level[0], 307);
    ASSERT_EQ(sample(j).level[1], 384);
    ASSERT_EQ(sample(j).level[2], 0);
    ASSERT_EQ(sample(j).masterLevel, 512);
  }
}

TEST_F(ControlEngineTest, FilterOffSendsFixedCutoffAndResonance) {
  e->filter.power = false;
  e->filter.type = 1;
  e->filterEnvelope.amount = 1.0;
  e->routing.source[0][7] = 4; // LFO 1 on the cutoff
  e->routing.amount[0][7] = 512;
  e->lfos[0].power = 1;
  e->lfos[0].amount = 1.0;
  e->lfos[0].waveform = 2;
  block(512, {noteOn(60)});
  for (int j = 0; j < 30; ++j) {
    // With the filter off, the envelope and the LFO routed to the cutoff change nothing: cutoff
    // stays 1180, resonance 50, and switch bit 0x80 is clear.
    ASSERT_EQ(sample(j).cutoff, 1180);
    ASSERT_EQ(sample(j).resonance, 50);
    ASSERT_EQ(sample(j).switchWord & 0x80, 0);
  }
}

TEST_F(ControlEngineTest, PitchSlotAtFullEnvelopeIsFourOctaves) {
  EnvelopeGenerator& env = e->envelopes[0];
  env.power = true;
  env.attack = env.decay = 0.0;
  env.sustain = 1.0;
  env.amount = 1.0;
  e->routing.source[0][0] = 0;
  e->routing.amount[0][0] = 512; // 100 %
  block(512, {noteOn(21)});       // A0: 48 semitones below A4
  // Twelve samples in, the zero attack and decay have brought the envelope to full.
  const DecodedSubFrame s = sample(12);
  EXPECT_EQ(s.pitch[0], 900);     // back at A4
  EXPECT_EQ(s.pitch[1], 2048);    // 900 + 48 × 25 limited to 2048
}

TEST_F(ControlEngineTest, OscillatorOffFollowsAnLfoRoutedToItsLevel) {
  e->osc[1].power = false;
  LfoGenerator& lfo = e->lfos[0];
  lfo.power = 1;
  lfo.amount = 1.0;
  lfo.waveform = 0;
  lfo.setRate(50.0); // 44.1 control samples per cycle
  e->routing.source[1][4] = 4;
  e->routing.amount[1][4] = 256; // 50 %
  block(1024);
  int positive = 0, zero = 0;
  for (int j = 0; j < 48; ++j) {
    // The expected value is the LFO sine at 2205 control samples a second, scaled by 256 and
    // clipped at zero, since a switched-off oscillator's level never goes negative.
    const double expected = 256.0 * std::sin(2.0 * M_PI * 50.0 * j / 2205.0);
    const int level = sample(j).level[1];
    EXPECT_NEAR(level, std::max(0.0, expected), 0.51) << j;
    (level > 0 ? positive : zero)++;
  }
  EXPECT_GT(positive, 15);
  EXPECT_GT(zero, 15);
}

TEST_F(ControlEngineTest, ControllerChangesAtItsControlSample) {
  e->osc[0] = {true, 0, 0, 0.0, 0.0, 0.0};
  e->midiMatrix.setSource(MidiMatrix::kVco1Vol, MidiMatrix::controller(1));
  e->midiMatrix.setAmount(MidiMatrix::kVco1Vol, 100.0);
  // The event is placed at control sample 400 / 20 = 20 with full value 1.0.
  e->midiMatrix.postEvent(MidiMatrix::controller(1), 400 / 20, 127 / 127.0);
  block(512);
  EXPECT_EQ(sample(19).level[0], 0);
  EXPECT_EQ(sample(20).level[0], 512);
  EXPECT_EQ(sample(29).level[0], 512);
}

TEST_F(ControlEngineTest, PitchBendMovesMasterPitchByTwoSemitones) {
  struct Case { int data1, data2, code; };
  for (const Case& c : {Case{0x00, 0x40, 900}, Case{0x7F, 0x7F, 850}, Case{0x00, 0x00, 950}}) {
    // Bend comes from the 14-bit value, centred at 8192. 0x40/0x00 gives 0 (code 900). 0x7F7F
    // gives about +1, two semitones up (900 − 50 = 850). 0 gives −1 (950).
    const double bend = (c.data2 * 128 + c.data1) / 8192.0 - 1.0;
    e->midiMatrix.postEvent(MidiMatrix::kPitchBend, 0, bend);
    block(120);
    // The last sub-frame written so far reflects the bend.
    EXPECT_EQ(sample(ring.framesWritten * 6 - 1).pitch[0], c.code) << bend;
  }
}

TEST_F(ControlEngineTest, QueuedNotesSplitTheBlockAtTheirPosition) {
  e->noteMode = 1;
  for (auto& v : e->voiceEnvelopes) {
    v.power = true;
    v.attack = v.decay = 0.0;
    v.sustain = 1.0;
  }
  e->osc[0] = {true, 0, 0, 0.0, 0.0, 100.0};
  // Host sample 200 is control sample 10.
  block(512, {noteOn(69, 100, 200)});
  EXPECT_EQ(sample(9).level[0], 0);
  EXPECT_EQ(sample(10).level[0], 512); // 200 / 20
  EXPECT_EQ(sample(10).pitch[0], 900);
  // Frame 1 holds control samples 6 to 11.
  EXPECT_TRUE(ring.carriesTables[1]); // the frame holding control sample 10
  EXPECT_FALSE(ring.carriesTables[0]);
  EXPECT_EQ(e->master.trigger.kind, MasterTrigger::kAttack);
  EXPECT_EQ(e->master.trigger.position, 200);
  // The next block starts 4.4 control samples ahead: a note at host sample 200 lands at row 5.
  block(512, {noteOn(72, 100, 200)});
  EXPECT_EQ(sample(30 + 4).level[1], 0);
  EXPECT_EQ(sample(30 + 5).level[1], 512);
}

TEST_F(ControlEngineTest, WaveTablePitchGoesOutInAlternatingHalves) {
  e->osc[0].waveform = 3; // wave-table marker of oscillator 1
  e->osc[2].waveform = 4; // and of oscillator 3
  block(512, {noteOn(69)});
  block(512);
  for (int j = 0; j < 54; ++j) {
    const DecodedSubFrame s = sample(j);
    ASSERT_EQ(s.marker(), j % 2 == 0);
    // 81 and 3007 are the halves of the A4 phase increment: 81 × 4096 + 3007 = 334783.
    ASSERT_EQ(s.pitch[0], j % 2 == 0 ? 81 : 3007) << j;
    ASSERT_EQ(s.pitch[2], j % 2 == 0 ? 81 : 3007) << j;
    // Mask 0x73 keeps oscillator 1's waveform 3 in the low bits and oscillator 3's 4 from bit 4
    // up: 3 + 64.
    ASSERT_EQ(s.switchWord & 0x73, 3 + 16 * 4);
  }
  ASSERT_EQ(host.tableNotes.size(), 2u);
  EXPECT_EQ(host.tableNotes[0], std::make_pair(0, 69.0));
  EXPECT_EQ(host.tableNotes[1], std::make_pair(2, 69.0));
  // Tables are band-limited for the note with the oscillator's tune and the transpose.
  host.tableNotes.clear();
  e->transpose = 2;
  e->osc[2].tune = 0.5;
  e->handleNoteMessage(noteOn(60));
  EXPECT_EQ(host.tableNotes[0], std::make_pair(0, 62.0));
  EXPECT_EQ(host.tableNotes[1], std::make_pair(2, 62.5));
}

TEST_F(ControlEngineTest, LiveModeRerendersTheQueuedFrames) {
  e->liveMode = 1;
  block(1200); // ten frames queued
  ASSERT_EQ(ring.writeIndex, 10);
  ring.inFlight = true;
  const int before = ring.framesWritten;
  e->handleNoteMessage(noteOn(81)); // twelve semitones up: code 600
  // Frame 0 is in flight and keeps code 900; frames 1 to 9 are rewritten with the new pitch and
  // the write index is left at 10.
  EXPECT_EQ(ring.framesWritten - before, 9); // 54 control samples
  EXPECT_EQ(ring.writeIndex, 10);
  EXPECT_EQ(sub(0, 5).pitch[0], 900);
  EXPECT_EQ(sub(1, 0).pitch[0], 600);
  EXPECT_EQ(sub(9, 5).pitch[0], 600);
  // Velocity 0 is a note-off; the last note released re-renders again and sets "MIDI On" off.
  e->handleNoteMessage(noteOn(81, 0));
  EXPECT_FALSE(e->noteHeld);
  EXPECT_EQ(host.midiOn, (std::vector<bool>{true, false}));
  // The note-off re-renders the same nine frames again.
  EXPECT_EQ(ring.framesWritten - before, 18);
}

TEST_F(ControlEngineTest, MonoLastNotePriorityWithLegatoGlide) {
  e->glide.mode = Glide::kHoldConstantTime;
  e->glideTime = 0.5;
  EnvelopeGenerator& env = e->envelopes[0];
  env.power = true;
  env.attack = 1.0;
  block(120, {noteOn(60)});
  block(120, {noteOn(64)});
  // Voice pitch is in semitones from A4, so note 64 is −5.
  EXPECT_EQ(e->voices[0].pitch, -5.0);
  block(120);
  const int counterBefore = env.counter;
  block(120, {noteOff(64)});
  EXPECT_EQ(e->voices[2].pitch, -9.0);
  EXPECT_EQ(e->glide.lastNote[0], 60);
  EXPECT_GT(e->glide.length[0], 0); // legato glide back down
  // A 120-sample block is six control samples. The counter just advances six with no new attack,
  // because the release returns legato to note 60.
  EXPECT_EQ(env.counter, counterBefore + 6); // no new attack
  EXPECT_EQ(env.stage, EnvelopeGenerator::kAttack);
  EXPECT_TRUE(e->noteHeld);
  // Releasing a note that is not the newest only clears its entry.
  block(120, {noteOn(67), noteOff(60)});
  EXPECT_EQ(e->voices[0].pitch, -2.0);
  EXPECT_TRUE(e->noteHeld);
  block(120, {noteOff(67)});
  EXPECT_FALSE(e->noteHeld);
  EXPECT_GE(env.stage, EnvelopeGenerator::kRelease);
  EXPECT_EQ(e->master.trigger.kind, MasterTrigger::kRelease);
}

TEST_F(ControlEngineTest, PolyVoicesAreTakenInTurnAndStolen) {
  e->noteMode = 1;
  for (int note : {60, 64, 67}) e->handleNoteMessage(noteOn(note));
  // Voices are taken in turn from 0; after voice 2 the next note steals voice 0.
  EXPECT_EQ(e->voices[0].pitch, -9.0);
  EXPECT_EQ(e->voices[1].pitch, -5.0);
  EXPECT_EQ(e->voices[2].pitch, -2.0);
  e->handleNoteMessage(noteOn(72)); // steals the voice after the last allocated
  EXPECT_EQ(e->voiceIndex, 0);
  EXPECT_EQ(e->voices[0].pitch, 3.0);
  e->handleNoteMessage(noteOff(60)); // its voice was stolen: nothing
  // Voice 0 now belongs to note 72, so releasing 60 leaves it held at velocity 100.
  EXPECT_EQ(e->voices[0].held, 100);
  e->handleNoteMessage(noteOff(64));
  EXPECT_EQ(e->voices[1].held, 0);
  EXPECT_EQ(e->voiceEnvelopes[1].stage, EnvelopeGenerator::kRelease);
  e->handleNoteMessage(noteOn(62)); // the free voice after voice 0
  EXPECT_EQ(e->voiceIndex, 1);
  for (int note : {62, 67, 72}) e->handleNoteMessage(noteOff(note));
  EXPECT_FALSE(e->noteHeld);
  EXPECT_EQ(host.midiOn.back(), false);
}

TEST_F(ControlEngineTest, ThreePolyVoicesSoundThreePitches) {
  e->noteMode = 1;
  for (auto& v : e->voiceEnvelopes) {
    v.power = true;
    v.attack = v.decay = 0.0;
    v.sustain = 1.0;
  }
  block(512, {noteOn(57), noteOn(69), noteOn(81)});
  const DecodedSubFrame s = sample(20);
  // 57 is 12 semitones below A4, so 900 + 300 = 1200; 81 gives 900 − 300 = 600.
  EXPECT_EQ(s.pitch[0], 1200);
  EXPECT_EQ(s.pitch[1], 900);
  EXPECT_EQ(s.pitch[2], 600);
  EXPECT_GT(s.level[2], 0);
}

TEST_F(ControlEngineTest, ModulationHistoryOnlyWhileStreaming) {
  LfoGenerator& lfo = e->lfos[1];
  lfo.power = 1;
  lfo.amount = 1.0;
  lfo.waveform = 2;
  ring.isStreaming = false;
  block(512);
  // Nothing is recorded while not streaming.
  EXPECT_EQ(e->master.historyWriteIndex, 0);
  ring.isStreaming = true;
  block(512);
  // The second block writes 4 frames, 24 samples, because the first block left 4.4 carried.
  EXPECT_EQ(e->master.historyWriteIndex, 24);
  EXPECT_EQ(e->master.modulationHistory[5][10], lfo.output[10]);
}

TEST_F(ControlEngineTest, TempoAndTransportReachTheLfos) {
  for (auto& lfo : e->lfos) lfo.pos = 25.0;
  e->lfos[0].noteRetrigger = 1;
  e->lfos[1].phase = 3.0;
  e->transportStarted();
  EXPECT_EQ(e->lfos[0].phase, 0.0);   // retriggers on notes instead
  // Transport start resets free-running LFOs to phase 256. The note-retriggered one is set to 0
  // here and only reaches 256 on the note.
  EXPECT_EQ(e->lfos[1].phase, 256.0);
  e->handleNoteMessage(noteOn(60));
  EXPECT_EQ(e->lfos[0].phase, 256.0);
  e->setTempo(90.0);
  e->lfos[2].syncActive = 1;
  e->lfos[2].setRate(2);
  // 90 beats a minute is 1.5 beats a second.
  EXPECT_DOUBLE_EQ(e->lfos[2].rateHz, 1.5);
}

TEST_F(ControlEngineTest, MatrixModulatesGlideTimeAndEffectMixes) {
  e->glideTime = 0.5;
  e->midiMatrix.setSource(MidiMatrix::kGlideTime, MidiMatrix::controller(5));
  e->midiMatrix.setAmount(MidiMatrix::kGlideTime, 100.0);
  e->midiMatrix.setSource(MidiMatrix::kDelayMix, MidiMatrix::controller(5));
  e->midiMatrix.setAmount(MidiMatrix::kDelayMix, -50.0);
  e->applyMidiMatrix();
  EXPECT_DOUBLE_EQ(e->glide.time, 0.5);
  e->midiMatrix.postEvent(MidiMatrix::controller(5), 3, 0.25);
  e->applyMidiMatrix();
  EXPECT_DOUBLE_EQ(e->glide.time, 2.0 * 0.75 * 0.75); // √(0.5 / 2) + 0.25
  // −50 % of the controller value 0.25.
  EXPECT_DOUBLE_EQ(e->effectMixOffset[1], -0.125);
}

TEST_F(ControlEngineTest, HostileInputStaysInsideTheBuffers) {
  // Broken values, absurd offsets and every kind of message: no crash, finite bytes out.
  e->osc[0] = {true, 99, 0, 0.0, std::nan(""), 1.0e300};
  e->osc[1] = {true, -5, 0, 0.0, 1.0e9, -50.0};
  e->pulseWidth = std::numeric_limits<double>::infinity();
  e->routing.source[0][0] = 1.0e12;
  e->routing.source[1][3] = -3.0;
  e->routing.amount[0][7] = std::nan("");
  e->lfos[0].power = 1;
  e->lfos[0].waveform = 17;
  e->lfos[1].power = 1;
  e->lfos[1].phaseIncrement = std::nan("");
  e->envelopes[0].power = true;
  e->envelopes[0].attack = -4.0;
  e->envelopes[0].release = 1.0e30;
  e->glide.mode = Glide::kAlwaysConstantRate;
  e->glideTime = std::nan("");
  std::vector<IMidiMsg> queue;
  // Offsets run from −5000 to 57811, statuses cover 0x80 to 0xFF, and every third velocity is 0.
  for (int i = 0; i < 64; ++i) queue.push_back({i * 997 - 5000, uint8_t(0x80 + (i * 37) % 0x80), uint8_t(i * 13), uint8_t(i % 3 ? i : 0)});
  e->midiMatrix.postEvent(MidiMatrix::kPitchBend, -70000, 1.0e300);
  for (int b = 0; b < 6; ++b) {
    e->noteMode = b % 2;
    // Block 3 is 30000 samples, long enough to force splitting.
    block(b == 3 ? 30000 : 512, queue);
  }
  ring.inFlight = false;
  // The read index is set past the write index before a live-mode re-render.
  ring.readIndex = ring.writeIndex + 7;
  e->liveMode = 1;
  e->handleNoteMessage(noteOn(127, 127));
  // No slot may be written longer than 112 bytes.
  for (int f = 0; f < ring.frameCount(); ++f) ASSERT_LE(ring.lengths[f], 112);
  const DecodedSubFrame s = sample(0);
  // Whatever the inputs, the cutoff stays within 200 to 1180.
  EXPECT_LE(s.cutoff, 1180);
  EXPECT_GE(s.cutoff, 200);
}

} // namespace
