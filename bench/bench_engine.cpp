// The control engine alone: every envelope, LFO and routing slot busy, notes and a controller
// every few blocks, frames written to a ring in memory.
#include "engine/ControlEngine.h"
#include "tests/engine/MemoryFrameRing.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Every generator is switched on with values that differ between instances so none runs in step
// with another. Envelopes k = 1 and 3 are exponential, the LFOs take waveforms 0 to 3, and their
// rate arguments are 0.7, 1.4, 2.1 and 2.8.
void configure(ControlEngine& e, int noteMode, bool waveTable) {
  e.noteMode = noteMode;
  for (int i = 0; i < 3; ++i) e.osc[i] = {true, i, i, 0.1 * i, i + 0.1 * i, 70.0};
  if (waveTable) e.osc[0].waveform = 3;
  e.filter = {true, 0, 60.0, 30, true};
  e.filterEnvelope.amount = 0.5;
  for (int k = 0; k < 4; ++k) {
    EnvelopeGenerator& env = e.envelopes[k];
    env.power = true;
    env.attack = 0.05 * (k + 1);
    env.decay = 0.2;
    env.sustain = 0.6;
    env.release = 0.3;
    env.exponential = k % 2 == 1;
    env.amount = 0.5;
    LfoGenerator& lfo = e.lfos[k];
    lfo.power = 1;
    lfo.waveform = k;
    lfo.amount = 0.8;
    lfo.setRate(0.7 * (k + 1));
  }
  for (auto& v : e.voiceEnvelopes) {
    v.power = true;
    v.sustain = 0.8;
  }
  // Both routing slots fill every column. The source is (column + 3 × slot) mod 8, so slot 1,
  // column 6 reads source 1.
  for (int slot = 0; slot < 2; ++slot)
    for (int column = 0; column < RoutingTable::kColumns; ++column) {
      e.routing.source[slot][column] = (column + 3 * slot) % 8;
      e.routing.amount[slot][column] = 20.0;
    }
  // Controller 1 and note velocity drive the MIDI matrix, so the controller events and notes in
  // runEngine change modulation.
  e.midiMatrix.setSource(MidiMatrix::kFiltFreq, MidiMatrix::controller(1));
  e.midiMatrix.setAmount(MidiMatrix::kFiltFreq, 30.0);
  e.midiMatrix.setSource(MidiMatrix::kVco1Vol, MidiMatrix::kVelocity);
  e.midiMatrix.setAmount(MidiMatrix::kVco1Vol, 20.0);
}

void runEngine(benchmark::State& state, int noteMode, bool waveTable) {
  auto engine = std::make_unique<ControlEngine>();
  MemoryFrameRing ring(64);
  engine->connect(&ring, nullptr);
  configure(*engine, noteMode, waveTable);
  constexpr int kBlock = 512;
  int block = 0;
  long controlSamples = 0;
  for (auto _ : state) {
    IMidiMsg queue[2];
    int queued = 0;
    // A note starts every 20 blocks at frame 100 and stops 10 blocks later at frame 300 with the
    // same key. For example, block 30 releases key 48 + 20 mod 24 = 68, which block 20 started.
    if (block % 20 == 0) queue[queued++] = {100, 0x90, uint8_t(48 + block % 24), 100};
    if (block % 20 == 10) queue[queued++] = {300, 0x80, uint8_t(48 + (block - 10) % 24), 0};
    // Controller 1 moves every third block, to (block mod 127) / 127.
    if (block % 3 == 0) engine->midiMatrix.postEvent(MidiMatrix::controller(1), 7, (block % 127) / 127.0);
    engine->applyMidiMatrix();
    const int before = ring.framesWritten;
    engine->renderBlock(kBlock, queue, queued, 44100.0);
    // Each frame written counts as six control samples.
    controlSamples += 6 * (ring.framesWritten - before);
    // Marking everything read keeps the 64-frame ring from filling.
    ring.readIndex = ring.writeIndex;
    ++block;
  }
  const double audioSeconds = double(state.iterations()) * kBlock / 44100.0;
  state.counters["realtime_factor"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
  state.counters["control_samples_per_second"] = benchmark::Counter(double(controlSamples), benchmark::Counter::kIsRate);
}

void BM_EngineMono(benchmark::State& state) { runEngine(state, 0, false); }
void BM_EnginePoly(benchmark::State& state) { runEngine(state, 1, false); }
void BM_EngineWaveTable(benchmark::State& state) { runEngine(state, 0, true); }

BENCHMARK(BM_EngineMono);
BENCHMARK(BM_EnginePoly);
BENCHMARK(BM_EngineWaveTable);

} // namespace
