// The returned audio at the host's rates and block sizes: the emulated synthesizer in real time,
// a triangle note checked for its pitch, for clicks (no jump between neighbouring samples far
// beyond the wave's own slope) and for when it starts against the latency the host was told.
#include "../support/PluginEnvironment.h"
#include "../support/RealTimeDriver.h"
#include "../support/ToneAnalysis.h"
#include "core/ParamIndex.h"
#include "core/Vandrel.h"
#include "kit/HeadlessHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace {
struct Setting {
  double rate;
  int block;
  int jitter;
};

struct Heard {
  double cents = 0.0;
  double largestStep = 0.0;   // largest |x[i] - x[i-1]| while the note holds
  double expectedStep = 0.0;  // the triangle's own largest step at that level
  long onsetDelay = 0;        // samples from the note's position to its onset
  int latency = 0;            // what the host was told
};

Heard play(const Setting& s, double seconds) {
  PluginEnvironment env("audio-path");
  Vandrel plug;
  HeadlessHost host(plug);
  RealTimeDriver driver(host, s.rate, s.block);
  driver.setJitter(s.jitter);
  plug.getParam(param::oscWaveform(1))->set(2); // triangle: no jumps of its own
  plug.notifyParamChange(param::oscWaveform(1));
  host.process(s.block);
  plug.setParameterFromGUI(param::kUsbActive, 1.0);
  EXPECT_TRUE(driver.runUntil([&] { return plug.link().streaming.load(); }, 3.0));
  driver.run(0.8, false); // the margin and the latency settle
  size_t noteAt = 0;
  driver.run(seconds, true, [&](long b) {
    if (b == 10) {
      noteAt = driver.output.size();
      host.sendMidi(0, 0x90, 69, 100);
    }
  });
  const auto& out = driver.output;
  Heard h;
  h.latency = plug.getLatency();
  double peak = 0.0;
  for (size_t i = noteAt; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
  size_t onset = noteAt;
  while (onset < out.size() && std::fabs(out[onset]) < 0.1 * peak) ++onset;
  h.onsetDelay = static_cast<long>(onset - noteAt);
  const size_t from = onset + static_cast<size_t>(0.2 * s.rate);
  const size_t window = static_cast<size_t>(s.rate * 0.1);
  std::vector<double> estimates;
  for (size_t start = from; start + window < out.size() && estimates.size() < 7; start += window) {
    std::vector<double> w(out.begin() + start, out.begin() + start + window);
    estimates.push_back(tone::peakFrequency(w, s.rate, 440.0, 100.0));
  }
  std::sort(estimates.begin(), estimates.end());
  h.cents = estimates.empty() ? 1e9 : tone::cents(estimates[estimates.size() / 2], 440.0);
  for (size_t i = from + 1; i < out.size(); ++i) h.largestStep = std::max(h.largestStep, std::fabs(out[i] - out[i - 1]));
  h.expectedStep = 4.0 * peak * 440.0 / s.rate;
  return h;
}

class AudioPath : public ::testing::TestWithParam<Setting> {};
class AudioPathSoak : public ::testing::TestWithParam<Setting> {};
} // namespace

void report(const Setting& s, const Heard& h) {
  std::printf("rate %.0f block %d jitter %d: pitch %+.2f cents, onset %ld samples after the note, latency %d "
              "(gap %ld), largest step %.4f (triangle %.4f)\n",
              s.rate, s.block, s.jitter, h.cents, h.onsetDelay, h.latency, h.onsetDelay - h.latency, h.largestStep,
              h.expectedStep);
}

// Short runs: pitch, and the onset no later than the reported latency and two blocks.
TEST_P(AudioPath, NoteKeepsItsPitchAndStartsWithinTheReportedLatency) {
  const Setting s = GetParam();
  Heard h = play(s, 1.5);
  report(s, h);
  EXPECT_NEAR(h.cents, 0.0, 4.0);
  EXPECT_GT(h.latency, 0);
  EXPECT_LE(h.onsetDelay, h.latency + 2 * s.block + 512);
}

// Long runs on a quiet machine (label soak; OSTREL_AUDIO_PATH_SECONDS, 600 by default): after
// the margin has settled no jump disturbs the wave.
TEST_P(AudioPathSoak, NoClicksAfterSettling) {
  const Setting s = GetParam();
  const char* seconds = std::getenv("OSTREL_AUDIO_PATH_SECONDS");
  Heard h = play(s, seconds ? std::atof(seconds) : 600.0);
  report(s, h);
  EXPECT_NEAR(h.cents, 0.0, 4.0);
  EXPECT_LT(h.largestStep, 3.0 * h.expectedStep) << "a click";
}

const auto kSettings = ::testing::Values(Setting{44100, 64, 0}, Setting{44100, 256, 0}, Setting{44100, 1024, 0},
                                           Setting{48000, 64, 0}, Setting{48000, 256, 0}, Setting{48000, 1024, 0},
                                           Setting{96000, 64, 0}, Setting{96000, 256, 0}, Setting{96000, 1024, 0},
                                           Setting{48000, 256, 96});
INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, AudioPath, kSettings);
INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, AudioPathSoak, kSettings);
