#include "../support/ChildProcess.h"
#include "../support/PluginEnvironment.h"
#include "common/ParamIndex.h"
#include "core/Vandrel.h"
#include "dsp/DelayFx.h"
#include "kit/HeadlessHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <utility>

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
