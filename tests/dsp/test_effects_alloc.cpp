// Counts every allocation in this test program, to prove that the effects' audio path makes none.
#include "../support/CountingAllocator.h"
#include "dsp/DelayFx.h"
#include "dsp/MultiFx.h"
#include "dsp/ReverbFx.h"
#include "effect_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

TEST(EffectsAudioPath, AllocatesNothing) {
  const double rate = 48000.0;
  auto reverb = std::make_unique<ReverbFx>(rate);
  auto multiFx = std::make_unique<MultiFx>(rate);
  auto delay = std::make_unique<DelayFx>(rate);
  delay->setFeedback(70.0);
  delay->setFilterType(2);
  reverb->setSize(80.0);
  // Longer than every effect's inner run, so the slicing is part of what is counted.
  Stereo in = impulses(10000, 1.0, -1.0), a(10000), b(10000), out(10000);
  long counted = 0;
  for (int type = 0; type < 4; ++type) {
    multiFx->setType(type);
    delay->setType(type % 3);
    delay->updateTimes();
    reverb->setFilterType(type % 3);
    for (bool power : {true, false}) {
      multiFx->power = delay->power = reverb->power = power;
      const long before = counting::allocations();
      multiFx->process(10000, in.in(), a.out());
      delay->process(10000, a.in(), b.out());
      reverb->process(10000, b.in(), out.out());
      counted += counting::allocations() - before;
    }
  }
  EXPECT_EQ(counted, 0);
  // The counter sees allocations at all.
  const long before = counting::allocations();
  auto probe = std::make_unique<double>(1.0);
  EXPECT_GT(counting::allocations() - before, 0);
}
