// The whole plug-in against the emulated synthesizer in real time: notes in, audio out.
#include "../support/PluginEnvironment.h"
#include "../support/StartStreaming.h"
#include "../support/ThreadsRefused.h"
#include "../support/ToneAnalysis.h"
#include "common/ParamIndex.h"
#include "core/Vandrel.h"
#include "kit/HeadlessHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
double rms(const std::vector<double>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / std::max<size_t>(1, to - from));
}
} // namespace

TEST(VandrelEndToEnd, NoteSoundsAtItsPitchAndStopsAfterRelease) {
  HostedPlugin hosted("e2e-note");
  auto& [env, plug, host, driver] = hosted;
  ASSERT_TRUE(startStreaming(plug, host, driver));
  EXPECT_EQ(plug.getParam(param::kUsbActive)->value(), 1.0);
  driver.run(0.5, false); // let the margin settle
  driver.run(1.5, true, [&](long b) {
    if (b == 0) host.sendMidi(0, 0x90, 69, 100);
    if (b == 172) host.sendMidi(0, 0x80, 69, 0); // after 1 s
  });
  const auto& out = driver.output;
  ASSERT_GT(out.size(), 60000u);
  EXPECT_GT(rms(out, 22050, 38000), 0.01);
  // The median of five short windows: a late block on a busy machine makes the aligner jump,
  // which disturbs at most one window.
  std::vector<double> estimates;
  for (int w = 0; w < 5; ++w) {
    auto from = out.begin() + 8820 + w * 4410;
    std::vector<double> window(from, from + 4096);
    estimates.push_back(tone::peakFrequency(window, 44100, 440.0, 100.0));
  }
  std::sort(estimates.begin(), estimates.end());
  EXPECT_NEAR(tone::cents(estimates[2], 440.0), 0.0, 4.0) << estimates[2] << " Hz";
  // Released with the default 5 ms master release: silence well before the end.
  EXPECT_LT(rms(out, out.size() - 4096, out.size()), 1e-3);
}

TEST(VandrelEndToEnd, QueueTakesSixtyFourNotesABlockAndDropsTheRest) {
  HostedPlugin hosted("e2e-queue");
  auto& [env, plug, host, driver] = hosted;
  ASSERT_TRUE(startStreaming(plug, host, driver));
  for (int i = 0; i < 70; ++i) plug.processMidiMsg(IMidiMsg{i, 0x90, static_cast<uint8_t>(40 + i % 40), 90});
  EXPECT_EQ(plug.midiQueueCount(), Vandrel::kMidiQueueCapacity);
  driver.run(0.05, false);
  EXPECT_EQ(plug.midiQueueCount(), 0); // the cycle empties it
}

TEST(VandrelEndToEnd, SecondInstanceTakesTheLinkAndTheFirstGivesItUp) {
  PluginEnvironment env("e2e-two");
  auto first = std::make_unique<Vandrel>();
  Vandrel second;
  auto host1 = std::make_unique<HeadlessHost>(*first);
  HeadlessHost host2(second);
  RealTimeDriver driver1(*host1, 44100, 256);
  RealTimeDriver driver2(host2, 44100, 256);
  ASSERT_TRUE(startStreaming(*first, *host1, driver1));
  second.setParameterFromGUI(param::kUsbActive, 1.0);
  host1->process(256); // the first sees another owner at its next block
  EXPECT_FALSE(first->linkActive());
  EXPECT_EQ(first->getParam(param::kUsbActive)->value(), 0.0);
  EXPECT_TRUE(driver2.runUntil([&] { return second.link().streaming(); }, 3.0));
  EXPECT_TRUE(second.sharedBlock().ownsLink());
  // Destroying the instance that gave the link up leaves the owner alone.
  host1.reset();
  first.reset();
  EXPECT_EQ(second.sharedBlock().owner(), second.instanceSlot());
}

// Hosts create and destroy instances all the time (a scan, a preset browser, another track): the
// one that plays keeps its link.
TEST(VandrelEndToEnd, InstancesComingAndGoingLeaveThePlayingOneItsLink) {
  HostedPlugin hosted("e2e-comings");
  auto& [env, plug, host, driver] = hosted;
  ASSERT_TRUE(startStreaming(plug, host, driver));
  for (int i = 0; i < 3; ++i) {
    {
      Vandrel other;
      HeadlessHost otherHost(other);
      otherHost.process(256);
    }
    driver.run(0.05, false);
    ASSERT_TRUE(plug.linkActive()) << "after instance " << i;
  }
  EXPECT_EQ(plug.getParam(param::kUsbActive)->value(), 1.0);
  EXPECT_TRUE(plug.link().streaming());
  EXPECT_EQ(plug.sharedBlock().owner(), plug.instanceSlot());
}

// Only a tuning is ever stored: an instance that never tuned (a host's scan, a quit in the first
// second, no device) leaves no file; a file of zeros counts as missing, so its first owner tunes.
TEST(VandrelEndToEnd, AStartThatNeverTunedStoresNothingAndAFileOfZerosIsTunedAgain) {
  PluginEnvironment env("e2e-untuned", false);
  const std::filesystem::path file = env.folder() / "Ostrel" / "Internal Data.dat";
  {
    Vandrel scanned;
    HeadlessHost host(scanned);
    host.process(256);
  }
  EXPECT_FALSE(std::filesystem::exists(file));

  std::ofstream(file, std::ios::binary) << std::string(1232, '\0');
  {
    Vandrel plug;
    HeadlessHost host(plug);
    RealTimeDriver driver(host, 44100, 256);
    // The first instance of a fresh block owns the link; a second after it streams, it tunes.
    EXPECT_TRUE(driver.runUntil([&] { return plug.tuningBusy(); }, 5.0));
  } // destroyed during the run, which ends without a tuning
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(1232, '\0'));
}

// A recording folder chosen before any tuning exists is kept for the next start, which still
// counts the tuning as missing.
TEST(VandrelEndToEnd, AFolderChosenBeforeAnyTuningIsKept) {
  PluginEnvironment env("e2e-untuned-folder", false);
  const std::string chosen = (env.folder() / "takes").string();
  {
    Vandrel plug;
    HeadlessHost host(plug);
    host.process(256);
    plug.recorder().setFolder(chosen.c_str(), chosen.size());
  }
  Vandrel next;
  EXPECT_EQ(next.recorder().folder(), chosen);
  EXPECT_FALSE(next.tuner().tuningValid.load());
}

// A tuning thread that cannot start leaves no run in progress: the link plays on, "Tune" is at
// rest and the instance can be destroyed.
TEST(VandrelEndToEnd, ATuningThreadThatCannotStartLeavesTheLinkPlaying) {
  HostedPlugin hosted("e2e-tune-refused");
  auto& [env, plug, host, driver] = hosted;
  ASSERT_TRUE(startStreaming(plug, host, driver));
  bool threw = false;
  ASSERT_TRUE(runWithThreadsRefused([&] {
    try {
      plug.setParameterFromGUI(param::kTune, 0.0);
    } catch (...) {
      threw = true;
    }
  }));
  EXPECT_FALSE(threw);
  EXPECT_FALSE(plug.tuningBusy());
  EXPECT_TRUE(plug.linkActive());
  EXPECT_EQ(plug.getParam(param::kTune)->value(), 1.0);
  driver.run(0.05, false);
  EXPECT_TRUE(plug.link().streaming());
}

// Two processes, each with its own plug-in: the second takes the link and the first, seeing
// another owner in the shared block, stops streaming at its next block.
TEST(VandrelEndToEnd, PluginsInTwoProcessesHandTheLinkOver) {
  PluginEnvironment env("e2e-processes");
  // A child forked from a process with threads could inherit a lock held by one of them.
  std::ifstream procStatus("/proc/self/status");
  for (std::string line; std::getline(procStatus, line);)
    if (line.rfind("Threads:", 0) == 0 && std::stoi(line.substr(8)) > 1)
      GTEST_SKIP() << "needs a process of its own (ctest runs each test alone)";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    int code = 1;
    {
      Vandrel plug;
      HeadlessHost host(plug);
      RealTimeDriver driver(host, 44100, 256);
      if (startStreaming(plug, host, driver)) {
        char c = 'S';
        (void)!write(ready[1], &c, 1);
        if (driver.runUntil([&] { return !plug.linkActive() && !plug.link().streaming(); }, 10.0)) code = 0;
      }
    }
    _exit(code);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1) << "the first process streams";
  Vandrel plug;
  HeadlessHost host(plug);
  RealTimeDriver driver(host, 44100, 256);
  host.process(256);
  plug.setParameterFromGUI(param::kUsbActive, 1.0);
  EXPECT_TRUE(driver.runUntil([&] { return plug.link().streaming(); }, 5.0));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first process gave the link up";
}
