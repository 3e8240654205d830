/*
 * Stress test of SharedBlock under concurrency: six threads each create and destroy 40 instances,
 * requesting the link and publishing and loading tuning on each. A per-slot counter tracks how
 * many live instances hold each slot, and any count above one is a clash. When every thread has
 * finished, the block must be gone.
 */
#include "core/SharedBlock.h"
#include "tests/core/SharedBlockTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

// Instances start and stop on several threads at once while others read the owner and the data.
TEST(SharedBlockThreads, ConcurrentInstancesGetDistinctSlotsAndTheLastRemovesTheBlock) {
  TestBlockEnvironment env;
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  std::array<std::atomic<int>, SharedBlock::kSlotCount> holders{};
  std::atomic<int> clashes{0};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const TuningData tuning = tuningWithBase(1000.0 * (t + 1));
      for (int round = 0; round < kRounds; ++round) {
        SharedBlock block(&tuning, folderField("/t").c_str());
        if (holders[size_t(block.slot())].fetch_add(1) != 0) ++clashes;
        block.requestLink();
        block.publishTuning(tuning);
        TuningData seen;
        block.loadTuning(seen);
        (void)block.ownsLink();
        block.giveUpLink();
        // Decremented while the block still exists, so the counter is back to zero before the
        // destructor frees the slot for another thread.
        holders[size_t(block.slot())].fetch_sub(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_FALSE(blockExists(env.name));
}
