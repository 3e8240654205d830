// Redraw cost of the editor panel: the whole panel at 100 % and 200 % (the argument) and a single
// knob. realtime_factor is frames drawn per second of CPU time divided by the 25 frames a second
// the editor needs.
#include "tests/editor/PanelFixture.h"

#include <benchmark/benchmark.h>

namespace {
struct Editor {
  PanelFixture panel;
  PanelTestPlug& plug = panel.plug;
  IGraphics& graphics = panel.graphics;
  Editor() {
    while (!graphics.redraw().empty()) {}
  }
};

void reportFrames(benchmark::State& state) {
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / IGraphics::kDefaultFps, benchmark::Counter::kIsRate);
}

void BM_FullPanelRedraw(benchmark::State& state) {
  Editor editor;
  editor.graphics.setScale(state.range(0) / 100.0);
  for (auto _ : state) {
    editor.graphics.setAllControlsDirty();
    benchmark::DoNotOptimize(editor.graphics.redraw());
  }
  reportFrames(state);
}
BENCHMARK(BM_FullPanelRedraw)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_SingleKnobRedraw(benchmark::State& state) {
  Editor editor;
  IParam* cutoff = editor.plug.getParam(param::kFilterCutoff);
  double value = 0.0;
  for (auto _ : state) {
    // A host automating the cutoff: the knob follows at the next tick.
    value = value < 99.0 ? value + 1.0 : 0.0;
    cutoff->set(value);
    benchmark::DoNotOptimize(editor.graphics.redraw());
  }
  reportFrames(state);
}
BENCHMARK(BM_SingleKnobRedraw)->Unit(benchmark::kMillisecond);
} // namespace
