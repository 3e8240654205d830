/*
 * Tests the standalone shell that wraps a plug-in: prepare passes the rate and block size on,
 * audioCallback splits host buffers into plug-in blocks and scales the output, midiInput filters
 * incoming messages, and sendMidi rewrites outgoing channels. The Constant plug-in records what
 * the shell hands it, so each test checks the shell through those records.
 */
#include "kit/standalone/IPlugStandalone.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// A plug-in whose output is a constant, so the shell's gain is visible.
class Constant : public IPlugBase {
public:
  Constant() : IPlugBase(info()) {}
  static IPlugInfo info() {
    IPlugInfo i;
    i.paramCount = 1;
    return i;
  }
  // Records each block length and input pointer, then writes 1.0 to both outputs so any value read
  // back is the shell's gain.
  void processDoubleReplacing(double** inputs, double** outputs, int frames) override {
    blocks.push_back(frames);
    lastInputs[0] = inputs[0];
    lastInputs[1] = inputs[1];
    for (int i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = 1.0;
  }
  void processMidiMsg(const IMidiMsg& msg) override { midi.push_back(msg); }
  std::vector<int> blocks;
  std::vector<IMidiMsg> midi;
  double* lastInputs[2] = {};
};
} // namespace

TEST(StandaloneGlue, FirstCallbacksAreSilentThenFadeInAtAQuarter) {
  Constant plug;
  IPlugStandalone shell(plug);
  shell.prepare(32, 48000);
  EXPECT_EQ(plug.getSampleRate(), 48000);
  EXPECT_EQ(plug.getBlockSize(), 32);
  std::vector<double> inL(128, 0.0), inR(128, 0.0), outL(128), outR(128);
  // The first 51 callbacks are silent and never reach the plug-in; the 52nd is the first one
  // processed.
  for (int c = 0; c < 51; ++c) {
    std::fill(outL.begin(), outL.end(), 9.0);
    shell.audioCallback(inL.data(), inR.data(), outL.data(), outR.data(), 128, false);
    for (double x : outL) ASSERT_EQ(x, 0.0) << "callback " << c;
  }
  EXPECT_TRUE(plug.blocks.empty());
  shell.audioCallback(inL.data(), inR.data(), outL.data(), outR.data(), 128, false);
  // A 128-frame callback at block size 32 is processed as four blocks.
  EXPECT_EQ(plug.blocks, (std::vector<int>{32, 32, 32, 32}));
  // The gain ramps across the callback: sample 0 gets 0.25*1/128, sample 63 gets 0.25*64/128, and
  // the last sample reaches 0.25.
  EXPECT_NEAR(outL[0], 0.25 / 128, 1e-12);
  EXPECT_NEAR(outL[63], 0.25 * 64 / 128, 1e-12);
  EXPECT_NEAR(outR[127], 0.25, 1e-9);
  shell.audioCallback(inL.data(), inR.data(), outL.data(), outR.data(), 128, false);
  for (double x : outL) EXPECT_NEAR(x, 0.25, 1e-9);
  // A restart silences the first 51 callbacks again.
  shell.prepare(32, 48000);
  shell.audioCallback(inL.data(), inR.data(), outL.data(), outR.data(), 128, false);
  EXPECT_EQ(outL[5], 0.0);
}

TEST(StandaloneGlue, MonoInputFeedsTheLeftChannelToBoth) {
  Constant plug;
  IPlugStandalone shell(plug);
  shell.prepare(64, 44100);
  std::vector<double> inL(64), inR(64), outL(64), outR(64);
  // 52 callbacks get past the 51 silent ones, so the plug-in runs at least once with mono set.
  for (int c = 0; c < 52; ++c) shell.audioCallback(inL.data(), inR.data(), outL.data(), outR.data(), 64, true);
  EXPECT_EQ(plug.lastInputs[0], inL.data());
  EXPECT_EQ(plug.lastInputs[1], inL.data());
}

TEST(StandaloneGlue, MidiInputLengthAndChannelFilter) {
  Constant plug;
  IPlugStandalone shell(plug);
  // Filter 3 passes status nibble 2 and drops nibble 3; filter 0 passes nibble F.
  EXPECT_TRUE(shell.midiInput({0x92, 60, 100}, 3));
  EXPECT_FALSE(shell.midiInput({0x93, 60, 100}, 3));
  EXPECT_TRUE(shell.midiInput({0x9F, 60, 100}, 0));
  EXPECT_FALSE(shell.midiInput({0xF0, 1, 2, 0xF7}, 0)); // four bytes: dropped
  // A two-byte message is accepted, and its missing second data byte arrives as 0.
  EXPECT_TRUE(shell.midiInput({0xC1, 5}, 0));
  ASSERT_EQ(plug.midi.size(), 3u);
  EXPECT_EQ(plug.midi[2].data1, 5);
  EXPECT_EQ(plug.midi[2].data2, 0);
}

TEST(StandaloneGlue, MidiOutputTakesTheChannelNibble) {
  Constant plug;
  IPlugStandalone shell(plug);
  std::vector<std::vector<unsigned char>> sent;
  uint16_t channel = 5;
  shell.setMidiOutput([&](const std::vector<unsigned char>& b) { sent.push_back(b); }, &channel);
  // The channel is read through the pointer on each send: 5 turns 0x90 into 0x94, 0xF0 passes
  // unchanged, and 0 keeps the message's own nibble.
  shell.sendMidi({0x90, 60, 100});
  shell.sendMidi({0xF0, 0x7E, 0xF7});
  channel = 0;
  shell.sendMidi({0x93, 60, 0});
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0][0], 0x94);
  EXPECT_EQ(sent[1][0], 0xF0);
  EXPECT_EQ(sent[2][0], 0x93);
}
