// Speed of the three effects, alone and as the chain Multi FX -> Delay -> Reverb, with every
// effect on (Multi FX on Chorus 8) in host blocks of 512 frames.
#include "dsp/DelayFx.h"
#include "dsp/MultiFx.h"
#include "dsp/ReverbFx.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK(BM_MultiFxChorus8)->Arg(44100)->Arg(48000);
BENCHMARK(BM_Delay)->Arg(44100)->Arg(48000);
BENCHMARK(BM_Reverb)->Arg(44100)->Arg(48000);
BENCHMARK(BM_Chain)->Arg(44100)->Arg(48000);
