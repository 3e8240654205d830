// What the whole plug-in leaves behind against the emulated synthesizer: a recording read back by
// an independent reader, and every factory preset sounding.
#include "../support/ChildProcess.h"
#include "../support/PluginEnvironment.h"
#include "../support/StartStreaming.h"
#include "../support/ToneAnalysis.h"
#include "common/ParamIndex.h"
#include "core/Vandrel.h"
#include "editor/BuildEditor.h"
#include "editor/IWFLoc.h"
#include "kit/HeadlessHost.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

TEST(WholePlugin, RecordingHoldsTheNoteAtItsPitchWithTheLatencySkipped) {
  HostedPlugin hosted("record");
  auto& [env, plug, host, driver] = hosted;
  ASSERT_TRUE(startStreaming(plug, host, driver));
  plug.recorder().setFolder(env.folder().c_str());
  plug.recorder().checkFolder();
  plug.recorder().chooseFileName();
  const std::string path = plug.recorder().outputPath();
  driver.run(0.5, false);
  plug.setParameterFromGUI(param::kRecord, 1.0); // the standalone mode: recording starts at once
  ASSERT_TRUE(plug.recorder().recording());
  // Where the aligner placed the read position anew (a machine pause on this real-time clock):
  // the output of the block before, which the crossfade joins.
  std::vector<long> jumps;
  int64_t placements = plug.aligner().placements();
  driver.run(1.2, true, [&](long b) {
    if (b == 20) host.sendMidi(0, 0x90, 69, 100);
    if (plug.aligner().placements() != placements) jumps.push_back(static_cast<long>(driver.output.size()) - 256);
    placements = plug.aligner().placements();
  });
  const int latency = plug.getLatency();
  plug.setParameterFromGUI(param::kRecord, 0.0);
  ASSERT_TRUE(waitFor([&] { return !plug.recorder().busy() && std::filesystem::exists(path); }, std::chrono::seconds(10))) << path;

  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  std::vector<double> frames(static_cast<size_t>(info.frames) * 2);
  sf_readf_double(file, frames.data(), info.frames);
  sf_close(file);
  std::vector<double> left(info.frames);
  for (sf_count_t i = 0; i < info.frames; ++i) left[i] = frames[2 * i];
  // The recording skips the latency: what was played at block 20 starts near 20 blocks in, not a
  // latency later.
  double peak = 0;
  for (double x : left) peak = std::max(peak, std::fabs(x));
  ASSERT_GT(peak, 0.01);
  size_t onset = 0;
  while (onset < left.size() && std::fabs(left[onset]) < 0.1 * peak) ++onset;
  EXPECT_NEAR(static_cast<double>(onset), 20 * 256, 1024.0) << "latency " << latency;
  EXPECT_EQ(static_cast<long>(left.size()), static_cast<long>(driver.output.size()) - latency);
  // The pitch of the held note over 8192 samples from 0.2 s after its onset, in the first window
  // that no jump (with its crossfade) touches.
  constexpr long kWindow = 8192, kMargin = 512;
  long start = static_cast<long>(onset) + 8820;
  const auto touched = [&](long at) {
    return std::any_of(jumps.begin(), jumps.end(), [&](long jump) {
      const long inFile = jump - latency;
      return inFile + kMargin > at && inFile < at + kWindow + kMargin;
    });
  };
  while (start + kWindow <= static_cast<long>(left.size()) && touched(start)) start += kWindow / 4;
  if (start + kWindow > static_cast<long>(left.size())) GTEST_SKIP() << "the machine paused throughout the take";
  std::vector<double> steady(left.begin() + start, left.begin() + start + kWindow);
  EXPECT_NEAR(tone::cents(tone::peakFrequency(steady, 44100, 440.0, 100.0), 440.0), 0.0, 4.0) << jumps.size() << " jumps";
}

TEST(WholePlugin, EveryFactoryPresetSoundsWithoutClipping) {
  PluginEnvironment env("presets");
  std::filesystem::remove(env.folder() / "Ostrel" / "Factory Bank.fxb"); // the built-in bank
  Vandrel plug;
  HeadlessHost host(plug);
  RealTimeDriver driver(host, 44100, 512);
  ASSERT_GT(plug.presets().count(), 63);
  ASSERT_TRUE(startStreaming(plug, host, driver));
  driver.run(0.3, false);
  std::set<std::vector<double>> seen;
  for (int k = 0; k < plug.presets().count(); ++k) {
    plug.presets().choosePreset(k);
    std::vector<double> state = plug.normalizedState();
    state.resize(param::kEnvelopeDisplay);
    EXPECT_TRUE(seen.insert(state).second) << plug.presets().name(k) << " repeats another preset";
    driver.output.clear();
    // A short phrase: a chord root, a fifth and an octave (poly presets play them together).
    driver.run(0.6, true, [&](long b) {
      if (b == 0) host.sendMidi(0, 0x90, 48, 100);
      if (b == 4) host.sendMidi(0, 0x90, 55, 100);
      if (b == 8) host.sendMidi(0, 0x90, 60, 100);
      if (b == 40) {
        host.sendMidi(0, 0x80, 48, 0);
        host.sendMidi(1, 0x80, 55, 0);
        host.sendMidi(2, 0x80, 60, 0);
      }
    });
    double peak = 0, energy = 0;
    for (double x : driver.output) {
      peak = std::max(peak, std::fabs(x));
      energy += x * x;
    }
    const double rms = std::sqrt(energy / driver.output.size());
    // Silence is nothing at all. Quiet presets stay well above this: a riser that starts low, or
    // the Reese bass, whose detuned oscillators beat slowly, so that a short phrase may fall near
    // their null (0.0009 to 0.0035 from run to run).
    EXPECT_GT(rms, 1e-4) << plug.presets().name(k) << " is silent";
    EXPECT_LT(peak, 1.0) << plug.presets().name(k) << " clips";
    driver.run(0.3, false); // let releases and effect tails die before the next preset
  }
}

TEST(WholePlugin, InAPluginHostRecordingWaitsForTheTransport) {
  PluginEnvironment env("record-armed");
  Vandrel plug;
  HeadlessHost host(plug);
  host.setRecordsWithTransport(true);
  RealTimeDriver driver(host, 44100, 256);
  ASSERT_TRUE(startStreaming(plug, host, driver));
  plug.recorder().setFolder(env.folder().c_str());
  plug.recorder().checkFolder();
  plug.recorder().chooseFileName();
  plug.setParameterFromGUI(param::kRecord, 1.0);
  EXPECT_TRUE(plug.recorder().armed());
  driver.run(0.2, false);
  EXPECT_FALSE(plug.recorder().recording()) << "nothing is recorded while the transport stands";
  host.setTransportRunning(true);
  driver.run(0.05, false);
  EXPECT_TRUE(plug.recorder().recording());
  plug.setParameterFromGUI(param::kRecord, 0.0);
  EXPECT_TRUE(waitFor([&] { return !plug.recorder().busy(); }, std::chrono::seconds(10)));
}

// A take into a folder that cannot be written (a file stands where one of its folders should be:
// the tests run as root, who may write anywhere else) is said to the user and kept while the unit
// plays on; once a folder that can be written is typed into the folder line, the take lands there
// whole, every frame after the latency.
TEST(WholePlugin, ATakeIntoAFolderThatCannotBeWrittenIsKeptUntilAnotherIsTyped) {
  PluginEnvironment env("record-kept");
  Vandrel plug;
  VandrelPanel& panel = attachEditor(plug);
  HeadlessHost host(plug);
  RealTimeDriver driver(host, 44100, 256);
  ASSERT_TRUE(startStreaming(plug, host, driver));
  IWFLoc* line = nullptr;
  for (int i = 0; i < panel.graphics.controlCount() && !line; ++i)
    line = dynamic_cast<IWFLoc*>(panel.graphics.getControl(i));
  ASSERT_NE(line, nullptr);
  std::ofstream(env.folder() / "a file") << "x";
  const std::string unwritable = (env.folder() / "a file" / "takes").string();
  line->textFromTextEntry(unwritable);

  testing::internal::CaptureStderr();
  plug.setParameterFromGUI(param::kRecord, 1.0);
  driver.run(1.0, true, [&](long b) {
    if (b == 20) host.sendMidi(0, 0x90, 69, 100);
  });
  const int latency = plug.getLatency();
  plug.setParameterFromGUI(param::kRecord, 0.0);
  ASSERT_TRUE(waitFor([&] { return plug.recorder().takeKept(); }, std::chrono::seconds(10)));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Could not write the take to " + unwritable), std::string::npos) << said;
  driver.run(1.5, false);
  EXPECT_TRUE(plug.recorder().takeKept());

  line->textFromTextEntry(env.folder().string());
  const std::filesystem::path path = env.folder() / "Ostrel Render 1.wav";
  ASSERT_TRUE(waitFor([&] { return !plug.recorder().busy(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(plug.recorder().takeKept());
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<double> frames(static_cast<size_t>(info.frames) * 2);
  sf_readf_double(file, frames.data(), info.frames);
  sf_close(file);
  ASSERT_EQ(static_cast<long>(info.frames), static_cast<long>(driver.output.size()) - latency);
  double worst = 0;
  for (sf_count_t i = 0; i < info.frames; ++i)
    worst = std::max(worst, std::fabs(frames[2 * i] - driver.output[size_t(i + latency)]));
  EXPECT_LT(worst, 2.0 / 8388608.0) << "the take is what the plug-in played";
}
