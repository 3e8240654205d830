// Blocks of processing must not allocate once the plug-in is built: this binary replaces the
// global allocation functions to count every allocation.
#include "../support/CountingAllocator.h"
#include "../support/PluginEnvironment.h"
#include "core/Vandrel.h"
#include "kit/HeadlessHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// A private user folder, shared block and emulated device for every plug-in built here.
static PluginEnvironment environment("vandrel_alloc");

namespace {
// Runs blocks directly (the headless host's own output vectors are allocated outside the count).
long allocationsDuring(Vandrel& plug, int frames, int blocks) {
  std::vector<double> left(frames), right(frames);
  double* outputs[2] = {left.data(), right.data()};
  double* inputs[2] = {nullptr, nullptr};
  long before = counting::allocations();
  for (int b = 0; b < blocks; ++b) plug.processDoubleReplacing(inputs, outputs, frames);
  return counting::allocations() - before;
}
} // namespace

TEST(VandrelAllocation, ConstructionAllocatesAndBlocksDoNot) {
  long before = counting::allocations();
  auto plug = std::make_unique<Vandrel>();
  EXPECT_GT(counting::allocations() - before, 0);
  HeadlessHost host(*plug);
  // The first block re-applies every parameter and grows the link's rings, the effect buffers
  // and the gain delay line to the margin the block needs: the only allocations a block may make.
  EXPECT_LE(allocationsDuring(*plug, 512, 1), 8);
  EXPECT_EQ(allocationsDuring(*plug, 512, 50), 0);
  EXPECT_EQ(allocationsDuring(*plug, 256, 50), 0) << "smaller blocks reuse the buffers";
  // A new rate lengthens the effects' delay lines and, with the longer latency, the gain delay
  // line once; the blocks after that allocate nothing.
  host.setSampleRate(96000.0);
  allocationsDuring(*plug, 128, 130);
  EXPECT_EQ(allocationsDuring(*plug, 128, 50), 0);
  // A host slowing from 120 to 60 BPM lengthens the Delay's echoes block by block; their lines
  // grow by half again at a time, so the whole ramp costs each line at most two allocations.
  long ramp = 0;
  for (int b = 0; b <= 100; ++b) {
    host.setTempo(120.0 - 0.6 * b);
    ramp += allocationsDuring(*plug, 128, 1);
  }
  EXPECT_LE(ramp, 4);
}
