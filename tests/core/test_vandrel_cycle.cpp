#include "../support/ChildProcess.h"
#include "../support/PluginEnvironment.h"
#include "common/ParamIndex.h"
#include "core/Vandrel.h"
#include "dsp/DelayFx.h"
#include "dsp/MultiFx.h"
#include "dsp/ReverbFx.h"
#include "kit/HeadlessHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <utility>
#include <vector>

// A private user folder, shared block and emulated device for every plug-in built here.
static PluginEnvironment environment("vandrel_cycle");

namespace {
// Records every notification so tests can see what a block re-applied.
// Handlers may notify further parameters from inside a notification; only the outermost calls
// are recorded.
class ObservedVandrel : public Vandrel {
public:
  void onParamChange(int index) override {
    if (depth_++ == 0) notified.push_back(index);
    Vandrel::onParamChange(index);
    --depth_;
  }
  std::vector<int> notified;

private:
  int depth_ = 0;
};

bool allZero(const std::vector<double>& v) {
  for (double x : v)
    if (x != 0.0 || std::signbit(x)) return false;
  return true;
}
} // namespace

// Every parameter but the ten display parameters, which mirror the selected envelope and LFO: a
// host's change of "Envelope 1 Power" or "LFO 1 Rate" survives a change of rate.
TEST(VandrelCycle, FirstBlockReappliesEveryParameterInOrder) {
  ObservedVandrel plug;
  HeadlessHost host(plug);
  std::vector<int> expected;
  for (int i = 0; i < 474; ++i)
    if (i < param::kEnvPowerDisplay || i > param::kEnvRetrigDisplay) expected.push_back(i);
  plug.notified.clear();
  host.process(256);
  EXPECT_EQ(plug.notified, expected);
  EXPECT_EQ(plug.lastSampleRate(), 44100.0);
  plug.notified.clear();
  host.process(256);
  EXPECT_TRUE(plug.notified.empty());

  plug.setParameterFromHost(param::envelopeBase(1) + param::kEnvPower, 1.0);
  plug.setParameterFromHost(param::lfoBase(1) + param::kLfoRate, 0.5);
  const double rate = plug.getParam(param::lfoBase(1) + param::kLfoRate)->value();
  plug.notified.clear();
  host.setSampleRate(48000.0);
  host.process(256);
  EXPECT_EQ(plug.notified, expected);
  EXPECT_EQ(plug.lastSampleRate(), 48000.0);
  EXPECT_EQ(plug.getParam(param::envelopeBase(1) + param::kEnvPower)->value(), 1.0);
  EXPECT_EQ(plug.getParam(param::lfoBase(1) + param::kLfoRate)->value(), rate);
}

TEST(VandrelCycle, OfflineBlocksAreExactZerosAndStopAfterTheRateCheck) {
  ObservedVandrel plug;
  HeadlessHost host(plug);
  host.setOffline(true);
  host.setTempo(90.0);
  host.process(512);
  EXPECT_TRUE(allZero(host.left()));
  EXPECT_TRUE(allZero(host.right()));
  EXPECT_EQ(plug.notified.size(), 464u); // the rate check still ran
  EXPECT_EQ(plug.lastTempo(), 0.0);      // nothing after it did
  host.setOffline(false);
  host.process(512);
  EXPECT_EQ(plug.lastTempo(), 90.0);
  EXPECT_TRUE(allZero(host.left())); // no hardware: silence
}

// Under tempo automation a synced LFO and the Delay's echoes follow the host's tempo from the
// block where it is seen.
TEST(VandrelCycle, TempoReachesTheSyncedLfosAndTheDelayAtTheNextBlock) {
  Vandrel plug;
  HeadlessHost host(plug);
  host.process(64);
  const int sync = param::lfoBase(1) + param::kLfoSyncActive, rate = param::lfoBase(1) + param::kLfoRate;
  const std::pair<int, double> settings[] = {{sync, 1.0}, {rate, 5.0}, {param::kDelayLength, 5.0}};
  for (auto [index, value] : settings) {
    plug.getParam(index)->set(value); // "1/4" for both
    plug.onParamChange(index);
  }
  EXPECT_EQ(plug.lastTempo(), 120.0);
  EXPECT_DOUBLE_EQ(plug.engine().lfos[0].rateHz, 8.0);
  EXPECT_DOUBLE_EQ(plug.delay().lines[0].delay, 22050.0);
  host.setTempo(90.0);
  host.process(64);
  EXPECT_EQ(plug.lastTempo(), 90.0);
  EXPECT_DOUBLE_EQ(plug.engine().lfos[0].rateHz, 6.0);
  EXPECT_DOUBLE_EQ(plug.delay().lines[0].delay, 29400.0);
}

TEST(VandrelMidi, NotesAreDroppedWithoutTheLink) {
  Vandrel plug;
  HeadlessHost host(plug);
  for (int i = 0; i < 10; ++i) host.sendMidi(i, 0x90, 60 + i, 100);
  host.process(64);
  EXPECT_EQ(plug.midiQueueCount(), 0);
}

TEST(VandrelMidi, ControllerPathSourceValues) {
  struct Case {
    uint8_t status, data1, data2;
    bool updates;
    int source;
    double value;
  };
  const Case cases[] = {
      {0xE0, 0, 64, true, 1, 0.0},
      {0xE3, 127, 127, true, 1, 16383.0 / 8192.0 - 1.0},
      {0xE0, 0, 0, true, 1, -1.0},
      {0xD0, 64, 0, true, 3, 0.5},
      {0xB0, 1, 127, true, 5, 1.0},
      {0xB5, 119, 0, true, 123, 0.0},
      {0xB0, 120, 127, false, 0, 0.0},
      {0xB0, 127, 0, false, 0, 0.0},
      {0xA0, 60, 10, false, 0, 0.0},
      {0xC0, 3, 0, false, 0, 0.0},
  };
  for (const Case& c : cases) {
    IMidiMsg msg{0, c.status, c.data1, c.data2};
    auto update = controllerSourceUpdate(msg);
    ASSERT_EQ(update.has_value(), c.updates) << std::hex << int(c.status) << " " << int(c.data1);
    if (!update) continue;
    EXPECT_EQ(update->source, c.source);
    EXPECT_DOUBLE_EQ(update->value, c.value);
  }
}

// Without a transport (the standalone program), a take asked for while the writer still holds
// the last one (kept here, since its folder cannot be written) begins once the writer is done.
TEST(VandrelCycle, WithoutATransportATakeAskedForWhileTheWriterIsBusyBeginsWhenItIsDone) {
  ObservedVandrel plug;
  HeadlessHost host(plug);
  TemporaryFolder folder;
  std::ofstream(folder.path() / "a file") << "x";
  plug.recorder().setFolder((folder.path() / "a file" / "takes").c_str());
  plug.setParameterFromGUI(param::kRecord, 1.0);
  ASSERT_TRUE(plug.recorder().recording());
  std::vector<double> block(256, 0.5);
  const double* channels[2] = {block.data(), block.data()};
  plug.recorder().appendBlock(channels, 256); // what the cycle appends while the unit plays
  plug.setParameterFromGUI(param::kRecord, 0.0);
  ASSERT_TRUE(waitFor([&] { return plug.recorder().takeKept(); }, std::chrono::seconds(10)));

  plug.setParameterFromGUI(param::kRecord, 1.0);
  for (int i = 0; i < 3; ++i) host.process(256);
  EXPECT_TRUE(plug.recorder().armed());
  EXPECT_FALSE(plug.recorder().recording());
  plug.recorder().setFolder(folder.str().c_str());
  ASSERT_TRUE(waitFor([&] { return !plug.recorder().busy(); }, std::chrono::seconds(10)));
  host.process(256);
  EXPECT_TRUE(plug.recorder().recording());
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "Ostrel Render 1.wav"));
}

// The effects that are off are left out of the chain: whatever the three switches, both channels
// come out as they do when every effect takes its turn, the mono read-out copied into both
// channels of its own pair and each effect writing into a pair of its own.
TEST(VandrelCycle, EffectsThatAreOffAreLeftOutOfTheChain) {
  constexpr int kBlock = 256;
  for (int powers = 0; powers < 8; ++powers) {
    Vandrel plug, reference;
    HeadlessHost host(plug), referenceHost(reference);
    host.process(kBlock);
    referenceHost.process(kBlock);
    const std::pair<int, double> settings[] = {{param::kMultiFxPower, double(powers & 1)},
                                               {param::kDelayPower, double(powers >> 1 & 1)},
                                               {param::kReverbPower, double(powers >> 2 & 1)},
                                               {param::kDelayLength, 0.5}};
    for (Vandrel* p : {&plug, &reference})
      for (auto [index, value] : settings) {
        p->getParam(index)->set(value);
        p->onParamChange(index);
      }
    std::vector<double> mono(kBlock), copy(kBlock), a[2], b[2], out[2], expected[2];
    for (auto* pair : {&a, &b, &out, &expected})
      for (auto& channel : *pair) channel.assign(kBlock, 0.0);
    for (int block = 0; block < 40; ++block) {
      for (int i = 0; i < kBlock; ++i) mono[i] = copy[i] = 0.5 * std::sin(0.05 * (block * kBlock + i)) + (i % 61 == 0 ? 0.3 : 0.0);
      double* outputs[2] = {out[0].data(), out[1].data()};
      plug.runEffects(kBlock, mono.data(), outputs);

      const double* in[2] = {mono.data(), copy.data()};
      double* aOut[2] = {a[0].data(), a[1].data()};
      double* bOut[2] = {b[0].data(), b[1].data()};
      double* expectedOut[2] = {expected[0].data(), expected[1].data()};
      reference.multiFx().process(kBlock, in, aOut);
      const double* aIn[2] = {aOut[0], aOut[1]};
      reference.delay().process(kBlock, aIn, bOut);
      const double* bIn[2] = {bOut[0], bOut[1]};
      reference.reverb().process(kBlock, bIn, expectedOut);
      for (int c = 0; c < 2; ++c) ASSERT_EQ(out[c], expected[c]) << "switches " << powers << ", block " << block << ", channel " << c;
    }
    if (powers == 7) {
      EXPECT_NE(out[0], out[1]); // the effects do reach the channels apart
    }
  }
}
