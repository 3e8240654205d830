// Speed of the three effects, alone and as the chain Multi FX -> Delay -> Reverb, with every
// effect on (Multi FX on Chorus 8) in host blocks of 512 frames.
#include "dsp/DelayFx.h"
#include "dsp/MultiFx.h"
#include "dsp/ReverbFx.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBlock = 512;

struct Chain {
  explicit Chain(double rate)
      : reverb(std::make_unique<ReverbFx>(rate)), multiFx(std::make_unique<MultiFx>(rate)),
        delay(std::make_unique<DelayFx>(rate)) {
    multiFx->setType(MultiFx::kChorus8);
    multiFx->setDepth(50.0);
    multiFx->setRate(0.5);
    multiFx->setFeedback(20.0);
    delay->setType(DelayFx::kStereo);
    delay->setLengthIndex(5);
    delay->updateTimes();
    delay->setFeedback(50.0);
    delay->setFilterType(0);
    delay->setCutoff(4000.0);
    reverb->setSize(75.0);
    reverb->setFeedback(50.0);
    reverb->setFilterType(0);
    reverb->setCutoff(4000.0);
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> dist(-0.5, 0.5);
    for (int i = 0; i < kBlock; ++i) in[0][i] = in[1][i] = dist(gen);
  }
  std::unique_ptr<ReverbFx> reverb;
  std::unique_ptr<MultiFx> multiFx;
  std::unique_ptr<DelayFx> delay;
  std::vector<double> in[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
  std::vector<double> a[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
  std::vector<double> b[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
  std::vector<double> out[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
  const double* input[2] = {in[0].data(), in[1].data()};
  double* pairA[2] = {a[0].data(), a[1].data()};
  double* pairB[2] = {b[0].data(), b[1].data()};
  double* host[2] = {out[0].data(), out[1].data()};
};

template <class Step> void measure(benchmark::State& state, double rate, Step step) {
  Chain chain(rate);
  for (auto _ : state) {
    step(chain);
    benchmark::ClobberMemory();
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(double(state.iterations()) * kBlock / rate, benchmark::Counter::kIsRate);
}

void BM_MultiFxChorus8(benchmark::State& state) {
  measure(state, double(state.range(0)), [](Chain& c) { c.multiFx->process(kBlock, c.input, c.pairA); });
}

void BM_Delay(benchmark::State& state) {
  measure(state, double(state.range(0)), [](Chain& c) { c.delay->process(kBlock, c.input, c.pairA); });
}

void BM_Reverb(benchmark::State& state) {
  measure(state, double(state.range(0)), [](Chain& c) { c.reverb->process(kBlock, c.input, c.pairA); });
}

void BM_Chain(benchmark::State& state) {
  measure(state, double(state.range(0)), [](Chain& c) {
    // The cycle's order: pair B -> Multi FX -> pair A -> Delay -> pair B -> Reverb -> host.
    c.multiFx->process(kBlock, c.input, c.pairA);
    c.delay->process(kBlock, c.pairA, c.pairB);
    c.reverb->process(kBlock, c.pairB, c.host);
  });
}

// The chain on noise that fades out over four seconds and then four seconds of silence, so every
// echo, tail and filter history decays through the subnormal range: its factor should stay at
// BM_Chain's in the same run.
void BM_ChainFadingToSilence(benchmark::State& state) {
  const double rate = double(state.range(0));
  const int fadeBlocks = static_cast<int>(4.0 * rate / kBlock);
  Chain chain(rate);
  std::vector<double> faded[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
  const double* input[2] = {faded[0].data(), faded[1].data()};
  int64_t frames = 0;
  for (auto _ : state) {
    for (int b = 0; b < 2 * fadeBlocks; ++b) {
      // 120 dB down at the end of the fade, then nothing.
      const double level = b < fadeBlocks ? std::pow(10.0, -6.0 * b / fadeBlocks) : 0.0;
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i) faded[ch][i] = chain.in[ch][i] * level;
      chain.multiFx->process(kBlock, input, chain.pairA);
      chain.delay->process(kBlock, chain.pairA, chain.pairB);
      chain.reverb->process(kBlock, chain.pairB, chain.host);
      benchmark::ClobberMemory();
    }
    frames += int64_t(2) * fadeBlocks * kBlock;
  }
  state.counters["realtime_factor"] = benchmark::Counter(double(frames) / rate, benchmark::Counter::kIsRate);
}

// The chain on a recording: OSTREL_CHAIN_INPUT names raw interleaved stereo doubles (sox's -t f64)
// at the rate given, processed whole in each iteration, so bench/effects-vs-sox can set the chain
// beside sox's effects on the same audio.
void BM_ChainOnRecording(benchmark::State& state) {
  const char* path = std::getenv("OSTREL_CHAIN_INPUT");
  if (!path) {
    state.SkipWithError("OSTREL_CHAIN_INPUT names no recording");
    return;
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<double> interleaved;
  for (double v; file.read(reinterpret_cast<char*>(&v), sizeof v);) interleaved.push_back(v);
  const int blocks = static_cast<int>(interleaved.size() / 2 / kBlock);
  if (blocks == 0) {
    state.SkipWithError("the recording is shorter than one block");
    return;
  }
  std::vector<double> channels[2] = {std::vector<double>(size_t(blocks) * kBlock), std::vector<double>(size_t(blocks) * kBlock)};
  for (size_t n = 0; n < channels[0].size(); ++n) {
    channels[0][n] = interleaved[2 * n];
    channels[1][n] = interleaved[2 * n + 1];
  }
  const double rate = double(state.range(0));
  Chain chain(rate);
  for (auto _ : state) {
    for (int b = 0; b < blocks; ++b) {
      const double* input[2] = {channels[0].data() + size_t(b) * kBlock, channels[1].data() + size_t(b) * kBlock};
      chain.multiFx->process(kBlock, input, chain.pairA);
      chain.delay->process(kBlock, chain.pairA, chain.pairB);
      chain.reverb->process(kBlock, chain.pairB, chain.host);
      benchmark::ClobberMemory();
    }
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(double(state.iterations()) * blocks * kBlock / rate, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ChainOnRecording)->Arg(48000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ChainFadingToSilence)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiFxChorus8)->Arg(44100)->Arg(48000);
BENCHMARK(BM_Delay)->Arg(44100)->Arg(48000);
BENCHMARK(BM_Reverb)->Arg(44100)->Arg(48000);
BENCHMARK(BM_Chain)->Arg(44100)->Arg(48000);
