// The engine runs on the audio thread: rendering blocks and handling notes must not allocate.
#include "../support/CountingAllocator.h"
#include "engine/ControlEngine.h"
#include "tests/engine/MemoryFrameRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

TEST(EngineAllocation, BlocksAndNotesAllocateNothing) {
  auto e = std::make_unique<ControlEngine>();
  MemoryFrameRing ring(64);
  e->connect(&ring, nullptr);
  for (auto& lfo : e->lfos) {
    lfo.power = 1;
    lfo.waveform = 4; // the random table is rebuilt on every wrap
    lfo.setRate(60.0);
  }
  e->envelopes[0].power = true;
  e->routing.source[0][7] = 0;
  e->routing.amount[0][7] = 100.0;
  e->midiMatrix.setSource(MidiMatrix::kFiltFreq, MidiMatrix::controller(1));
  const IMidiMsg queue[] = {{10, 0x90, 60, 100}, {300, 0x80, 60, 0}, {400, 0x90, 64, 0}};

  const long before = counting::allocations();
  for (int b = 0; b < 50; ++b) {
    e->midiMatrix.postEvent(MidiMatrix::controller(1), 3, 0.5);
    e->applyMidiMatrix();
    e->renderBlock(b % 2 ? 512 : 6000, queue, 3, 44100.0);
    e->noteMode = b % 2;
  }
  e->liveMode = 1;
  e->handleNoteMessage({0, 0x90, 70, 90});
  e->releaseAll(nullptr);
  EXPECT_EQ(counting::allocations() - before, 0);
}

} // namespace
