/*
 * Checks that parameter changes made through EnginePlug land in the matching ControlEngine fields,
 * and that some parameters change the metadata of others. The fixture builds one plug per test and
 * binds e to the engine inside it. Each test changes values with plug->set, then reads engine
 * fields or getParam metadata directly. A few tests also drive notes and MIDI matrix events on the
 * engine, to check what a parameter change does to live state.
 */
#include "tests/engine/EnginePlug.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class EngineParamsTest : public ::testing::Test {
protected:
  // plug is declared before e, so it is built before e binds to plug->e; reordering these members
  // would bind e into an object not yet constructed.
  std::unique_ptr<EnginePlug> plug = std::make_unique<EnginePlug>();
  ControlEngine& e = plug->e;
};

TEST_F(EngineParamsTest, DefaultsReachTheEngine) {
  EXPECT_TRUE(e.osc[0].power);
  EXPECT_FALSE(e.osc[1].power);
  EXPECT_EQ(e.osc[0].amplitude, 50.0);
  EXPECT_TRUE(e.filter.power);
  EXPECT_EQ(e.filter.cutoff, 100.0);
  EXPECT_EQ(e.filter.resonance, 50);
  EXPECT_EQ(e.pulseWidth, 0.5);
  EXPECT_EQ(e.master.envelope.attack, 0.005);
  EXPECT_EQ(e.voiceEnvelopes[2].sustain, 1.0);
  EXPECT_EQ(e.voiceEnvelopes[1].amount, 1.0);
  EXPECT_EQ(e.midiMatrix.entry(MidiMatrix::kMasterPitch).source, MidiMatrix::kPitchBend);
  EXPECT_DOUBLE_EQ(e.midiMatrix.entry(MidiMatrix::kMasterPitch).amount, 1.0 / 6.0);
  EXPECT_EQ(e.glideTime, 0.2);
  EXPECT_DOUBLE_EQ(e.lfos[3].rateHz, 0.01);
}

TEST_F(EngineParamsTest, OscillatorShapesAndCustomTables) {
  plug->set(param::oscWaveform(2), 1);
  EXPECT_EQ(e.osc[1].waveform, 1);
  EXPECT_EQ(e.osc[0].waveform, 0);
  plug->set(param::oscWaveform(3), 3); // "Noise" is oscillator 3's fourth shape
  EXPECT_EQ(e.osc[2].waveform, 3);
  plug->set(param::oscWaveform(1), 3); // oscillator 1's custom table 0
  // Waveform index 3 on oscillator 1 is not a basic shape. It picks custom table 0, recorded in
  // the plug's wave library.
  EXPECT_EQ(plug->waves.libraryIndex[0], 0);
  EXPECT_EQ(e.osc[0].waveform, ControlEngine::basicShapes(0)) << "the table's marker";
  plug->set(param::oscWaveform(1), 0);
  EXPECT_EQ(e.osc[0].waveform, 0);
  plug->set(param::oscSemi(2), 7);
  plug->set(param::oscFine(2), -0.25);
  // The engine's tune is semitones plus fine: 7 + (−0.25) = 6.75.
  EXPECT_EQ(e.osc[1].tune, 6.75);

  plug->set(param::kNoteMode, 1); // poly: every voice plays oscillator 1's shape
  EXPECT_EQ(e.osc[1].waveform, 0);
  EXPECT_EQ(e.osc[2].waveform, 0);
  // In poly mode the engine ignores oscillator 2's own shape. A change to oscillator 1's shape is
  // copied to the other oscillators.
  plug->set(param::oscWaveform(2), 1);
  EXPECT_EQ(e.osc[1].waveform, 0);
  plug->set(param::oscWaveform(1), 2);
  EXPECT_EQ(e.osc[2].waveform, 2);
}

TEST_F(EngineParamsTest, LfoSyncSwitchesTheRateBetweenItsForms) {
  e.setTempo(120.0);
  const int rate = param::lfoBase(1) + param::kLfoRate;
  plug->set(rate, 25.0);
  EXPECT_DOUBLE_EQ(e.lfos[0].rateHz, 25.0);
  plug->set(param::lfoBase(1) + param::kLfoSyncActive, 1);
  EXPECT_EQ(plug->getParam(rate)->kind(), IParam::Kind::enumeration);
  // At 120 BPM the synced choice 5 gives 8 Hz.
  plug->set(rate, 5); // "1/4"
  EXPECT_DOUBLE_EQ(e.lfos[0].rateHz, 8.0);
  plug->set(param::lfoBase(1) + param::kLfoSyncActive, 0);
  // With sync off the parameter is numeric again, up to 100, and the engine rate follows its
  // value.
  EXPECT_EQ(plug->getParam(rate)->maximum(), 100.0);
  EXPECT_DOUBLE_EQ(e.lfos[0].rateHz, plug->getParam(rate)->value());
  plug->set(param::lfoBase(1) + param::kLfoAmount, -40.0);
  // The amount is a percentage, so −40 becomes −0.4.
  EXPECT_DOUBLE_EQ(e.lfos[0].amount, -0.4);
}

TEST_F(EngineParamsTest, RoutingAndMatrixEntries) {
  plug->set(param::routingSource(2, 7), 5);
  plug->set(param::routingAmount(2, 7), 50.0);
  // Unit numbers in parameter helpers are one-based, so routing unit 2 is row 1. An amount of 50
  // is stored as 256.
  EXPECT_EQ(e.routing.source[1][7], 5.0);
  EXPECT_EQ(e.routing.amount[1][7], 256.0);
  plug->set(param::midiMatrixSource(36), 6); // "Filt Res" from CC 2
  plug->set(param::midiMatrixAmount(36), -30.0);
  e.midiMatrix.postEvent(MidiMatrix::controller(2), 0, 1.0);
  e.midiMatrix.latestValue(36);
  // Changing the entry's source clears the value it latched from CC 2, but keeps its amount.
  plug->set(param::midiMatrixSource(36), 7);
  EXPECT_EQ(e.midiMatrix.entry(36).currentValue, 0.0);
  EXPECT_DOUBLE_EQ(e.midiMatrix.entry(36).amount, -0.3);
}

TEST_F(EngineParamsTest, MidiOnShowsNotesAndSwitchingItOffIsPanic) {
  plug->set(param::kMidiOn, 1);
  // The MIDI-on switch reads back as 0 after being set to 1.
  EXPECT_EQ(plug->getParam(param::kMidiOn)->value(), 0.0);
  plug->set(param::envelopeBase(1) + param::kEnvPower, 1);
  plug->set(param::envelopeBase(1) + param::kEnvRelMode, 1);
  plug->set(param::envelopeBase(1) + param::kEnvRelease, 1.0);
  e.applyMidiMatrix();
  e.handleNoteMessage({0, 0x90, 60, 90});
  e.handleNoteMessage({0, 0x90, 64, 90});
  // Switching it off releases everything: noteHeld drops, envelope 1 enters release, and the note
  // history is cleared.
  plug->set(param::kMidiOn, 0);
  EXPECT_FALSE(e.noteHeld);
  EXPECT_EQ(e.envelopes[0].stage, EnvelopeGenerator::kRelease);
  for (const NoteEntry& n : e.history) ASSERT_EQ(n.velocity, 0);
  EXPECT_EQ(e.historyPos, 0);
}

TEST_F(EngineParamsTest, DisplayParametersEditTheSelectedUnit) {
  // Display parameters edit whichever unit the selector names. Selector 2 addresses envelope 2,
  // which is envelopes[1].
  plug->set(param::kEnvelopeDisplay, 2);
  plug->set(param::kEnvPowerDisplay, 1);
  EXPECT_EQ(plug->getParam(param::envelopeBase(2) + param::kEnvPower)->value(), 1.0);
  EXPECT_TRUE(e.envelopes[1].power);
  EXPECT_FALSE(e.envelopes[0].power);

  plug->set(param::kLfoDisplay, 3);
  plug->set(param::kLfoFreqDisplay, 12.5);
  EXPECT_EQ(plug->getParam(param::lfoBase(3) + param::kLfoRate)->value(), 12.5);
  EXPECT_DOUBLE_EQ(e.lfos[2].rateHz, 12.5);
  plug->set(param::kLfoPosDisplay, 50.0);
  EXPECT_EQ(e.lfos[2].pos, 50.0);

  // This parameter sets the displayed LFO's sync flag, so LFO 3's rate and the frequency display
  // both become enumerations.
  plug->set(param::kEnvSyncDisplay, 1);
  EXPECT_EQ(e.lfos[2].syncActive, 1);
  EXPECT_EQ(plug->getParam(param::lfoBase(3) + param::kLfoRate)->kind(), IParam::Kind::enumeration);
  EXPECT_EQ(plug->getParam(param::kLfoFreqDisplay)->kind(), IParam::Kind::enumeration);
  plug->set(param::kLfoWaveDisplay, 4);
  EXPECT_EQ(e.lfos[2].waveform, 4);
  EXPECT_EQ(e.lfos[0].waveform, 0);
}

TEST_F(EngineParamsTest, NoteModeChangeReleasesEverything) {
  e.handleNoteMessage({0, 0x90, 60, 90});
  // applyNoteMode returns true only when the mode actually changes, and that change releases held
  // notes. Repeating the same mode returns false.
  EXPECT_TRUE(paramgroups::applyNoteMode(e, 1));
  EXPECT_FALSE(e.noteHeld);
  EXPECT_EQ(e.history[0].velocity, 0);
  EXPECT_FALSE(paramgroups::applyNoteMode(e, 1));
  EXPECT_EQ(e.noteMode, 1);
}

} // namespace
