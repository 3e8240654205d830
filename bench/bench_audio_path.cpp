// Speed of the returned audio: the read-out alone (resampling under the master gain, then the
// 101-tap output filter) per host sample, and the whole cycle (engine, frames, link, alignment,
// filter, effects) of a plug-in against the emulated unit in lockstep, as multiples of real time.
#include "../tests/support/PluginEnvironment.h"
#include "core/DeviceTransport.h"
#include "common/ParamIndex.h"
#include "core/Vandrel.h"
#include "emu/EmulatedTransport.h"
#include "kit/HeadlessHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The unit every plug-in of this program talks to: lockstep, so the benchmark moves its clock.
emu::EmulatedTransport& lockstepUnit() {
  static const bool chosen = useLockstepEmulatedDevice();
  if (!chosen) std::fprintf(stderr, "another transport was chosen first\n");
  return dynamic_cast<emu::EmulatedTransport&>(deviceTransport());
}

// A plug-in at the given rate and block with a triangle note held, its work buffers allocated.
struct Playing {
  Playing(double rate, int block) : env("bench-audio-path"), host(plug), rate(rate), block(block) {
    host.setSampleRate(rate);
    plug.getParam(param::oscWaveform(1))->set(2);
    plug.notifyParamChange(param::oscWaveform(1));
    host.process(block);
  }
  PluginEnvironment env;
  Vandrel plug;
  HeadlessHost host;
  double rate;
  int block;
};

void BM_RenderAudioAndLowPass(benchmark::State& state) {
  lockstepUnit();
  const double rate = static_cast<double>(state.range(0));
  const int block = 256;
  Playing p(rate, block);
  p.host.sendMidi(0, 0x90, 69, 100);
  p.host.process(block);
  int64_t samples = 0;
  for (auto _ : state) {
    p.plug.renderAudio(block);
    p.plug.lowPass(block);
    benchmark::ClobberMemory();
    samples += block;
  }
  state.counters["realtime_factor"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
  state.counters["time_per_sample"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderAudioAndLowPass)->Arg(44100)->Arg(48000)->Arg(96000);

// The processor time the calling thread has used, in seconds.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// What a cycle measurement counts: every thread of the process (the link thread, the unit's work
// and the hand-overs between them and the host, which a benchmark running far faster than real
// time makes far more frequent than they are at real time), or the host's processing call alone.
enum class Counted { WholeProcess, ProcessingCall };

struct CycleSetup {
  bool replay = false; // the unit replays pre-made packets instead of running its sound model
  Counted counted = Counted::WholeProcess;
  bool effectsOn = false; // Multi FX on Chorus 8, Delay and Reverb on (the preset has them off)
};

// Host blocks against the unit's clock: before each block the unit sends the packets its clock has
// produced since the last one, each releasing one frame, as on the bus.
void measureCycle(benchmark::State& state, const CycleSetup setup) {
  emu::EmulatedTransport& unit = lockstepUnit();
  const double rate = static_cast<double>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  if (setup.replay) {
    // 441 packets of a 440 Hz sine at half scale: 528 whole periods, so the loop joins cleanly.
    std::vector<int32_t> samples(441 * 120);
    for (size_t n = 0; n < samples.size(); ++n)
      samples[n] = static_cast<int32_t>(std::lround(1073741824.0 * std::sin(2.0 * std::numbers::pi * 440.0 * n / 44100.0)));
    unit.replayPackets(std::move(samples));
  }
  Playing p(rate, block);
  if (setup.effectsOn)
    for (auto [index, value] : {std::pair{param::kMultiFxPower, 1.0}, {param::kMultiFxType, 3.0},
                                {param::kDelayPower, 1.0}, {param::kReverbPower, 1.0}}) {
      p.plug.getParam(index)->set(value);
      p.plug.notifyParamChange(index);
    }
  p.plug.setParameterFromGUI(param::kUsbActive, 1.0);
  double owed = 0.0; // hardware samples the unit's clock owes the host's blocks
  // Returns the processor time of the processing call, when that is what is counted.
  auto pace = [&] {
    owed += block * 44100.0 / rate;
    const int packets = static_cast<int>(owed / 120.0);
    owed -= 120.0 * unit.deliverPackets(packets, std::chrono::milliseconds(50));
    if (setup.counted == Counted::WholeProcess) {
      p.host.process(block);
      return 0.0;
    }
    const double start = threadCpuSeconds();
    p.host.process(block);
    return threadCpuSeconds() - start;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!p.plug.link().streaming() && std::chrono::steady_clock::now() < deadline) {
    unit.deliverPackets(1, std::chrono::milliseconds(5));
    p.host.process(block);
  }
  if (!p.plug.link().streaming()) {
    state.SkipWithError("the link did not start streaming");
  } else {
    for (int i = 0; i < 200; ++i) pace(); // the margin settles
    p.host.sendMidi(0, 0x90, 69, 100);
    int64_t samples = 0;
    for (auto _ : state) {
      const double processing = pace();
      if (setup.counted == Counted::ProcessingCall) state.SetIterationTime(processing);
      samples += block;
    }
    state.counters["realtime_factor"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
  }
  // The link thread waits for the unit's next packet before it sees the stop request.
  p.plug.setParameterFromGUI(param::kUsbActive, 0.0);
  while (p.plug.link().linkThreadRunning()) {
    unit.advance(120);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  unit.replayPackets({});
}

// The whole cycle with the unit's sound model rendering every packet.
void BM_WholeCycleLockstep(benchmark::State& state) { measureCycle(state, {}); }
BENCHMARK(BM_WholeCycleLockstep)
    ->Args({44100, 64})
    ->Args({44100, 256})
    ->Args({48000, 256})
    ->Args({96000, 1024})
    ->MeasureProcessCPUTime();

// The plug-in's own part of the cycle (engine, frames, alignment, master gain, output filter,
// effects): the processor time of the host's processing call, while the unit replays pre-made
// packets instead of running its sound model; with the preset's effects (off), and with all three on.
void BM_PluginCycle(benchmark::State& state) { measureCycle(state, {true, Counted::ProcessingCall, false}); }
BENCHMARK(BM_PluginCycle)
    ->Args({44100, 64})
    ->Args({48000, 256})
    ->Args({96000, 1024})
    ->UseManualTime();
void BM_PluginCycleWithEffects(benchmark::State& state) { measureCycle(state, {true, Counted::ProcessingCall, true}); }
BENCHMARK(BM_PluginCycleWithEffects)->Args({48000, 256})->UseManualTime();

}  // namespace
